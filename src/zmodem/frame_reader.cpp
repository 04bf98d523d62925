#include "frame_reader.h"

#include <array>
#include <cstring>

#include "crc.h"
#include "platform/number_text.h"

namespace zmodem {
namespace {

using std::chrono::milliseconds;

// The line end of a hex header comes in the same write as the header.
constexpr milliseconds kLineEndWait(100);

[[nodiscard]] bool IsFlowControl(std::uint8_t byte)
{
    std::uint8_t low = byte & 0x7F;
    return low == kXon || low == kXoff;
}

[[nodiscard]] ReadStatus FromIo(IoResult result)
{
    switch (result) {
    case IoResult::Ok: return ReadStatus::Ok;
    case IoResult::Timeout: return ReadStatus::Timeout;
    case IoResult::CarrierLost: return ReadStatus::CarrierLost;
    }
    return ReadStatus::CarrierLost;
}

// Next byte that is not XON/XOFF noise.
[[nodiscard]] ReadStatus ReadPlain(Port& port, milliseconds timeout, std::uint8_t& byte)
{
    for (;;) {
        IoResult result = port.ReadByte(byte, timeout);
        if (result != IoResult::Ok)
            return FromIo(result);
        if (!IsFlowControl(byte))
            return ReadStatus::Ok;
    }
}

// One decoded byte, or the frame end that a ZDLE sequence announced (isEnd set).
struct Decoded {
    std::uint8_t byte = 0;
    bool isEnd = false;
};

// Decodes what follows a ZDLE: an escaped byte, a frame end or the rest of the CAN sequence.
[[nodiscard]] ReadStatus DecodeAfterZdle(Port& port, milliseconds timeout, Decoded& decoded)
{
    std::uint8_t byte = 0;
    int cans = 1;
    for (;;) {
        ReadStatus status = ReadPlain(port, timeout, byte);
        if (status != ReadStatus::Ok)
            return status;
        if (byte != kZdle)
            break;
        if (++cans >= kAbortCanCount)
            return ReadStatus::Aborted;
    }
    if (cans > 1)
        return ReadStatus::BadEscape;
    decoded.isEnd = false;
    switch (byte) {
    case static_cast<std::uint8_t>(FrameEnd::Zcrce):
    case static_cast<std::uint8_t>(FrameEnd::Zcrcg):
    case static_cast<std::uint8_t>(FrameEnd::Zcrcq):
    case static_cast<std::uint8_t>(FrameEnd::Zcrcw):
        decoded.isEnd = true;
        decoded.byte = byte;
        return ReadStatus::Ok;
    case kZrub0: decoded.byte = 0x7F; return ReadStatus::Ok;
    case kZrub1: decoded.byte = 0xFF; return ReadStatus::Ok;
    default: break;
    }
    if ((byte & 0x60) != 0x40)
        return ReadStatus::BadEscape;
    decoded.byte = byte ^ 0x40;
    return ReadStatus::Ok;
}

// A data byte of a binary header or CRC field, where frame ends have no place.
[[nodiscard]] ReadStatus ReadEscaped(Port& port, milliseconds timeout, std::uint8_t& byte)
{
    ReadStatus status = ReadPlain(port, timeout, byte);
    if (status != ReadStatus::Ok || byte != kZdle)
        return status;
    Decoded decoded;
    status = DecodeAfterZdle(port, timeout, decoded);
    if (status != ReadStatus::Ok)
        return status;
    if (decoded.isEnd)
        return ReadStatus::BadEscape;
    byte = decoded.byte;
    return ReadStatus::Ok;
}

[[nodiscard]] Header HeaderFromBytes(std::span<const std::uint8_t, 5> bytes)
{
    return {bytes[0], {bytes[1], bytes[2], bytes[3], bytes[4]}};
}

// A hex header ends in CR LF, which must not be taken for the data of a subpacket after it.
void SkipLineEnd(Port& port)
{
    for (int i = 0; i < 2; ++i) {
        if (port.Buffered().empty() && port.Fill(kLineEndWait) != IoResult::Ok)
            return;
        std::uint8_t byte = port.Buffered().front() & 0x7F;
        if (byte != '\r' && byte != '\n')
            return;
        port.Consume(1);
    }
}

[[nodiscard]] ReadStatus ReadHexHeader(Port& port, milliseconds timeout, Header& header)
{
    std::array<std::uint8_t, 7> bytes{}; // type, four data bytes, CRC-16
    for (std::uint8_t& value : bytes) {
        std::uint8_t high = 0;
        std::uint8_t low = 0;
        ReadStatus status = ReadPlain(port, timeout, high);
        if (status == ReadStatus::Ok)
            status = ReadPlain(port, timeout, low);
        if (status != ReadStatus::Ok)
            return status;
        // The top bit may be parity.
        int highValue = HexDigitValue(static_cast<char>(high & 0x7F));
        int lowValue = HexDigitValue(static_cast<char>(low & 0x7F));
        if (highValue < 0 || lowValue < 0)
            return ReadStatus::BadHex;
        value = static_cast<std::uint8_t>(highValue << 4 | lowValue);
    }
    std::span<const std::uint8_t, 5> content(bytes.data(), 5);
    std::uint16_t crc = UpdateCrc16(0, content);
    if (crc != (bytes[5] << 8 | bytes[6]))
        return ReadStatus::CrcError;
    header = HeaderFromBytes(content);
    SkipLineEnd(port);
    return ReadStatus::Ok;
}

[[nodiscard]] ReadStatus ReadBinaryHeader(Port& port, milliseconds timeout, CrcKind crcKind,
                                          Header& header)
{
    std::array<std::uint8_t, 9> bytes{};
    std::size_t count = crcKind == CrcKind::Crc32 ? 9 : 7;
    for (std::size_t i = 0; i < count; ++i) {
        ReadStatus status = ReadEscaped(port, timeout, bytes[i]);
        if (status != ReadStatus::Ok)
            return status;
    }
    std::span<const std::uint8_t, 5> content(bytes.data(), 5);
    if (crcKind == CrcKind::Crc16) {
        if (UpdateCrc16(0, content) != (bytes[5] << 8 | bytes[6]))
            return ReadStatus::CrcError;
    } else {
        std::uint32_t crc = ~UpdateCrc32(0xFFFFFFFFu, content);
        std::uint32_t sent =
            bytes[5] | bytes[6] << 8 | bytes[7] << 16 | static_cast<std::uint32_t>(bytes[8]) << 24;
        if (crc != sent)
            return ReadStatus::CrcError;
    }
    header = HeaderFromBytes(content);
    return ReadStatus::Ok;
}

// Bytes that stop the fast copy loop of a subpacket.
enum class Special : std::uint8_t { None, Zdle, FlowControl, Control };

using SpecialTable = std::array<Special, 256>;

constexpr SpecialTable MakeSpecialTable(bool checkControl)
{
    SpecialTable table{};
    for (int byte = 0; byte < 256; ++byte) {
        Special kind = Special::None;
        if (checkControl && (byte & 0x7F) < 0x20)
            kind = Special::Control;
        if ((byte & 0x7F) == kXon || (byte & 0x7F) == kXoff)
            kind = Special::FlowControl;
        if (byte == kZdle)
            kind = Special::Zdle;
        table[static_cast<std::size_t>(byte)] = kind;
    }
    return table;
}

constexpr SpecialTable kSpecialPlain = MakeSpecialTable(false);
constexpr SpecialTable kSpecialControl = MakeSpecialTable(true);

[[nodiscard]] bool SubpacketCrcMatches(std::span<const std::uint8_t> data, std::uint8_t end,
                                       std::span<const std::uint8_t> field, CrcKind kind)
{
    std::span<const std::uint8_t> tail(&end, 1);
    if (kind == CrcKind::Crc16) {
        std::uint16_t crc = UpdateCrc16(UpdateCrc16(0, data), tail);
        return crc == (field[0] << 8 | field[1]);
    }
    std::uint32_t crc = ~UpdateCrc32(UpdateCrc32(0xFFFFFFFFu, data), tail);
    return crc ==
           (field[0] | field[1] << 8 | field[2] << 16 | static_cast<std::uint32_t>(field[3]) << 24);
}

} // namespace

ReadStatus ReadHeader(Port& port, milliseconds timeout, std::size_t garbageLimit,
                      ReceivedHeader& received, FrameEnds frameEnds)
{
    std::size_t garbage = 0;
    int cans = 0;
    std::uint8_t byte = 0;
    ReadStatus status = ReadPlain(port, timeout, byte);
    while (status == ReadStatus::Ok) {
        bool afterZdle = cans > 0;
        if (byte == kZdle) {
            if (++cans >= kAbortCanCount)
                return ReadStatus::Aborted;
        } else {
            cans = 0;
        }
        // ZDLE never stands for itself, so ZDLE ZCRCQ or ZDLE ZCRCW can only be such an end.
        if (afterZdle && frameEnds == FrameEnds::Stop &&
            (byte == static_cast<std::uint8_t>(FrameEnd::Zcrcq) ||
             byte == static_cast<std::uint8_t>(FrameEnd::Zcrcw)))
            return ReadStatus::AnswerWanted;
        if ((byte & 0x7F) != kZpad) {
            if (++garbage > garbageLimit)
                return ReadStatus::Garbage;
            status = ReadPlain(port, timeout, byte);
            continue;
        }
        while (status == ReadStatus::Ok && (byte & 0x7F) == kZpad) {
            if (++garbage > garbageLimit)
                return ReadStatus::Garbage;
            status = ReadPlain(port, timeout, byte);
        }
        if (status != ReadStatus::Ok)
            return status;
        if (byte != kZdle)
            continue; // look at this byte again as the start of something
        cans = 1;
        status = ReadPlain(port, timeout, byte);
        if (status != ReadStatus::Ok)
            return status;
        switch (byte & 0x7F) {
        case kZhex:
            received.hex = true;
            received.crc = CrcKind::Crc16;
            return ReadHexHeader(port, timeout, received.header);
        case kZbin:
            received.hex = false;
            received.crc = CrcKind::Crc16;
            return ReadBinaryHeader(port, timeout, CrcKind::Crc16, received.header);
        case kZbin32:
            received.hex = false;
            received.crc = CrcKind::Crc32;
            return ReadBinaryHeader(port, timeout, CrcKind::Crc32, received.header);
        default: break;
        }
    }
    return status;
}

namespace {

[[nodiscard]] constexpr std::uint64_t HasZeroByte(std::uint64_t word)
{
    return (word - 0x0101010101010101u) & ~word & 0x8080808080808080u;
}

// How many bytes from the start need no special handling. Eight at a time while only ZDLE and
// XON/XOFF are special, which is nearly always.
[[nodiscard]] std::size_t PlainRun(std::span<const std::uint8_t> bytes, const SpecialTable& special,
                                   bool checkControl)
{
    std::size_t run = 0;
    if (!checkControl) {
        for (; run + 8 <= bytes.size(); run += 8) {
            std::uint64_t word = 0;
            std::memcpy(&word, bytes.data() + run, 8);
            std::uint64_t low = word & 0x7F7F7F7F7F7F7F7Fu;
            if (HasZeroByte(word ^ 0x1818181818181818u) | HasZeroByte(low ^ 0x1111111111111111u) |
                HasZeroByte(low ^ 0x1313131313131313u))
                break;
        }
    }
    while (run < bytes.size() && special[bytes[run]] == Special::None)
        ++run;
    return run;
}

[[nodiscard]] ReadStatus AppendSubpacket(Port& port, milliseconds timeout, CrcKind crc,
                                         std::size_t maxLength, bool checkControl,
                                         Subpacket& subpacket, std::size_t start)
{
    const SpecialTable& special = checkControl ? kSpecialControl : kSpecialPlain;
    std::vector<std::uint8_t>& data = subpacket.data;
    auto length = [&] { return data.size() - start; };
    for (;;) {
        subpacket.length = length();
        std::span<const std::uint8_t> buffered = port.Buffered();
        if (buffered.empty()) {
            ReadStatus status = FromIo(port.Fill(timeout));
            if (status != ReadStatus::Ok)
                return status;
            continue;
        }
        std::size_t run = PlainRun(buffered, special, checkControl);
        if (length() + run > maxLength)
            return ReadStatus::TooLong;
        data.insert(data.end(), buffered.begin(), buffered.begin() + static_cast<long>(run));
        port.Consume(run);
        if (run == buffered.size())
            continue;
        std::uint8_t byte = buffered[run];
        port.Consume(1);
        switch (special[byte]) {
        case Special::None:
        case Special::FlowControl: continue;
        case Special::Control:
            if (subpacket.unescapedControl < 0)
                subpacket.unescapedControl = byte;
            if (length() + 1 > maxLength)
                return ReadStatus::TooLong;
            data.push_back(byte);
            continue;
        case Special::Zdle: break;
        }
        Decoded decoded;
        ReadStatus status = DecodeAfterZdle(port, timeout, decoded);
        if (status != ReadStatus::Ok)
            return status;
        if (!decoded.isEnd) {
            if (length() + 1 > maxLength)
                return ReadStatus::TooLong;
            data.push_back(decoded.byte);
            continue;
        }
        subpacket.length = length();
        std::array<std::uint8_t, 4> field{};
        std::size_t fieldLength = crc == CrcKind::Crc32 ? 4 : 2;
        for (std::size_t i = 0; i < fieldLength; ++i) {
            status = ReadEscaped(port, timeout, field[i]);
            if (status != ReadStatus::Ok)
                return status;
        }
        std::span<const std::uint8_t> content(data.data() + start, length());
        if (!SubpacketCrcMatches(content, decoded.byte, {field.data(), fieldLength}, crc))
            return ReadStatus::CrcError;
        subpacket.end = static_cast<FrameEnd>(decoded.byte);
        return ReadStatus::Ok;
    }
}

} // namespace

ReadStatus ReadSubpacket(Port& port, milliseconds timeout, CrcKind crc, std::size_t maxLength,
                         bool checkControl, Subpacket& subpacket)
{
    std::size_t start = subpacket.data.size();
    subpacket.unescapedControl = -1;
    ReadStatus status =
        AppendSubpacket(port, timeout, crc, maxLength, checkControl, subpacket, start);
    if (status != ReadStatus::Ok)
        subpacket.data.resize(start);
    return status;
}

} // namespace zmodem

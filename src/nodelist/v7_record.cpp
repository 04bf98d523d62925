#include "nodelist/v7_record.h"

#include <algorithm>
#include <string_view>

#include "nodelist/v7_text.h"
#include "platform/little_endian.h"

namespace {
enum HeaderOffset : std::size_t {
    kZone = 0,
    kNet = 2,
    kNode = 4,
    kHubNode = 6,
    kCallCost = 8,
    kMsgFee = 10,
    kNodeFlags = 12,
    kModemType = 14,
    kPhoneLength = 15,
    kPasswordLength = 16,
    kSystemLength = 17,
    kSysopLength = 18,
    kLocationLength = 19,
    kPackedLength = 20,
    kBaudRate = 21,
};
} // namespace

V7RecordHeader DecodeV7RecordHeader(std::span<const std::uint8_t, kV7RecordHeaderSize> bytes)
{
    V7RecordHeader header;
    header.phoneLength = bytes[kPhoneLength];
    header.passwordLength = bytes[kPasswordLength];
    header.systemLength = bytes[kSystemLength];
    header.sysopLength = bytes[kSysopLength];
    header.locationLength = bytes[kLocationLength];
    header.packedLength = bytes[kPackedLength];
    return header;
}

static std::string_view CutTo(std::string_view text, std::size_t limit)
{
    return text.substr(0, std::min(text.size(), limit));
}

std::vector<std::uint8_t> EncodeV7Record(const V7Record& record)
{
    const std::string_view phone = CutTo(record.phone, 255);
    const std::string_view password = CutTo(record.password, 255);
    std::size_t room = kV7MaxPackedChars;
    const std::string_view sysop = CutTo(record.sysopName, std::min<std::size_t>(room, 255));
    room -= sysop.size();
    const std::string_view system = CutTo(record.systemName, std::min<std::size_t>(room, 255));
    room -= system.size();
    const std::string_view location = CutTo(record.location, std::min<std::size_t>(room, 255));

    std::string texts;
    texts.append(system).append(sysop).append(location);
    const std::vector<std::uint8_t> packed = PackV7Text(texts);

    std::vector<std::uint8_t> bytes(kV7RecordHeaderSize);
    const std::span<std::uint8_t> header(bytes);
    WriteU16(header, kZone, record.zone);
    WriteU16(header, kNet, record.net);
    WriteU16(header, kNode, record.node);
    WriteU16(header, kHubNode, record.hubNode);
    WriteU16(header, kCallCost, record.callCost);
    WriteU16(header, kMsgFee, record.msgFee);
    WriteU16(header, kNodeFlags, record.nodeFlags);
    header[kModemType] = record.modemType;
    header[kPhoneLength] = static_cast<std::uint8_t>(phone.size());
    header[kPasswordLength] = static_cast<std::uint8_t>(password.size());
    header[kSystemLength] = static_cast<std::uint8_t>(system.size());
    header[kSysopLength] = static_cast<std::uint8_t>(sysop.size());
    header[kLocationLength] = static_cast<std::uint8_t>(location.size());
    header[kPackedLength] = static_cast<std::uint8_t>(packed.size());
    header[kBaudRate] = record.baudRate;
    bytes.insert(bytes.end(), phone.begin(), phone.end());
    bytes.insert(bytes.end(), password.begin(), password.end());
    bytes.insert(bytes.end(), packed.begin(), packed.end());
    return bytes;
}

bool DecodeV7Record(std::span<const std::uint8_t> bytes, V7Record& record)
{
    if (bytes.size() < kV7RecordHeaderSize)
        return false;
    const V7RecordHeader header = DecodeV7RecordHeader(bytes.first<kV7RecordHeaderSize>());
    if (bytes.size() < header.RecordSize())
        return false;
    const std::size_t textLength =
        std::size_t{header.systemLength} + header.sysopLength + header.locationLength;
    if (textLength > header.packedLength / 2 * 3)
        return false;

    record.zone = ReadU16(bytes, kZone);
    record.net = ReadU16(bytes, kNet);
    record.node = ReadU16(bytes, kNode);
    record.hubNode = ReadU16(bytes, kHubNode);
    record.callCost = ReadU16(bytes, kCallCost);
    record.msgFee = ReadU16(bytes, kMsgFee);
    record.nodeFlags = ReadU16(bytes, kNodeFlags);
    record.modemType = bytes[kModemType];
    record.baudRate = bytes[kBaudRate];

    std::span<const std::uint8_t> tail = bytes.subspan(kV7RecordHeaderSize);
    record.phone.assign(tail.begin(), tail.begin() + header.phoneLength);
    tail = tail.subspan(header.phoneLength);
    record.password.assign(tail.begin(), tail.begin() + header.passwordLength);
    tail = tail.subspan(header.passwordLength);
    const std::string texts = UnpackV7Text(tail.first(header.packedLength));
    record.systemName = texts.substr(0, header.systemLength);
    record.sysopName = texts.substr(header.systemLength, header.sysopLength);
    record.location = texts.substr(header.systemLength + header.sysopLength, header.locationLength);
    return true;
}

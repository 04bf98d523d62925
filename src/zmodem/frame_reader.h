#pragma once

#include <chrono>
#include <cstdint>
#include <vector>

#include "port.h"
#include "protocol.h"

namespace zmodem {

enum class ReadStatus {
    Ok,
    Timeout,
    CarrierLost,
    Aborted,      // the CAN sequence arrived
    CrcError,     // header or subpacket failed its check
    BadHex,       // a hex header with a character that is no hex digit
    BadEscape,    // ZDLE followed by a byte that means nothing
    TooLong,      // a subpacket longer than allowed
    Garbage,      // too many bytes without a header
    AnswerWanted, // while hunting: the end of a ZCRCQ or ZCRCW subpacket went by
};

// Whether a header hunt stops at the end of a subpacket whose sender waits for an answer.
enum class FrameEnds { Skip, Stop };

struct ReceivedHeader {
    Header header;
    CrcKind crc = CrcKind::Crc16; // what the header used; its subpackets use the same
    bool hex = false;
};

struct Subpacket {
    std::vector<std::uint8_t> data; // each subpacket read is appended
    std::size_t length = 0;         // bytes of the last subpacket (so far, when it failed)
    FrameEnd end = FrameEnd::Zcrce;
    int unescapedControl = -1; // the first control character that came unescaped, or -1
};

// Hunts for the next header, skipping at most garbageLimit other bytes. timeout is the silence
// allowed between two bytes.
[[nodiscard]] ReadStatus ReadHeader(Port& port, std::chrono::milliseconds timeout,
                                    std::size_t garbageLimit, ReceivedHeader& received,
                                    FrameEnds frameEnds = FrameEnds::Skip);

// Reads one data subpacket of at most maxLength bytes and appends its data to subpacket.data,
// which is left as it was when the subpacket is refused. With checkControl set, a control
// character that came unescaped is noted (and kept).
[[nodiscard]] ReadStatus ReadSubpacket(Port& port, std::chrono::milliseconds timeout, CrcKind crc,
                                       std::size_t maxLength, bool checkControl,
                                       Subpacket& subpacket);

} // namespace zmodem

#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

// One system in the nodelist data file: a 22-byte header, the phone, the password, then the system
// name, sysop name and location packed as base-40 text.

inline constexpr std::size_t kV7RecordHeaderSize = 22;
// The most bytes that can follow the header: three lengths of one byte each.
inline constexpr std::size_t kV7MaxRecordTail = 3 * 255;
// The packed length is one byte, so all three texts together hold at most this many characters.
inline constexpr std::size_t kV7MaxPackedChars = 254 / 2 * 3;

inline constexpr std::uint16_t kV7FlagHub = 0x0001;
inline constexpr std::uint16_t kV7FlagHost = 0x0002;
inline constexpr std::uint16_t kV7FlagRegion = 0x0004;
inline constexpr std::uint16_t kV7FlagZone = 0x0008;
inline constexpr std::uint16_t kV7FlagContinuousMail = 0x0010;
inline constexpr std::uint16_t kV7FlagPoint = 0x1000;
inline constexpr std::uint16_t kV7AdminFlags =
    kV7FlagHub | kV7FlagHost | kV7FlagRegion | kV7FlagZone | kV7FlagPoint;

struct V7Record {
    std::uint16_t zone = 0;
    std::uint16_t net = 0;
    std::uint16_t node = 0;
    std::uint16_t hubNode = 0; // a point's own number, else the node number of its hub or 0
    std::uint16_t callCost = 0;
    std::uint16_t msgFee = 0;
    std::uint16_t nodeFlags = 0;
    std::uint8_t modemType = 0;
    std::uint8_t baudRate = 0; // bps / 300
    std::string phone;
    std::string password;
    std::string systemName; // as packed text comes back: upper case
    std::string sysopName;
    std::string location;

    bool operator==(const V7Record&) const = default;
};

// The lengths a record header announces; enough to know how many bytes the record takes.
struct V7RecordHeader {
    std::uint8_t phoneLength = 0;
    std::uint8_t passwordLength = 0;
    std::uint8_t systemLength = 0;
    std::uint8_t sysopLength = 0;
    std::uint8_t locationLength = 0;
    std::uint8_t packedLength = 0;

    std::size_t RecordSize() const
    {
        return kV7RecordHeaderSize + phoneLength + passwordLength + packedLength;
    }
};

V7RecordHeader DecodeV7RecordHeader(std::span<const std::uint8_t, kV7RecordHeaderSize> bytes);

// Texts longer than a record can hold are cut: each to 255 bytes, the three packed ones together
// to kV7MaxPackedChars (location first, then system name, then sysop name).
std::vector<std::uint8_t> EncodeV7Record(const V7Record& record);

// False when the bytes are fewer than the header announces or the packed text is shorter than the
// three names it should hold.
[[nodiscard]] bool DecodeV7Record(std::span<const std::uint8_t> bytes, V7Record& record);

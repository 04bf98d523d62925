#include "nodelist/flags_file.h"

#include <algorithm>

#include "nodelist/nodelist_files.h"
#include "platform/little_endian.h"

namespace {
constexpr std::size_t kMaxName = 255;
constexpr std::size_t kMaxFlags = 65535;

void Append(std::vector<std::uint8_t>& file, std::string_view text)
{
    file.insert(file.end(), text.begin(), text.end());
}

void AppendU16(std::vector<std::uint8_t>& file, std::uint16_t value)
{
    file.push_back(static_cast<std::uint8_t>(value));
    file.push_back(static_cast<std::uint8_t>(value >> 8));
}

// Takes count bytes off the front of bytes as text; false when fewer are left.
bool TakeText(std::span<const std::uint8_t>& bytes, std::size_t count, std::string& text)
{
    if (bytes.size() < count)
        return false;
    text.assign(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(count));
    bytes = bytes.subspan(count);
    return true;
}

bool TakeRecord(std::span<const std::uint8_t>& bytes, FlagsRecord& record)
{
    if (bytes.size() < kFlagsRecordFixedSize + 1)
        return false;
    record.address = {ReadU16(bytes, 0), ReadU16(bytes, 2), ReadU16(bytes, 4), ReadU16(bytes, 6)};
    const std::size_t nameLength = bytes[kFlagsRecordFixedSize];
    bytes = bytes.subspan(kFlagsRecordFixedSize + 1);
    if (!TakeText(bytes, nameLength, record.systemName) || bytes.size() < 2)
        return false;
    const std::size_t flagsLength = ReadU16(bytes, 0);
    bytes = bytes.subspan(2);
    return TakeText(bytes, flagsLength, record.flags);
}
} // namespace

std::vector<std::uint8_t> EncodeFlagsFile(const std::vector<FlagsRecord>& records)
{
    std::vector<std::uint8_t> file(kFlagsFileHeaderSize);
    std::copy(kFlagsFileMagic.begin(), kFlagsFileMagic.end(), file.begin());
    WriteU16(file, kFlagsFileMagic.size(), kFlagsFileVersion);
    WriteU32(file, kFlagsFileMagic.size() + 2, static_cast<std::uint32_t>(records.size()));
    for (const FlagsRecord& record : records) {
        for (std::uint16_t part :
             {record.address.zone, record.address.net, record.address.node, record.address.point})
            AppendU16(file, part);
        const std::string_view name = std::string_view(record.systemName).substr(0, kMaxName);
        file.push_back(static_cast<std::uint8_t>(name.size()));
        Append(file, name);
        const std::string_view flags = std::string_view(record.flags).substr(0, kMaxFlags);
        AppendU16(file, static_cast<std::uint16_t>(flags.size()));
        Append(file, flags);
    }
    return file;
}

FlagsFileResult DecodeFlagsFile(std::span<const std::uint8_t> bytes,
                                std::vector<FlagsRecord>& records)
{
    records.clear();
    if (bytes.size() < kFlagsFileHeaderSize ||
        !std::equal(kFlagsFileMagic.begin(), kFlagsFileMagic.end(), bytes.begin()))
        return FlagsFileResult::Damaged;
    if (ReadU16(bytes, kFlagsFileMagic.size()) != kFlagsFileVersion)
        return FlagsFileResult::OtherVersion;
    const std::uint32_t count = ReadU32(bytes, kFlagsFileMagic.size() + 2);
    bytes = bytes.subspan(kFlagsFileHeaderSize);
    // Every record takes at least its fixed part and two lengths: a count beyond what the bytes
    // can hold is damage, not a reason to reserve memory.
    if (count > bytes.size() / (kFlagsRecordFixedSize + 3))
        return FlagsFileResult::Damaged;
    records.reserve(count);
    for (std::uint32_t i = 0; i < count; ++i) {
        FlagsRecord record;
        if (!TakeRecord(bytes, record) ||
            (!records.empty() && !(records.back().address < record.address))) {
            records.clear();
            return FlagsFileResult::Damaged;
        }
        records.push_back(std::move(record));
    }
    if (!bytes.empty()) {
        records.clear();
        return FlagsFileResult::Damaged;
    }
    return FlagsFileResult::Ok;
}

const FlagsRecord* FindInFlags(const std::vector<FlagsRecord>& records, const NetAddress& address)
{
    const auto at = std::lower_bound(records.begin(), records.end(), address,
                                     [](const FlagsRecord& record, const NetAddress& wanted) {
                                         return record.address < wanted;
                                     });
    return at != records.end() && at->address == address ? &*at : nullptr;
}

FlagsLookup FindFlagsRecord(const std::string& path, const NetAddress& address, FlagsRecord& found)
{
    std::string content;
    std::vector<FlagsRecord> records;
    if (!ReadFileContent(path, content) ||
        DecodeFlagsFile({reinterpret_cast<const std::uint8_t*>(content.data()), content.size()},
                        records) != FlagsFileResult::Ok)
        return FlagsLookup::Unusable;
    const FlagsRecord* record = FindInFlags(records, address);
    if (record == nullptr)
        return FlagsLookup::NotListed;
    found = *record;
    return FlagsLookup::Found;
}

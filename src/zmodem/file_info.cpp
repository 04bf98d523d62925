#include "file_info.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <string_view>

namespace zmodem {
namespace {

// Parses the next space-separated field; false when it is missing or not a number in base.
bool NextNumber(std::string_view& text, int base, std::int64_t& value)
{
    std::size_t start = text.find_first_not_of(' ');
    if (start == std::string_view::npos)
        return false;
    text.remove_prefix(start);
    std::size_t end = std::min(text.find(' '), text.size());
    std::string_view field = text.substr(0, end);
    text.remove_prefix(end);
    std::int64_t parsed = 0;
    auto [rest, error] = std::from_chars(field.data(), field.data() + field.size(), parsed, base);
    if (error != std::errc() || rest != field.data() + field.size() || parsed < 0)
        return false;
    value = parsed;
    return true;
}

bool HasMoreFields(std::string_view text)
{
    return text.find_first_not_of(' ') != std::string_view::npos;
}

} // namespace

FileInfoResult DecodeFileInfo(std::span<const std::uint8_t> data, FileInfo& info)
{
    std::string_view all(reinterpret_cast<const char*>(data.data()), data.size());
    std::size_t nameEnd = all.find('\0');
    if (nameEnd == std::string_view::npos || nameEnd == 0)
        return FileInfoResult::Invalid;
    info = FileInfo{};
    info.name = std::string(all.substr(0, nameEnd));
    std::string_view rest = all.substr(nameEnd + 1);
    rest = rest.substr(0, std::min(rest.find('\0'), rest.size()));
    if (!HasMoreFields(rest))
        return FileInfoResult::Standard;
    if (!NextNumber(rest, 10, info.size) || info.size > kMaxFileSize)
        return FileInfoResult::Invalid;
    std::int64_t mode = 0;
    struct Field {
        int base;
        std::int64_t* value;
    };
    const Field fields[] = {{8, &info.fileTime},
                            {8, &mode},
                            {8, &info.serial},
                            {10, &info.filesLeft},
                            {10, &info.bytesLeft}};
    for (const Field& field : fields) {
        if (!HasMoreFields(rest))
            break;
        if (!NextNumber(rest, field.base, *field.value))
            return FileInfoResult::NonStandard;
    }
    info.fileMode = static_cast<std::uint32_t>(mode & 0xFFFFFFFF);
    return FileInfoResult::Standard;
}

std::vector<std::uint8_t> EncodeFileInfo(const FileInfo& info)
{
    std::vector<std::uint8_t> data(info.name.begin(), info.name.end());
    data.push_back(0);
    char fields[128];
    int length = std::snprintf(
        fields, sizeof fields, "%lld %llo %lo 0 %lld %lld", static_cast<long long>(info.size),
        static_cast<unsigned long long>(std::max<std::int64_t>(info.fileTime, 0)),
        static_cast<unsigned long>(info.fileMode), static_cast<long long>(info.filesLeft),
        static_cast<long long>(info.bytesLeft));
    if (length > 0)
        data.insert(data.end(), fields, fields + std::min<int>(length, sizeof fields - 1));
    data.push_back(0);
    return data;
}

} // namespace zmodem

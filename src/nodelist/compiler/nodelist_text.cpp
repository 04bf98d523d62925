#include "nodelist/compiler/nodelist_text.h"

#include <charconv>

#include "zmodem/crc.h"

static constexpr char kEndOfFile = '\x1a';

std::vector<std::string_view> SplitNodelistLines(std::string_view content)
{
    content = content.substr(0, content.find(kEndOfFile));
    std::vector<std::string_view> lines;
    while (!content.empty()) {
        const std::size_t end = content.find('\n');
        std::string_view line = content.substr(0, end);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        lines.push_back(line);
        if (end == std::string_view::npos)
            break;
        content.remove_prefix(end + 1);
    }
    return lines;
}

static std::uint16_t UpdateCrc(std::uint16_t crc, std::string_view bytes)
{
    return zmodem::UpdateCrc16(
        crc, std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
}

std::uint16_t NodelistBodyCrc(const std::vector<std::string_view>& lines)
{
    std::uint16_t crc = 0;
    for (std::size_t i = 1; i < lines.size(); ++i) {
        crc = UpdateCrc(crc, lines[i]);
        crc = UpdateCrc(crc, "\r\n");
    }
    return crc;
}

std::optional<std::uint16_t> AnnouncedCrc(std::string_view firstLine)
{
    const std::size_t colon = firstLine.rfind(':');
    if (colon == std::string_view::npos)
        return std::nullopt;
    std::string_view digits = firstLine.substr(colon + 1);
    while (!digits.empty() && digits.front() == ' ')
        digits.remove_prefix(1);
    while (!digits.empty() && (digits.back() == ' ' || digits.back() == '\t'))
        digits.remove_suffix(1);
    unsigned value = 0;
    const auto [stop, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (digits.empty() || error != std::errc() || stop != digits.data() + digits.size() ||
        value > 0xffff)
        return std::nullopt;
    return static_cast<std::uint16_t>(value);
}

std::string JoinNodelistLines(const std::vector<std::string_view>& lines)
{
    std::string text;
    for (std::string_view line : lines)
        text.append(line).append("\r\n");
    text.push_back(kEndOfFile);
    return text;
}

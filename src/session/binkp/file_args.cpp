#include "session/binkp/file_args.h"

#include <charconv>
#include <vector>

#include "platform/number_text.h"

namespace binkp {

namespace {

std::vector<std::string_view> SplitWords(std::string_view text)
{
    std::vector<std::string_view> words;
    while (!text.empty()) {
        std::size_t start = text.find_first_not_of(' ');
        if (start == std::string_view::npos)
            break;
        text.remove_prefix(start);
        std::size_t end = text.find(' ');
        words.push_back(text.substr(0, end));
        text = end == std::string_view::npos ? std::string_view{} : text.substr(end);
    }
    return words;
}

std::optional<std::int64_t> ParseNumber(std::string_view text)
{
    std::int64_t value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc{} || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

} // namespace

std::optional<FileArgs> ParseFileArgs(std::string_view text, bool withOffset)
{
    std::vector<std::string_view> words = SplitWords(text);
    // binkp/1.1 may add fields after these (a compression mode); they are not ours to use.
    if (words.size() < (withOffset ? 4u : 3u))
        return std::nullopt;
    FileArgs args;
    args.name = words[0];
    std::optional size = ParseNumber(words[1]);
    std::optional time = ParseNumber(words[2]);
    std::optional offset = withOffset ? ParseNumber(words[3]) : std::optional<std::int64_t>{0};
    if (!size || !time || !offset || *size < 0 || *offset < -1 || *offset > *size)
        return std::nullopt;
    args.size = *size;
    args.time = *time;
    args.offset = *offset;
    return args;
}

std::string FormatFileArgs(const FileArgs& args, bool withOffset)
{
    std::string text =
        args.name + " " + std::to_string(args.size) + " " + std::to_string(args.time);
    if (withOffset)
        text += " " + std::to_string(args.offset);
    return text;
}

bool SameFile(const FileArgs& a, const FileArgs& b)
{
    return a.name == b.name && a.size == b.size && a.time == b.time;
}

std::string EscapeFileName(std::string_view name)
{
    std::string escaped;
    for (char c : name) {
        auto byte = static_cast<unsigned char>(c);
        if (byte > 0x20 && byte != 0x7F && c != '\\') {
            escaped += c;
            continue;
        }
        escaped += "\\x";
        AppendHexByte(escaped, byte);
    }
    return escaped;
}

std::string UnescapeFileName(std::string_view name)
{
    std::string plain;
    for (std::size_t i = 0; i < name.size(); ++i) {
        if (name[i] == '\\' && i + 3 < name.size() && name[i + 1] == 'x') {
            int high = HexDigitValue(name[i + 2]);
            int low = HexDigitValue(name[i + 3]);
            if (high >= 0 && low >= 0) {
                plain += static_cast<char>(high << 4 | low);
                i += 3;
                continue;
            }
        }
        plain += name[i];
    }
    return plain;
}

} // namespace binkp

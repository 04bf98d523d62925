#include "platform/profile_file.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/number_text.h"
#include "platform/replacement_file.h"

static std::string_view TrimBlanks(std::string_view text)
{
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r'))
        text.remove_suffix(1);
    return text;
}

std::string EscapeProfileValue(std::string_view value)
{
    std::string out;
    for (std::size_t i = 0; i < value.size(); ++i) {
        auto c = static_cast<unsigned char>(value[i]);
        bool edgeBlank = (c == ' ' || c == '\t') && (i == 0 || i + 1 == value.size());
        if (c == '\\')
            out += "\\\\";
        else if (c == '\n')
            out += "\\n";
        else if (c == '\r')
            out += "\\r";
        else if (c < 0x20 || c == 0x7f || edgeBlank) {
            out += "\\x";
            AppendHexByte(out, c, HexLetters::Upper);
        } else
            out += static_cast<char>(c);
    }
    return out;
}

std::string UnescapeProfileValue(std::string_view text)
{
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\' || i + 1 == text.size()) {
            out += text[i];
            continue;
        }
        char kind = text[++i];
        if (kind == 'n')
            out += '\n';
        else if (kind == 'r')
            out += '\r';
        else if (kind == 'x' && i + 2 < text.size() && HexDigitValue(text[i + 1]) >= 0 &&
                 HexDigitValue(text[i + 2]) >= 0) {
            out += static_cast<char>(HexDigitValue(text[i + 1]) * 16 + HexDigitValue(text[i + 2]));
            i += 2;
        } else
            out += kind; // "\\" and any unknown escape stand for the character itself
    }
    return out;
}

std::optional<ProfileFile> ProfileFile::Open(const std::string& path)
{
    bool readOnly = false;
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0 && (errno == EACCES || errno == EROFS)) {
        // A profile the user made read-only is still read; it is never replaced.
        fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        readOnly = true;
    }
    if (fd < 0)
        return std::nullopt;
    // Without write bits the user means it, whoever runs the program (root passes any check).
    struct stat status;
    if (::fstat(fd, &status) == 0 && (status.st_mode & 0222) == 0)
        readOnly = true;
    std::string content;
    char buffer[65536];
    for (;;) {
        ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0) {
            ::close(fd);
            return std::nullopt;
        }
        if (got == 0)
            break;
        content.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(fd);
    ProfileFile profile(path);
    profile.readOnly_ = readOnly;
    profile.Parse(content);
    return profile;
}

void ProfileFile::Parse(std::string_view content)
{
    sections_.push_back(Section{});
    while (!content.empty()) {
        std::size_t end = content.find('\n');
        std::string_view raw = content.substr(0, end);
        content.remove_prefix(end == std::string_view::npos ? content.size() : end + 1);
        if (!raw.empty() && raw.back() == '\r')
            raw.remove_suffix(1);
        std::string_view trimmed = TrimBlanks(raw);
        if (trimmed.size() >= 2 && trimmed.front() == '[' && trimmed.back() == ']') {
            sections_.push_back(Section{std::string(trimmed.substr(1, trimmed.size() - 2)), {}});
            continue;
        }
        Line line;
        line.text = raw;
        std::size_t equals = trimmed.find('=');
        bool comment = !trimmed.empty() && (trimmed.front() == ';' || trimmed.front() == '#');
        if (!comment && equals != std::string_view::npos && equals > 0) {
            line.isEntry = true;
            line.key = TrimBlanks(trimmed.substr(0, equals));
            line.value = UnescapeProfileValue(TrimBlanks(trimmed.substr(equals + 1)));
        }
        sections_.back().lines.push_back(std::move(line));
    }
}

template <typename Self>
auto* ProfileFile::FindEntry(Self& self, std::string_view section, std::string_view key)
{
    decltype(&self.sections_[0].lines[0]) none = nullptr;
    for (std::size_t s = 1; s < self.sections_.size(); ++s) {
        if (self.sections_[s].name != section)
            continue;
        for (auto& line : self.sections_[s].lines) {
            if (line.isEntry && line.key == key)
                return &line;
        }
    }
    return none;
}

std::optional<std::string> ProfileFile::QueryString(std::string_view section,
                                                    std::string_view key) const
{
    const Line* line = FindEntry(*this, section, key);
    if (line == nullptr)
        return std::nullopt;
    return line->value;
}

void ProfileFile::WriteString(std::string_view section, std::string_view key,
                              std::string_view value)
{
    if (Line* found = FindEntry(*this, section, key)) {
        if (found->value == value)
            return;
        found->value = value;
        changed_ = true;
        return;
    }
    changed_ = true;
    Line line{{}, std::string(key), std::string(value), true};
    for (std::size_t s = 1; s < sections_.size(); ++s) {
        if (sections_[s].name == section) {
            // Keep new keys before the blank lines that close the section.
            auto& lines = sections_[s].lines;
            auto at = lines.end();
            while (at != lines.begin() && !(at - 1)->isEntry && TrimBlanks((at - 1)->text).empty())
                --at;
            lines.insert(at, std::move(line));
            return;
        }
    }
    sections_.push_back(Section{std::string(section), {std::move(line)}});
}

std::string ProfileFile::Render() const
{
    std::string out;
    for (std::size_t s = 0; s < sections_.size(); ++s) {
        if (s > 0)
            out += "[" + sections_[s].name + "]\n";
        for (const Line& line : sections_[s].lines) {
            if (line.isEntry)
                out += line.key + "=" + EscapeProfileValue(line.value) + "\n";
            else
                out += line.text + "\n";
        }
    }
    return out;
}

bool ProfileFile::Save()
{
    if (!changed_)
        return true;
    if (readOnly_)
        return false;
    ReplacementFile file(path_);
    file.Write(Render());
    if (!file.Commit())
        return false;
    changed_ = false;
    return true;
}

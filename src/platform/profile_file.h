#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The profile: a hand-editable text file of "[Section]" headers and "key=value" lines. Values are
// 8-bit text; line ends, other control characters and blanks at either end are written as escapes
// ("\n", "\r", "\\", "\xHH"). Lines the program does not know (comments, unknown sections and keys,
// garbage) are kept as they stand and survive a save. Of duplicate keys the first one counts.
class ProfileFile {
public:
    // Reads the file, or starts an empty profile when it does not exist yet. None when the file
    // exists but cannot be read, or cannot be created. A file that cannot be written is read and
    // never saved.
    [[nodiscard]] static std::optional<ProfileFile> Open(const std::string& path);

    [[nodiscard]] std::optional<std::string> QueryString(std::string_view section,
                                                         std::string_view key) const;
    void WriteString(std::string_view section, std::string_view key, std::string_view value);

    // Writes the changes, if any, into a new file that is renamed over the old one, so a crash
    // during the save leaves the old profile whole. False when that failed or the file is
    // read-only.
    [[nodiscard]] bool Save();
    [[nodiscard]] bool IsReadOnly() const { return readOnly_; }

private:
    struct Line {
        std::string text; // the line as read, for lines that are not entries
        std::string key;
        std::string value;
        bool isEntry = false;
    };
    struct Section {
        std::string name;
        std::vector<Line> lines;
    };

    explicit ProfileFile(std::string path)
        : path_(std::move(path))
    {
    }
    void Parse(std::string_view content);
    template <typename Self>
    static auto* FindEntry(Self& self, std::string_view section, std::string_view key);
    std::string Render() const;

    std::string path_;
    std::vector<Section> sections_; // sections_[0] holds the lines before the first header
    bool changed_ = false;
    bool readOnly_ = false;
};

[[nodiscard]] std::string EscapeProfileValue(std::string_view value);
[[nodiscard]] std::string UnescapeProfileValue(std::string_view text);

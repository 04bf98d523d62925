#pragma once

#include <map>
#include <string>
#include <string_view>

// File-attach messages whose text has reached the boss while a file of theirs is still to go. The
// list lives in dirNetmail, so that the scans of later runs pack only the files: the boss would
// otherwise get the message again. A message is known by its file name and its MSGID (its date
// when it has none), so that another message under a reused name is not taken for it.
inline constexpr const char* kSentTextsFile = ".tw-sent-texts";

class SentTexts {
public:
    // Reads the list of dirNetmail (the setting, ending in "/").
    explicit SentTexts(std::string dirNetmail);

    [[nodiscard]] bool Contains(std::string_view msgName) const;
    void Add(std::string_view msgName);
    void Remove(std::string_view msgName);
    // Writes the list back without the messages that are gone or were replaced; false when it
    // could not be written.
    [[nodiscard]] bool Save() const;

private:
    [[nodiscard]] std::string Identity(std::string_view msgName) const;

    std::string dirNetmail_;
    std::map<std::string, std::string, std::less<>> identities_; // as recorded, by message name
};

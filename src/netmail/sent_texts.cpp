#include "netmail/sent_texts.h"

#include <cerrno>
#include <fstream>
#include <unistd.h>

#include "core/fixed_text.h"
#include "netmail/stored_message.h"
#include "platform/replacement_file.h"

namespace {

// The value of the MSGID kludge at the start of text; empty when there is none.
std::string MsgId(std::string_view text)
{
    constexpr std::string_view kKludge = "\x01MSGID:";
    std::size_t start = text.find(kKludge);
    if (start == std::string_view::npos)
        return {};
    start += kKludge.size();
    std::size_t end = text.find_first_of("\r\n", start);
    std::string_view value = text.substr(start, end == std::string_view::npos ? end : end - start);
    std::size_t first = value.find_first_not_of(' ');
    return first == std::string_view::npos ? std::string() : std::string(value.substr(first));
}

} // namespace

SentTexts::SentTexts(std::string dirNetmail)
    : dirNetmail_(std::move(dirNetmail))
{
    std::ifstream list(dirNetmail_ + kSentTextsFile);
    std::string line;
    while (std::getline(list, line)) {
        std::size_t tab = line.find('\t');
        if (tab != std::string::npos)
            identities_[line.substr(0, tab)] = line.substr(tab + 1);
    }
}

// Empty when the message cannot be read.
std::string SentTexts::Identity(std::string_view msgName) const
{
    StoredMessage message;
    if (LoadStoredMessage(dirNetmail_ + std::string(msgName), message) != LoadResult::Ok)
        return {};
    std::string id = MsgId(message.text);
    return id.empty() ? "date " + std::string(FieldText(message.header.dateTime)) : id;
}

bool SentTexts::Contains(std::string_view msgName) const
{
    auto found = identities_.find(msgName);
    return found != identities_.end() && found->second == Identity(msgName);
}

void SentTexts::Add(std::string_view msgName)
{
    std::string identity = Identity(msgName);
    if (!identity.empty())
        identities_[std::string(msgName)] = identity;
}

void SentTexts::Remove(std::string_view msgName)
{
    if (auto found = identities_.find(msgName); found != identities_.end())
        identities_.erase(found);
}

bool SentTexts::Save() const
{
    std::string text;
    for (const auto& [name, identity] : identities_) {
        if (Identity(name) == identity)
            text += name + '\t' + identity + '\n';
    }
    const std::string path = dirNetmail_ + kSentTextsFile;
    if (text.empty())
        return ::unlink(path.c_str()) == 0 || errno == ENOENT;
    ReplacementFile file(path);
    return file.IsOpen() && file.Write(text) && file.Commit();
}

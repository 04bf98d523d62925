#include "netmail_fixture.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>

#include "core/fixed_text.h"
#include "netmail/mail_queue.h"
#include "platform/process_lock.h"
#include "platform/window_port.h"

MessageHeader HeaderOf(const MessageDraft& draft)
{
    MessageHeader header{};
    SetField(header.fromUserName, draft.from);
    SetField(header.toUserName, draft.to);
    SetField(header.subject, draft.subject);
    SetField(header.dateTime, draft.date);
    header.origNet = draft.origin.net;
    header.origNode = draft.origin.node;
    header.destNet = draft.destination.net;
    header.destNode = draft.destination.node;
    header.attribute = draft.attribute;
    return header;
}

std::string MessageBytes(const MessageDraft& draft)
{
    MessageHeaderBytes bytes = EncodeMessageHeader(HeaderOf(draft));
    std::string content(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    if (draft.defaultKludges) {
        char line[80];
        std::snprintf(line, sizeof line, "\x01INTL %u:%u/%u %u:%u/%u\r", draft.destination.zone,
                      draft.destination.net, draft.destination.node, draft.origin.zone,
                      draft.origin.net, draft.origin.node);
        content += line;
        if (draft.origin.point != 0) {
            std::snprintf(line, sizeof line,
                          "\x01"
                          "FMPT %u\r",
                          draft.origin.point);
            content += line;
        }
        if (draft.destination.point != 0) {
            std::snprintf(line, sizeof line, "\x01TOPT %u\r", draft.destination.point);
            content += line;
        }
    }
    content += draft.kludges;
    content += draft.body;
    return content;
}

NetmailTest::NetmailTest()
{
    for (const char* dir : {"netmail", "temp", "files"})
        std::filesystem::create_directory(scratch_.File(dir));
    settings_.configuration.dirNetmail = NetmailDir();
    settings_.configuration.dirTemp = TempDir();
    SetField(settings_.configuration.nodeUser, "Point User");
    SetBoss(settings_.bossTable[0], "First", {2, 280, 1, 0}, {2, 280, 1, 5}, "2:280/*");
    SetBoss(settings_.bossTable[1], "Second", {2, 281, 3, 0}, {2, 281, 3, 9}, "");
    Publish();
    SetWindowPort(&port_);
    std::scoped_lock hold(ProcessLock());
    MailQueue().DeleteAll();
}

NetmailTest::~NetmailTest()
{
    SetWindowPort(nullptr);
    std::scoped_lock hold(ProcessLock());
    MailQueue().DeleteAll();
}

void NetmailTest::WriteMessage(const std::string& name, const MessageDraft& draft)
{
    WriteRaw(name, MessageBytes(draft));
}

void NetmailTest::WriteRaw(const std::string& name, const std::string& bytes)
{
    WriteWholeFile(NetmailDir() + name, bytes);
}

std::vector<std::string> NetmailTest::BoxTexts() const
{
    std::vector<std::string> texts;
    for (const RecordingWindowPort::Box& box : port_.Boxes())
        texts.push_back(box.text);
    return texts;
}

bool NetmailTest::Logged(const std::string& line) const
{
    std::vector<std::string> lines = port_.LogLines();
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

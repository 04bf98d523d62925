#include "netmail_fixture.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>

#include "core/fixed_text.h"
#include "netmail/mail_queue.h"
#include "platform/process_lock.h"
#include "platform/window_port.h"

MessageHeader HeaderOf(const MessageSpec& spec)
{
    MessageHeader header{};
    SetField(header.fromUserName, spec.from);
    SetField(header.toUserName, spec.to);
    SetField(header.subject, spec.subject);
    SetField(header.dateTime, spec.date);
    header.origNet = spec.origin.net;
    header.origNode = spec.origin.node;
    header.destNet = spec.destination.net;
    header.destNode = spec.destination.node;
    header.attribute = spec.attribute;
    return header;
}

std::string MessageBytes(const MessageSpec& spec)
{
    MessageHeaderBytes bytes = EncodeMessageHeader(HeaderOf(spec));
    std::string content(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    if (spec.defaultKludges) {
        char line[80];
        std::snprintf(line, sizeof line, "\x01INTL %u:%u/%u %u:%u/%u\r", spec.destination.zone,
                      spec.destination.net, spec.destination.node, spec.origin.zone,
                      spec.origin.net, spec.origin.node);
        content += line;
        if (spec.origin.point != 0) {
            std::snprintf(line, sizeof line,
                          "\x01"
                          "FMPT %u\r",
                          spec.origin.point);
            content += line;
        }
        if (spec.destination.point != 0) {
            std::snprintf(line, sizeof line, "\x01TOPT %u\r", spec.destination.point);
            content += line;
        }
    }
    content += spec.kludges;
    content += spec.body;
    return content;
}

void SetBoss(BossInfo& boss, const std::string& name, const NetAddress& bossAddress,
             const NetAddress& pointAddress, const std::string& routeTo,
             const std::string& packetPassword)
{
    boss = BossInfo{};
    SetField(boss.bossName, name);
    boss.bossAddress = bossAddress;
    boss.pointAddress = pointAddress;
    SetField(boss.bossAddressString, FormatNetAddress(bossAddress));
    SetField(boss.pointAddressString, FormatNetAddress(pointAddress));
    SetField(boss.routeTo, routeTo);
    SetField(boss.passwordPacket, packetPassword);
    SetField(boss.passwordAreamgr, "AREAPW");
    SetField(boss.passwordFilemgr, "FILEPW");
}

NetmailTest::NetmailTest()
{
    for (const char* dir : {"netmail", "temp", "files"})
        std::filesystem::create_directory(scratch_.File(dir));
    SetField(settings_.configuration.dirNetmail, NetmailDir());
    SetField(settings_.configuration.dirTemp, TempDir());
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

void NetmailTest::WriteMessage(const std::string& name, const MessageSpec& spec)
{
    WriteRaw(name, MessageBytes(spec));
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

#include "netmail/message_writer.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

#include "core/fixed_text.h"
#include "core/format_text.h"
#include "core/log.h"
#include "core/program_version.h"
#include "netmail/mail_queue.h"
#include "netmail/msgid_serial.h"
#include "netmail/netmail_scan.h"
#include "netmail/stored_message.h"
#include "platform/clock.h"
#include "platform/directory_search.h"
#include "platform/unique_fd.h"

namespace {

struct NewMessage {
    UniqueFd fd;
    unsigned number = 0;
    std::string path;
};

// Creates the next numbered message exclusively; a number another writer took meanwhile is passed
// over, so two writers never share a file.
bool CreateMessageFile(const Configuration& configuration, NewMessage& message)
{
    std::string directory(configuration.dirNetmail);
    message.number = NextMsgNumber(configuration);
    while (true) {
        message.path = directory + std::to_string(message.number) + ".msg";
        message.fd.Reset(
            ::open(message.path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644));
        if (message.fd.IsValid())
            return true;
        if (errno != EEXIST)
            return false;
        ++message.number;
    }
}

// When the FMPT and TOPT lines are written: a request to a manager names our point always and
// the boss's never.
enum class FmptLine { WhenPoint, Always };
enum class ToptLine { WhenPoint, Never };

std::string KludgeLines(const NetAddress& origin, const NetAddress& destination, FmptLine fmpt,
                        ToptLine topt)
{
    std::string text = FormatText("\x01INTL %u:%u/%u %u:%u/%u\r", destination.zone, destination.net,
                                  destination.node, origin.zone, origin.net, origin.node);
    if (fmpt == FmptLine::Always || origin.point != 0)
        text += FormatText("\x01"
                           "FMPT %u\r",
                           origin.point);
    if (topt == ToptLine::WhenPoint && destination.point != 0)
        text += FormatText("\x01TOPT %u\r", destination.point);
    text += FormatText("\x01MSGID: %u:%u/%u.%u %lx\r", origin.zone, origin.net, origin.node,
                       origin.point, static_cast<unsigned long>(NextMsgidSerial(CurrentTime())));
    text += FormatText("\x01PID: Osgrave Tidewell/2 version %s\r", kProgramVersion);
    return text;
}

MessageHeader NewHeader(const Configuration& configuration, std::string_view toUserName,
                        std::string_view subject, const NetAddress& origin,
                        const NetAddress& destination, std::uint16_t attribute)
{
    MessageHeader header{};
    SetField(header.fromUserName, FieldText(configuration.nodeUser));
    SetField(header.toUserName, toUserName);
    SetField(header.subject, subject);
    SetField(header.dateTime, FormatMsgDate(LocalTime(CurrentTime())));
    header.destNode = destination.node;
    header.destNet = destination.net;
    header.origNode = origin.node;
    header.origNet = origin.net;
    header.origZone = origin.zone;
    header.destZone = destination.zone;
    header.origPoint = origin.point;
    header.destPoint = destination.point;
    header.attribute = attribute;
    return header;
}

// Writes the whole message into the file created for it and closes it. A message not written
// whole must not be sent: its file is removed and the warning "Cannot write %s. Aborting" shown.
[[nodiscard]] bool WriteMessage(NewMessage& message, const MessageHeader& header,
                                const std::string& text)
{
    MessageHeaderBytes bytes = EncodeMessageHeader(header);
    std::string content(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    content += text;
    std::string_view rest = content;
    while (!rest.empty()) {
        ssize_t written = ::write(message.fd.Get(), rest.data(), rest.size());
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            break;
        rest.remove_prefix(static_cast<std::size_t>(written));
    }
    const bool whole = rest.empty() && ::close(message.fd.Release()) == 0;
    if (!whole) {
        message.fd.Reset();
        ::unlink(message.path.c_str());
        ShowWarning(FormatText("Cannot write %s. Aborting", message.path.c_str()));
    }
    return whole;
}

// The leading decimal digits of a name as a number, 0 when it starts with none.
unsigned LeadingNumber(std::string_view name)
{
    unsigned number = 0;
    for (char c : name) {
        if (c < '0' || c > '9' || number > 99999999)
            break;
        number = number * 10 + static_cast<unsigned>(c - '0');
    }
    return number;
}

} // namespace

unsigned NextMsgNumber(const Configuration& configuration)
{
    unsigned largest = 0;
    for (const std::string& name : FindPlainFiles(std::string(configuration.dirNetmail), "*.MSG"))
        largest = std::max(largest, LeadingNumber(name));
    return largest + 1;
}

std::string FormatMsgDate(const std::tm& local)
{
    return FormatText("%02d %s %02d  %02d:%02d:%02d", local.tm_mday, kMonthNames[local.tm_mon % 12],
                      local.tm_year % 100, local.tm_hour, local.tm_min, local.tm_sec);
}

bool WriteFileMsg(const Configuration& configuration, std::string_view toUserName,
                  const NetAddress& origin, const NetAddress& destination, std::string& fileList,
                  std::uint16_t attribute, std::string& shortName)
{
    NewMessage message;
    if (!CreateMessageFile(configuration, message)) {
        ShowWarning(FormatText("Cannot open %s. Aborting", message.path.c_str()));
        fileList.clear();
        return false;
    }
    std::size_t lineEnd = fileList.find('\r');
    std::string subject = fileList.substr(0, std::min<std::size_t>(lineEnd, 71));
    fileList.erase(0, lineEnd == std::string::npos ? std::string::npos
                                                   : std::min(lineEnd + 2, fileList.size()));
    std::string text = KludgeLines(origin, destination, FmptLine::WhenPoint, ToptLine::WhenPoint);
    text += FormatText("This message was initiated by Osgrave Tidewell for OS/2 version %s\r",
                       kProgramVersion);
    if (!WriteMessage(message,
                      NewHeader(configuration, toUserName, subject, origin, destination, attribute),
                      text)) {
        fileList.clear();
        return false;
    }
    shortName = std::to_string(message.number) + ".msg";
    return true;
}

bool WriteManagerMsg(const Settings& settings, const BossInfo& boss, std::string_view managerName,
                     std::string_view commands)
{
    const Configuration& configuration = settings.configuration;
    NewMessage message;
    if (!CreateMessageFile(configuration, message)) {
        ShowWarning(FormatText("Cannot open %s. Aborting", message.path.c_str()));
        return false;
    }
    std::string_view password = managerName == "AreaMgr" ? FieldText(boss.passwordAreamgr)
                                                         : FieldText(boss.passwordFilemgr);
    std::string text =
        KludgeLines(boss.pointAddress, boss.bossAddress, FmptLine::Always, ToptLine::Never);
    text += commands;
    text += '\r';
    if (!WriteMessage(message,
                      NewHeader(configuration, managerName, password, boss.pointAddress,
                                boss.bossAddress, kManagerAttribute),
                      text))
        return false;
    QueueComposedMail(settings, {std::to_string(message.number) + ".msg"}, boss, MailKind::Normal);
    return true;
}

void QueueComposedMail(const Settings& settings, const std::vector<std::string>& msgNames,
                       const BossInfo& destination, MailKind kind)
{
    if (IsPackNetmailRunning()) {
        (void)openPackNetmailThread();
        return;
    }
    for (const std::string& name : msgNames)
        QueueMessage(settings.configuration, name, destination, kind, AttachAction::Keep);
    WriteOutbound(settings);
}

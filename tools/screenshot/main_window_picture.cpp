// Renders the main window as it looks during a call, with sample mail, poll queue, status and
// log, and the dialogs, into PNG files in the directory named by the first argument.

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <unistd.h>

#include <QApplication>
#include <QPixmap>
#include <QSettings>
#include <QTreeView>

#include "core/configuration.h"
#include "core/fixed_text.h"
#include "core/log.h"
#include "core/transfer_status.h"
#include "dialog_pictures.h"
#include "netmail/mail_queue.h"
#include "platform/clock.h"
#include "platform/process_lock.h"
#include "poll/poll_queue.h"
#include "settings_pictures.h"
#include "shell/main_window.h"
#include "shell/qt_window_port.h"
#include "shell/queue_pages.h"

static MailQueueEntry Entry(const char* msgName, const char* fileName, MailKind kind,
                            AttachAction action, std::int32_t fileSize)
{
    MailQueueEntry entry{};
    entry.msgName = msgName;
    SetField(entry.fileName, fileName);
    entry.kind = kind;
    entry.attachAction = action;
    entry.fileSize = fileSize;
    return entry;
}

static MailQueuePacket Packet(NetAddress address, std::int32_t pktSize, const char* pktName)
{
    MailQueuePacket packet{};
    packet.bossAddress = address;
    SetField(packet.bossAddressString, FormatNetAddress(address));
    packet.pktSize = pktSize;
    packet.pktName = pktName;
    return packet;
}

// A stored message in netmail/, so that the mail queue shows its recipient and subject.
static void WriteSampleMessage(const char* name, const char* to, const char* subject,
                               const std::string& text)
{
    MessageHeader header{};
    SetField(header.fromUserName, "Jane Point");
    SetField(header.toUserName, to);
    SetField(header.subject, subject);
    SetField(header.dateTime, "16 Dec 26  21:50:13");
    const MessageHeaderBytes bytes = EncodeMessageHeader(header);
    std::ofstream file(std::string("netmail/") + name, std::ios::binary);
    file.write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    file << text;
}

static void ShowSampleQueues()
{
    std::filesystem::create_directories("netmail");
    Settings settings = SettingsSnapshot();
    settings.configuration.dirNetmail = "netmail/";
    ReplaceSettings(settings);
    WriteSampleMessage("12.MSG", "Sam Boss", "Re: the new point list",
                       "Thanks, it arrived.\r" + std::string(400, ' '));
    WriteSampleMessage("13.MSG", "Allfix", "NODELIST", "");
    WriteSampleMessage("14.MSG", "Sam Boss", "report.zip", "");
    WriteSampleMessage("15.MSG", "Ann Hub", "Crash: link down since Monday", "Please call.\r");
    {
        std::scoped_lock hold(ProcessLock());
        MailQueueList& queue = MailQueue();
        queue.Add(Packet({2, 280, 1, 0}, 1432, "temp/01180001.pkt"))->entries = {
            Entry("12.MSG", "", MailKind::Normal, AttachAction::Keep, 0),
            Entry("13.MSG", "NODELIST", MailKind::FileRequest, AttachAction::Keep, 0),
            Entry("14.MSG", "/home/point/out/report.zip", MailKind::FileAttach,
                  AttachAction::Delete, 20480),
        };
        MailQueuePacket* held = queue.Add(Packet({2, 2410, 300, 0}, 594, "temp/096A012C.pkt"));
        held->entries = {Entry("15.MSG", "", MailKind::Crash, AttachAction::Keep, 0)};
        held->held = true;
    }
    Windows().Send(Window::MailQueuePage, WMP_MAILQUEUE_CHANGED);
    AddToPollQueue("2:280/1.0");
    AddToPollQueue("2:2410/300.0");
    {
        std::scoped_lock hold(ProcessLock());
        PollQueueEntry* calling = PollQueue().First();
        calling->state = PollState::Calling;
        calling->tries = 2;
    }
    Windows().Send(Window::PollQueuePage, WMP_POLLQUEUE_CHANGED);
}

static void ShowSampleTransfer()
{
    UpdateTransferStatus([](TransferStatus& status) {
        SetField(status.currentFile, "/home/point/out/report.zip");
        status.currentSize = 204800;
        status.bytesDone = 61440; // resumed: this much came in an earlier call
        status.startOffset = 61440;
        status.currentFileTime = 832623244;
        SetField(status.statusText, "Sending files to 2:280/1.0");
    });
    Windows().Send(Window::StatusPage, WMP_STATUS_NEWFILE);
    Windows().Send(Window::StatusPage, WMP_STATUS_TEXT);
    // Samples a quarter of a second apart give the page a rate to show.
    for (std::uint32_t done : {62280u, 63120u, 63960u}) {
        UpdateTransferStatus([done](TransferStatus& status) { status.bytesDone = done; });
        Windows().Send(Window::StatusPage, WMP_STATUS_PROGRESS);
        SleepMilliseconds(250);
    }
}

static void WriteSampleLog()
{
    WriteLog("Searching for outgoing mail");
    WriteLog("Calling 2:280/1.0 (My Boss), 1st try");
    WriteLog("Dialing 555-1234");
    WriteLog("CONNECT 33600/ARQ/V34/LAPM/V42BIS");
    WriteLog("EMSI handshake with 2:280/1.0 complete");
    WriteLog("Mail for 2:2410/300.0 is held, not sent");
    WriteLog("Sending temp/01180001.pkt (1432 bytes)");
    WriteLog("Sent 01180001.pkt, 1432 bytes, 3104 cps");
    WriteLog("Unable to open temp/01180001.fil");
    WriteLog("Sending /home/point/out/report.zip from 61440");
}

int main(int argc, char* argv[])
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s directory\n", argv[0]);
        return 2;
    }
    std::filesystem::path pictures = std::filesystem::absolute(argv[1]);
    // The program's files go to a directory of their own, removed afterwards.
    char directory[] = "/tmp/tw-screenshot-XXXXXX";
    if (::mkdtemp(directory) == nullptr || ::chdir(directory) != 0)
        return 1;

    QApplication application(argc, argv);
    // Windows placed and sized afresh, whatever the user's own were.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope,
                       QString::fromLatin1(directory));
    QtWindowPort port;
    SetWindowPort(&port);
    int result = 0;
    {
        MainWindow window(port, {});
        window.resize(1100, 680);
        window.show();
        ShowSampleQueues();
        ShowSampleTransfer();
        WriteSampleLog();
        QApplication::processEvents();
        auto save = [&](QWidget& widget, const char* name) {
            if (!widget.grab().save(QString::fromStdString((pictures / name).string()), "PNG"))
                result = 1;
        };
        save(window, "main-window.png");
        MailQueuePage& mailQueue = window.MailQueueView();
        mailQueue.View().setCurrentIndex(mailQueue.View().model()->index(1, 0));
        save(mailQueue, "mail-queue.png");
        save(window.PollQueueView(), "poll-queue.png");
    }
    if (!RenderDialogPictures(pictures.string()))
        result = 1;
    if (!RenderSettingsPictures(pictures.string()))
        result = 1;
    SetWindowPort(nullptr);
    std::error_code ignored;
    std::filesystem::remove_all(directory, ignored);
    return result;
}

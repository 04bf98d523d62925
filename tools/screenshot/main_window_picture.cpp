// Renders the main window as it looks during a call, with sample mail, poll queue, status and
// log, and the dialogs, into PNG files in the directory named by the first argument.

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <unistd.h>

#include <QApplication>
#include <QPixmap>
#include <QSettings>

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

static void ShowSampleQueues()
{
    {
        std::scoped_lock hold(ProcessLock());
        MailQueueList& queue = MailQueue();
        queue.Add(Packet({2, 280, 1, 0}, 1432, "temp/01180001.pkt"))->entries = {
            Entry("12.msg", "", MailKind::Normal, AttachAction::Keep, 0),
            Entry("13.msg", "NODELIST", MailKind::FileRequest, AttachAction::Keep, 0),
            Entry("14.msg", "/home/point/out/report.zip", MailKind::FileAttach,
                  AttachAction::Delete, 20480),
        };
        queue.Add(Packet({2, 2410, 300, 0}, 594, "temp/096A012C.pkt"))->entries = {
            Entry("15.msg", "", MailKind::Crash, AttachAction::Keep, 0),
        };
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
        status.currentSize = 20480;
        status.bytesDone = 0;
        status.currentFileTime = 832623244;
        SetField(status.statusText, "Sending files to 2:280/1.0");
    });
    Windows().Send(Window::StatusPage, WMP_STATUS_NEWFILE);
    Windows().Send(Window::StatusPage, WMP_STATUS_TEXT);
    // Two samples a quarter of a second apart give the page a rate to show.
    for (std::uint32_t done : {2048u, 4096u}) {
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
    WriteLog("Sending temp/01180001.pkt (1432 bytes)");
    WriteLog("Sending /home/point/out/report.zip (20480 bytes)");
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
        window.resize(960, 600);
        window.show();
        ShowSampleQueues();
        ShowSampleTransfer();
        WriteSampleLog();
        QApplication::processEvents();
        if (!window.grab().save(QString::fromStdString((pictures / "main-window.png").string()),
                                "PNG"))
            result = 1;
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

#include "dialog_pictures.h"

#include <filesystem>
#include <functional>

#include <QApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>

#include "core/configuration.h"
#include "core/fixed_text.h"
#include "netmail/mail_queue.h"
#include "nodelist/compiler/nodelist_compiler.h"
#include "nodelist/nodelist_files.h"
#include "platform/process_lock.h"
#include "poll/poll_queue.h"
#include "ui/netmail/file_order_dialog.h"
#include "ui/nodelist/browse_dialog.h"
#include "ui/nodelist/nodelist_entry_dialog.h"
#include "ui/poll/poll_queue_dialog.h"
#include "ui/session/emsi_info_window.h"

namespace {

void SetBoss(BossInfo& boss, const char* name, const NetAddress& address)
{
    SetField(boss.bossName, name);
    boss.bossAddress = address;
    SetField(boss.bossAddressString, FormatNetAddress(address));
}

// Settings with two bosses and the test nodelist, compiled into ./nodelist.
bool PrepareSettings()
{
    std::filesystem::create_directories("nodelist");
    std::filesystem::create_directories("netmail");
    std::vector<std::string> warnings;
    CompiledNodelist compiled;
    std::string fixtures = TW_FIXTURE_DIR;
    if (CompileNodelistFiles({fixtures + "/fixture.nodelist", fixtures + "/fixture.pointlist"},
                             "nodelist", warnings, compiled) != CompileResult::Ok)
        return false;
    Settings settings{};
    NodelistPaths paths = FindNodelistFiles("nodelist/");
    settings.configuration.sysopIndexPath = paths.sysopIndexPath;
    settings.configuration.nodeIndexPath = paths.nodeIndexPath;
    settings.configuration.nodeDataPath = paths.nodeDataPath;
    settings.configuration.nodeFlagsPath = paths.nodeFlagsPath;
    settings.configuration.dirNetmail = "netmail/";
    SetBoss(settings.bossTable[0], "Bay Hub", {1, 100, 10, 0});
    SetBoss(settings.bossTable[1], "Old Boss", {1, 100, 99, 0});
    ReplaceSettings(settings);
    return true;
}

// Mail waiting for two systems; the poll queue calls one of them and a point of the hub.
void ShowSampleQueues()
{
    std::scoped_lock hold(ProcessLock());
    MailQueue().DeleteAll();
    PollQueue().DeleteAll();
    for (NetAddress address : {NetAddress{1, 100, 10, 0}, NetAddress{2, 280, 1, 0}}) {
        MailQueuePacket packet{};
        packet.bossAddress = address;
        SetField(packet.bossAddressString, FormatNetAddress(address));
        MailQueue().Add(packet);
    }
    AddToPollQueue("1:100/10.0");
    AddToPollQueue("1:100/15.1");
}

RemoteDescription SampleRemote()
{
    RemoteDescription remote;
    remote.addresses = {"1:100/10.0"};
    remote.password = "SECRET";
    remote.linkCodes = "8N1,RH1";
    remote.compatibilityCodes = "ZMO,XMA";
    remote.mailerName = "HubMailer";
    remote.mailerVersion = "2.1";
    remote.mailerSerial = "1234";
    remote.system = "Bay Hub";
    remote.location = "Oakland CA";
    remote.sysop = "Hugo Hub";
    remote.baud = "33600";
    remote.flags = "XA,CM";
    return remote;
}

bool Save(QWidget* window, const std::string& directory, const char* name)
{
    QApplication::processEvents();
    return window->grab().save(QString::fromStdString(directory + "/" + name), "PNG");
}

// Runs step on the next modal dialog once it shows.
void OnModal(std::function<void(QDialog*)> step)
{
    auto* timer = new QTimer;
    QObject::connect(timer, &QTimer::timeout, [timer, step] {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (dialog == nullptr || !dialog->isVisible())
            return;
        timer->stop();
        timer->deleteLater();
        step(dialog);
    });
    timer->start(10);
}

} // namespace

bool RenderDialogPictures(const std::string& directory)
{
    if (!PrepareSettings())
        return false;
    bool saved = true;
    {
        NodelistChoice choice{};
        BrowseDialog browse(nullptr, choice);
        browse.show();
        QApplication::processEvents();
        browse.findChild<QLineEdit*>("lastName")->setText("Example");
        browse.findChild<QPushButton*>("name")->click();
        browse.findChild<QListWidget*>("results")->setCurrentRow(1);
        saved = Save(&browse, directory, "browse-dialog.png") && saved;
    }
    OnModal([&](QDialog* entry) {
        saved = Save(entry, directory, "nodelist-entry.png") && saved;
        entry->accept();
    });
    ShowNodelistEntry(nullptr, "1:100/10");
    {
        OnModal([](QDialog* browse) {
            browse->findChild<QLineEdit*>("lastName")->setText("Pat Point");
            browse->findChild<QLineEdit*>("address")->setText("1:100/15.1");
            browse->accept();
        });
        FileOrderDialog request(nullptr, FileOrderKind::Request);
        request.show();
        while (request.findChild<QLineEdit*>("address")->text().isEmpty())
            QApplication::processEvents(QEventLoop::WaitForMoreEvents);
        request.findChild<QPlainTextEdit*>("files")->setPlainText("FILES\nNODELIST.Z\nPOINTS");
        saved = Save(&request, directory, "request-dialog.png") && saved;
    }
    {
        ShowSampleQueues();
        PollQueueDialog poll(nullptr);
        poll.show();
        poll.findChild<QListWidget*>("mailOnHold")->setCurrentRow(0);
        saved = Save(&poll, directory, "poll-queue-dialog.png") && saved;
    }
    {
        EmsiInfoWindow emsi(nullptr, SampleRemote());
        emsi.show();
        saved = Save(&emsi, directory, "emsi-info.png") && saved;
    }
    return saved;
}

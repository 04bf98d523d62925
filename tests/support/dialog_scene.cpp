#include "dialog_scene.h"

#include <filesystem>
#include <mutex>

#include <QDialog>

#include "core/fixed_text.h"
#include "netmail/mail_queue.h"
#include "nodelist/compiler/nodelist_compiler.h"
#include "nodelist/nodelist_files.h"
#include "platform/directory_search.h"
#include "platform/process_lock.h"
#include "poll/poll_queue.h"
#include "test_settings.h"

namespace {

void EmptyQueues()
{
    std::scoped_lock hold(ProcessLock());
    MailQueue().DeleteAll();
    PollQueue().DeleteAll();
}

std::string FixturePath(const char* name)
{
    const char* source = std::getenv("TW_SOURCE_DIR");
    return std::string(source ? source : ".") + "/tests/nodelist/data/" + name;
}

} // namespace

DialogScene::DialogScene()
{
    for (const char* dir : {"netmail", "temp", "nodelist"})
        std::filesystem::create_directory(scratch_.File(dir));
    std::string segment = scratch_.File("segment");
    WriteWholeFile(segment, "Zone,2,Europe,Somewhere_Europe,Eve_Europe,32-3-4480880,33600,V34\r\n"
                            "Host,280,Dutch_Net,Amsterdam,Dirk_Host,31-20-5550280,9600\r\n"
                            ",5,Five_BBS,Utrecht,Rob_Five,31-30-5550285,33600,CM,"
                            "IBN:five.example.nl\r\n");
    std::vector<std::string> warnings;
    CompiledNodelist compiled;
    if (CompileNodelistFiles(
            {FixturePath("fixture.nodelist"), FixturePath("fixture.pointlist"), segment},
            scratch_.File("nodelist"), warnings, compiled) != CompileResult::Ok)
        qFatal("the fixture nodelist does not compile");

    Configuration& configuration = settings.configuration;
    configuration.dirNetmail = NetmailDir();
    configuration.dirTemp = TempDir();
    configuration.dirNodelist = scratch_.File("nodelist/");
    SetField(configuration.nodeUser, "Paul Point");
    NodelistPaths paths = FindNodelistFiles(scratch_.File("nodelist/"));
    configuration.sysopIndexPath = paths.sysopIndexPath;
    configuration.nodeIndexPath = paths.nodeIndexPath;
    configuration.nodeDataPath = paths.nodeDataPath;
    configuration.nodeFlagsPath = paths.nodeFlagsPath;
    SetBoss(settings.bossTable[0], "Dutch Boss", {2, 280, 1, 0}, {2, 280, 1, 5});
    SetBoss(settings.bossTable[1], "Lost Boss", {2, 281, 3, 0}, {2, 281, 3, 9});
    Publish();
    EmptyQueues();
    SetWindowPort(&port);
}

DialogScene::~DialogScene()
{
    SetWindowPort(nullptr);
    EmptyQueues();
    ReplaceSettings(Settings{});
}

QStringList DialogScene::BoxTexts() const
{
    QStringList texts;
    for (const RecordingWindowPort::Box& box : port.Boxes())
        texts.append(QString::fromStdString(box.text));
    return texts;
}

QStringList DialogScene::MessageNames() const
{
    QStringList names;
    for (const std::string& name : FindPlainFiles(NetmailDir(), "*.MSG"))
        names.append(QString::fromStdString(name));
    names.sort();
    return names;
}

QStringList PollQueueAddresses()
{
    QStringList addresses;
    std::scoped_lock hold(ProcessLock());
    PollQueueList& queue = PollQueue();
    for (PollQueueEntry* entry = queue.First(); entry != nullptr; entry = queue.Next(entry))
        addresses.append(QString::fromStdString(std::string(FieldText(entry->address))));
    return addresses;
}

ModalScript::ModalScript()
{
    QObject::connect(&timer_, &QTimer::timeout, [this] {
        QWidget* modal = QApplication::activeModalWidget();
        if (modal == nullptr || !modal->isVisible())
            return;
        if (sinceProgress_.hasExpired(5000)) {
            qWarning("ModalScript: rejecting \"%s\"", qPrintable(modal->windowTitle()));
            if (auto* dialog = qobject_cast<QDialog*>(modal))
                dialog->reject();
            return;
        }
        if (Done())
            return;
        for (const QPointer<QWidget>& done : handled_) {
            if (done == modal)
                return;
        }
        if (!steps_[next_](modal))
            return;
        handled_.append(QPointer<QWidget>(modal));
        ++next_;
        sinceProgress_.restart();
    });
    sinceProgress_.start();
    timer_.start(5);
}

void ClickLater(QAbstractButton* button) { QTimer::singleShot(0, button, &QAbstractButton::click); }

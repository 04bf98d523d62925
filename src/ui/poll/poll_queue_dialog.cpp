#include "ui/poll/poll_queue_dialog.h"

#include <memory>
#include <mutex>

#include <QListWidget>

#include "core/configuration.h"
#include "core/fixed_text.h"
#include "core/log.h"
#include "netmail/mail_queue.h"
#include "platform/process_lock.h"
#include "platform/window_port.h"
#include "poll/poll_queue.h"
#include "ui/kit/dialog_controls.h"
#include "ui/kit/dialog_units.h"
#include "ui/kit/window_memory.h"
#include "ui/nodelist/browse_dialog.h"

static constexpr int kMaxAddressText = 99;

PollQueueDialog::PollQueueDialog(QWidget* owner)
    : QDialog(owner)
    , mailList_(new QListWidget(this))
    , pollList_(new QListWidget(this))
{
    setWindowTitle(QStringLiteral("Osgrave Tidewell/2 - Change poll queue"));
    UseTitleBarOnly(this);
    mailList_->setObjectName(QStringLiteral("mailOnHold"));
    pollList_->setObjectName(QStringLiteral("nodesToPoll"));
    QPushButton* add = MakeButton("> Add", "add", this);
    QPushButton* addAll = MakeButton("> Add all", "addAll", this);
    QPushButton* remove = MakeButton("Remove <", "remove", this);
    QPushButton* removeAll = MakeButton("Remove all <", "removeAll", this);
    QPushButton* bossesWithMail = MakeButton("Add all bosses with mail", "bossesWithMail", this);
    QPushButton* allBosses = MakeButton("Add all bosses", "allBosses", this);
    QPushButton* somebody = MakeButton("Add somebody", "somebody", this);
    QPushButton* ok = MakeButton("OK", "ok", this);
    ok->setDefault(true);
    LayOutDialog(this, {296, 136},
                 {
                     // The three columns one after the other: Tab takes them so.
                     {MakeLabel("Nodes with mail on hold", this), 6, 124, 103, 8},
                     {mailList_, 6, 43, 103, 81},
                     {add, 116, 110, 65, 14},
                     {addAll, 116, 90, 65, 14},
                     {remove, 116, 70, 65, 14},
                     {removeAll, 116, 50, 65, 14},
                     {MakeLabel("Nodes to poll", this), 186, 124, 103, 8},
                     {pollList_, 186, 43, 103, 81},
                     {bossesWithMail, 6, 23, 133, 14},
                     {allBosses, 157, 23, 133, 14},
                     {somebody, 6, 4, 133, 14},
                     {ok, 157, 4, 133, 14},
                 });
    connect(add, &QPushButton::clicked, this, &PollQueueDialog::AddSelected);
    connect(addAll, &QPushButton::clicked, this, &PollQueueDialog::AddAllWithMail);
    connect(remove, &QPushButton::clicked, this, &PollQueueDialog::RemoveSelected);
    connect(removeAll, &QPushButton::clicked, pollList_, &QListWidget::clear);
    connect(bossesWithMail, &QPushButton::clicked, this, &PollQueueDialog::AddBossesWithMail);
    connect(allBosses, &QPushButton::clicked, this, &PollQueueDialog::AddAllBosses);
    connect(somebody, &QPushButton::clicked, this, &PollQueueDialog::AddSomebody);
    connect(ok, &QPushButton::clicked, this, &PollQueueDialog::accept);

    // Copied under the lock, shown after; each goes to the top, so both lists run backwards.
    std::vector<std::string> withMail;
    std::vector<std::string> toPoll;
    {
        std::scoped_lock hold(ProcessLock());
        for (const MailQueuePacket& packet : MailQueue())
            withMail.push_back(FormatNetAddress(packet.bossAddress));
        for (const PollQueueEntry& entry : PollQueue())
            toPoll.emplace_back(FieldText(entry.address));
    }
    for (const std::string& address : withMail)
        mailList_->insertItem(0, FromLatin1(address));
    for (const std::string& address : toPoll)
        pollList_->insertItem(0, FromLatin1(address));
}

void PollQueueDialog::AddToPollList(const QString& text)
{
    if (!pollList_->findItems(text, Qt::MatchExactly | Qt::MatchCaseSensitive).isEmpty())
        return;
    pollList_->insertItem(0, text);
}

static QListWidgetItem* SelectedItem(const QListWidget& list)
{
    QListWidgetItem* item = list.currentItem();
    return item != nullptr && item->isSelected() ? item : nullptr;
}

void PollQueueDialog::AddSelected()
{
    if (QListWidgetItem* item = SelectedItem(*mailList_))
        AddToPollList(item->text());
}

void PollQueueDialog::AddAllWithMail()
{
    for (int row = 0; row < mailList_->count(); ++row)
        AddToPollList(mailList_->item(row)->text());
}

void PollQueueDialog::RemoveSelected() { delete SelectedItem(*pollList_); }

void PollQueueDialog::AddBossesWithMail()
{
    // The dialog matches by the address text, the menu command by the four numbers.
    const std::vector<std::string> addresses =
        BossesWithMail([](const BossInfo& boss, const MailQueuePacket& packet) {
            return SameText(FieldText(boss.bossAddressString), FieldText(packet.bossAddressString));
        });
    for (const std::string& address : addresses)
        AddToPollList(FromLatin1(address));
}

void PollQueueDialog::AddAllBosses()
{
    for (const BossInfo& boss : SettingsSnapshot().bossTable) {
        if (boss.InUse())
            AddToPollList(FromLatin1(FieldText(boss.bossAddressString)));
    }
}

// Goes to the top even when the list holds it: OK queues it once all the same.
void PollQueueDialog::AddSomebody()
{
    NodelistChoice choice{};
    (void)RunBrowseDialog(this, choice);
    NetAddress address;
    if (!ParseNetAddress(FieldText(choice.address), address)) {
        ShowWarning("Invalid address");
        return;
    }
    pollList_->insertItem(0, FromLatin1(FormatNetAddress(address)));
}

void PollQueueDialog::accept()
{
    ClearPollQueue();
    bool added = false;
    while (pollList_->count() > 0) {
        std::unique_ptr<QListWidgetItem> top(pollList_->takeItem(0));
        AddToPollQueue(ToLatin1(top->text().left(kMaxAddressText)));
        added = true;
    }
    if (added)
        StartRequest() = true;
    QDialog::accept();
    Windows().Post(Window::PollQueuePage, WMP_POLLQUEUE_CHANGED);
}

void RunPollQueueDialog(QWidget* owner)
{
    PollQueueDialog dialog(owner);
    CentreOver(dialog, owner);
    dialog.exec();
}

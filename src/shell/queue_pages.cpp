#include "shell/queue_pages.h"

#include <mutex>
#include <optional>

#include <QAction>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QSortFilterProxyModel>
#include <QTableView>
#include <QTreeView>
#include <QVBoxLayout>

#include "core/configuration.h"
#include "core/log.h"
#include "netmail/deleted_messages.h"
#include "netmail/held_mail.h"
#include "netmail/mail_queue.h"
#include "netmail/netmail_scan.h"
#include "outbound/outbound_root.h"
#include "outbound/outbound_scan.h"
#include "platform/process_lock.h"
#include "poll/poll_queue.h"
#include "shell/mail_queue_model.h"
#include "shell/message_viewer.h"
#include "shell/poll_queue_model.h"
#include "shell/queue_rows.h"

static QString Latin1(const std::string& text)
{
    return QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
}

static QVBoxLayout* HeadedLayout(QWidget* page, const char* heading, QWidget* view)
{
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(4, 4, 4, 4);
    auto* label = new QLabel(QString::fromLatin1(heading), page);
    label->setBuddy(view);
    layout->addWidget(label);
    layout->addWidget(view, 1);
    return layout;
}

static bool AskYesNo(QWidget* owner, const QString& question)
{
    return QMessageBox::question(owner, QStringLiteral("Delete message"), question,
                                 QMessageBox::Yes | QMessageBox::No,
                                 QMessageBox::No) == QMessageBox::Yes;
}

MailQueuePage::MailQueuePage(QWidget* parent)
    : QWidget(parent)
    , model_(new MailQueueModel(this))
    , sorted_(new QSortFilterProxyModel(this))
    , view_(new QTreeView(this))
    , showMessage_(new QAction(QStringLiteral("&Show message"), this))
    , hold_(new QAction(QStringLiteral("&Hold destination"), this))
    , delete_(new QAction(QStringLiteral("&Delete message..."), this))
    , confirm_(AskYesNo)
    , rescan_([] { (void)openPackNetmailThread(); })
{
    sorted_->setSourceModel(model_);
    sorted_->setSortRole(MailQueueModel::kSortRole);
    view_->setModel(sorted_);
    view_->header()->setSortIndicator(-1, Qt::AscendingOrder); // queue order until the user sorts
    view_->setSortingEnabled(true);
    view_->setUniformRowHeights(true);
    view_->setAlternatingRowColors(true);
    view_->setContextMenuPolicy(Qt::CustomContextMenu);
    view_->header()->setStretchLastSection(true);
    HeadedLayout(this, "Mail &queue", view_);
    delete_->setShortcut(QKeySequence::Delete);
    delete_->setShortcutContext(Qt::WidgetShortcut);
    view_->addAction(delete_);

    connect(view_, &QWidget::customContextMenuRequested, this, &MailQueuePage::ShowMenu);
    connect(view_, &QTreeView::doubleClicked, this, [this] {
        if (CurrentItem() != nullptr && !CurrentItem()->msgName.empty())
            ShowMessage();
    });
    connect(showMessage_, &QAction::triggered, this, &MailQueuePage::ShowMessage);
    connect(hold_, &QAction::triggered, this, &MailQueuePage::ToggleHold);
    connect(delete_, &QAction::triggered, this, &MailQueuePage::DeleteMessage);
    connect(view_->selectionModel(), &QItemSelectionModel::currentChanged, this,
            &MailQueuePage::UpdateActions);
    UpdateActions();
}

void MailQueuePage::Rebuild()
{
    std::vector<MailQueuePacket> packets;
    {
        std::scoped_lock hold(ProcessLock());
        packets.assign(MailQueue().begin(), MailQueue().end());
    }
    const Settings settings = SettingsSnapshot();
    std::vector<MailQueueGroup> groups =
        MailQueueGroups(packets, std::string(settings.configuration.dirNetmail));
    if (std::optional<BsoRoot> root = OutboundRoot(settings)) {
        for (MailQueueGroup& group : OutboundGroups(ListOutbound(*root)))
            groups.push_back(std::move(group));
    }
    // The row the user stood on stays current, found again by its destination and file.
    struct Place {
        NetAddress address;
        bool outbound;
        std::string file;
    };
    std::optional<Place> place;
    if (const MailQueueGroup* group = CurrentGroup()) {
        const MailQueueItem* item = CurrentItem();
        place = Place{group->address, group->outbound, item ? item->file : std::string()};
    }
    model_->SetGroups(std::move(groups));
    view_->expandAll();
    if (place)
        view_->setCurrentIndex(
            sorted_->mapFromSource(model_->Find(place->address, place->outbound, place->file)));
    // Fitted to the first rows shown; after that the widths are the user's.
    if (!columnsFitted_ && model_->rowCount() > 0) {
        for (int column = 0; column < MailQueueModel::File; ++column)
            view_->resizeColumnToContents(column);
        columnsFitted_ = true;
    }
    UpdateActions();
}

const MailQueueGroup* MailQueuePage::CurrentGroup() const
{
    return model_->GroupAt(sorted_->mapToSource(view_->currentIndex()));
}

const MailQueueItem* MailQueuePage::CurrentItem() const
{
    return model_->ItemAt(sorted_->mapToSource(view_->currentIndex()));
}

void MailQueuePage::UpdateActions()
{
    const MailQueueGroup* group = CurrentGroup();
    const MailQueueItem* item = CurrentItem();
    const bool message = item != nullptr && !item->msgName.empty();
    showMessage_->setEnabled(message);
    delete_->setEnabled(message);
    hold_->setEnabled(group != nullptr && !group->outbound);
    hold_->setText(group != nullptr && group->held ? QStringLiteral("&Release destination")
                                                   : QStringLiteral("&Hold destination"));
}

void MailQueuePage::ShowMenu(const QPoint& position)
{
    UpdateActions();
    QMenu menu(this);
    menu.addAction(showMessage_);
    menu.addSeparator();
    menu.addAction(hold_);
    menu.addAction(delete_);
    menu.exec(view_->viewport()->mapToGlobal(position));
}

void MailQueuePage::ShowMessage()
{
    const MailQueueItem* item = CurrentItem();
    if (item == nullptr || item->msgName.empty())
        return;
    const std::string path =
        std::string(SettingsSnapshot().configuration.dirNetmail) + item->msgName;
    StoredMessage message;
    if (LoadStoredMessage(path, message) != LoadResult::Ok) {
        QMessageBox::warning(this, QStringLiteral("Show message"),
                             QStringLiteral("%1 cannot be read.").arg(Latin1(path)));
        return;
    }
    auto* viewer = new MessageViewer(item->msgName, message, this);
    viewer->setAttribute(Qt::WA_DeleteOnClose);
    viewer->show();
}

void MailQueuePage::ToggleHold()
{
    const MailQueueGroup* group = CurrentGroup();
    if (group == nullptr || group->outbound)
        return;
    const NetAddress address = group->address;
    const bool held = !group->held;
    if (!SetDestinationHeld(address, held))
        return;
    WriteLog("Mail for %s %s", FormatNetAddress(address).c_str(), held ? "held" : "released");
    Rebuild();
}

void MailQueuePage::DeleteMessage()
{
    const MailQueueItem* item = CurrentItem();
    if (item == nullptr || item->msgName.empty())
        return;
    const std::string msgName = item->msgName;
    const std::string dirNetmail(SettingsSnapshot().configuration.dirNetmail);
    QString question =
        QStringLiteral("Delete message %1 to %2, \"%3\"?\n\nIt is moved to %4%5, where you can "
                       "take it back.")
            .arg(Latin1(msgName), Latin1(item->recipient), Latin1(item->subject),
                 Latin1(dirNetmail), QString::fromLatin1(kDeletedFolder));
    if (!confirm_(this, question))
        return;
    if (MoveMessageToDeleted(dirNetmail, msgName) && rescan_)
        rescan_();
}

PollQueuePage::PollQueuePage(QWidget* parent)
    : QWidget(parent)
    , model_(new PollQueueModel(this))
    , view_(new QTableView(this))
{
    auto* sorted = new QSortFilterProxyModel(this);
    sorted->setSourceModel(model_);
    sorted->setSortRole(PollQueueModel::kSortRole);
    view_->setModel(sorted);
    view_->horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);
    view_->setSortingEnabled(true);
    view_->setSelectionBehavior(QAbstractItemView::SelectRows);
    view_->verticalHeader()->hide();
    view_->verticalHeader()->setDefaultSectionSize(view_->fontMetrics().height() + 4);
    view_->horizontalHeader()->setStretchLastSection(true);
    view_->setShowGrid(false);
    view_->setContextMenuPolicy(Qt::CustomContextMenu);
    HeadedLayout(this, "&Poll queue", view_);
    connect(view_, &QWidget::customContextMenuRequested, this, &PollQueuePage::ShowMenu);
}

static bool IsPollQueueCommand(CommandId id)
{
    switch (id) {
    case CommandId::ChangePollQueue:
    case CommandId::ClearPollQueue:
    case CommandId::ContinuePolling:
    case CommandId::StopPolling:
    case CommandId::AbortPolling: return true;
    default: return false;
    }
}

void PollQueuePage::ShowMenu(const QPoint& position)
{
    QMenu menu(this);
    bool separate = false;
    for (const MenuCommand& command : MenuCommands()) {
        if (!IsPollQueueCommand(command.id))
            continue;
        if (separate)
            menu.addSeparator();
        const CommandId id = command.id;
        menu.addAction(MenuText(command.text), this, [this, id] {
            if (dispatch_)
                dispatch_(id);
        });
        separate = command.separatorAfter;
    }
    menu.exec(view_->viewport()->mapToGlobal(position));
}

void PollQueuePage::Rebuild()
{
    std::vector<PollQueueRow> rows;
    {
        std::scoped_lock hold(ProcessLock());
        rows = PollQueueRows(PollQueue());
    }
    model_->SetRows(std::move(rows));
    view_->resizeColumnsToContents();
}

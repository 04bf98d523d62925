#pragma once

#include <functional>

#include <QWidget>

#include "shell/main_commands.h"

class MailQueueModel;
class PollQueueModel;
class QAction;
class QSortFilterProxyModel;
class QTableView;
class QTreeView;
struct MailQueueGroup;
struct MailQueueItem;

// The mail queue as one sortable tree, grouped by destination. Its menu and a double click show a
// stored message; the menu also holds or releases a destination and deletes a message (moved to
// deleted/ in the netmail directory after the user confirmed it).
class MailQueuePage : public QWidget {
    Q_OBJECT
public:
    // Asks the user; true to go on.
    using Confirm = std::function<bool(QWidget* owner, const QString& question)>;

    explicit MailQueuePage(QWidget* parent = nullptr);
    // WMP_MAILQUEUE_CHANGED: rebuilds the tree from the mail queue and the tosser's outbound.
    void Rebuild();
    void SetConfirm(Confirm confirm) { confirm_ = std::move(confirm); }
    // What runs once a message was deleted: a new scan of the netmail directory.
    void SetRescan(std::function<void()> rescan) { rescan_ = std::move(rescan); }

    [[nodiscard]] MailQueueModel& Model() const { return *model_; }
    [[nodiscard]] QTreeView& View() const { return *view_; }
    [[nodiscard]] QAction& ShowMessageAction() const { return *showMessage_; }
    [[nodiscard]] QAction& HoldAction() const { return *hold_; }
    [[nodiscard]] QAction& DeleteAction() const { return *delete_; }

private:
    [[nodiscard]] const MailQueueGroup* CurrentGroup() const;
    [[nodiscard]] const MailQueueItem* CurrentItem() const;
    void UpdateActions();
    void ShowMenu(const QPoint& position);
    void ShowMessage();
    void ToggleHold();
    void DeleteMessage();

    MailQueueModel* model_;
    QSortFilterProxyModel* sorted_;
    QTreeView* view_;
    QAction* showMessage_;
    QAction* hold_;
    QAction* delete_;
    Confirm confirm_;
    std::function<void()> rescan_;
    bool columnsFitted_ = false;
};

// The systems waiting to be called: address, state and tries. Its menu holds the Mailer menu's
// commands for the poll queue (change, clear, continue, stop, abort).
class PollQueuePage : public QWidget {
    Q_OBJECT
public:
    explicit PollQueuePage(QWidget* parent = nullptr);
    // WMP_POLLQUEUE_CHANGED: rebuilds the table from the poll queue.
    void Rebuild();
    // What runs a command chosen in the menu: the main window's.
    void SetDispatch(std::function<void(CommandId)> dispatch) { dispatch_ = std::move(dispatch); }

    [[nodiscard]] PollQueueModel& Model() const { return *model_; }
    [[nodiscard]] QTableView& View() const { return *view_; }

private:
    void ShowMenu(const QPoint& position);

    PollQueueModel* model_;
    QTableView* view_;
    std::function<void(CommandId)> dispatch_;
};

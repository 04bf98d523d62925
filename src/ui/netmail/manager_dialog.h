#pragma once

#include <QDialog>

class QListWidget;
class QPlainTextEdit;

enum class Manager { AreaMgr, FileMgr };

// "Osgrave Tidewell/2 - AreaMgr request" and "... - FileMgr request": the commands for the chosen
// boss's manager, sent as one stored message with the manager's password.
class ManagerDialog : public QDialog {
    Q_OBJECT
public:
    ManagerDialog(QWidget* owner, Manager manager);

    void accept() override;

private:
    Manager manager_;
    QListWidget* bosses_;
    QPlainTextEdit* commands_;
};

// "Send AreaMgr request" and "Send FileMgr request": the dialog, modal, centred over owner.
void RunManagerDialog(QWidget* owner, Manager manager);

#include "ui/netmail/manager_dialog.h"

#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>

#include "core/configuration.h"
#include "core/fixed_text.h"
#include "core/format_text.h"
#include "core/log.h"
#include "netmail/message_writer.h"
#include "ui/kit/dialog_controls.h"
#include "ui/kit/dialog_units.h"
#include "ui/kit/multi_line_text.h"
#include "ui/kit/window_memory.h"

static constexpr int kMaxBossLine = 99;

ManagerDialog::ManagerDialog(QWidget* owner, Manager manager)
    : QDialog(owner)
    , manager_(manager)
    , bosses_(new QListWidget(this))
    , commands_(new QPlainTextEdit(this))
{
    bool areaMgr = manager == Manager::AreaMgr;
    setWindowTitle(areaMgr ? QStringLiteral("Osgrave Tidewell/2 - AreaMgr request")
                           : QStringLiteral("Osgrave Tidewell/2 - FileMgr request"));
    UseTitleBarOnly(this);
    bosses_->setObjectName(QStringLiteral("bosses"));
    commands_->setObjectName(QStringLiteral("commands"));
    commands_->setLineWrapMode(QPlainTextEdit::NoWrap);
    commands_->setTabChangesFocus(true);
    QFont courier(QStringLiteral("Courier"), 10);
    courier.setStyleHint(QFont::Monospace);
    commands_->setFont(courier);
    QPushButton* ok = MakeButton("Ok", "ok", this);
    ok->setDefault(true);
    QPushButton* cancel = MakeButton("Cancel", "cancel", this);
    connect(ok, &QPushButton::clicked, this, &ManagerDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &ManagerDialog::reject);
    LayOutDialog(this, {204, 112},
                 {
                     {MakeLabel("Send to:", this), 8, 101, 45, 8},
                     {bosses_, 60, 83, areaMgr ? 134 : 135, 24},
                     {MakeLabel("Commands:", this), 8, 69, 45, 8},
                     {commands_, 60, 27, 136, 50},
                     {ok, 60, 3, 40, 14},
                     {cancel, 152, 3, 40, 14},
                 });
    for (const BossInfo& boss : SettingsSnapshot().bossTable) {
        if (boss.InUse())
            bosses_->addItem(
                FromLatin1(FormatText("%s (%s)", boss.bossAddressString, boss.bossName))
                    .left(kMaxBossLine));
    }
    setFocus();
}

void ManagerDialog::accept()
{
    std::string commands;
    if (!ReadWholeListText(*commands_, "commands", commands))
        return;
    QListWidgetItem* selected = bosses_->currentItem();
    if (selected == nullptr || !selected->isSelected()) {
        ShowWarning("You haven't selected a boss yet");
        return;
    }
    std::string line = ToLatin1(selected->text());
    std::string address = line.substr(0, line.find(' '));
    Settings settings = SettingsSnapshot();
    for (const BossInfo& boss : settings.bossTable) {
        if (!SameText(FieldText(boss.bossAddressString), address))
            continue;
        (void)WriteManagerMsg(settings, boss, manager_ == Manager::AreaMgr ? "AreaMgr" : "FileMgr",
                              commands);
        break;
    }
    QDialog::accept();
}

void RunManagerDialog(QWidget* owner, Manager manager)
{
    ManagerDialog dialog(owner, manager);
    CentreOver(dialog, owner);
    dialog.exec();
}

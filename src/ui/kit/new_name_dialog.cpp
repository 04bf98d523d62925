#include "ui/kit/new_name_dialog.h"

#include <QDialog>
#include <QLineEdit>
#include <QPushButton>

#include "ui/kit/dialog_controls.h"
#include "ui/kit/dialog_units.h"
#include "ui/kit/window_memory.h"

static constexpr int kMaxNameText = 32;

bool AskNewName(QWidget* owner, std::string& name)
{
    QDialog dialog(owner);
    dialog.setWindowTitle(QStringLiteral("Osgrave Tidewell/2 - New name"));
    UseTitleBarOnly(&dialog);
    auto* field = new QLineEdit(&dialog);
    field->setObjectName(QStringLiteral("name"));
    field->setMaxLength(kMaxNameText);
    QPushButton* ok = MakeButton("OK", "ok", &dialog);
    ok->setDefault(true);
    QObject::connect(ok, &QPushButton::clicked, &dialog, &QDialog::accept);
    QPushButton* cancel = MakeButton("Cancel", "cancel", &dialog);
    QObject::connect(cancel, &QPushButton::clicked, &dialog, &QDialog::reject);
    LayOutDialog(&dialog, {212, 24},
                 {{MakeLabel("Name of the boss:", &dialog), 1, 14, 163, 8},
                  {field, 1, 1, 163, 8},
                  {ok, 166, 13, 45, 10},
                  {cancel, 166, 0, 45, 10}});
    field->setFocus();
    CentreOver(dialog, owner);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    name = ToLatin1(field->text());
    return true;
}

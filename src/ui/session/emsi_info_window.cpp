#include "ui/session/emsi_info_window.h"

#include <QLineEdit>
#include <QPushButton>

#include "ui/kit/dialog_controls.h"
#include "ui/kit/dialog_units.h"
#include "ui/kit/window_memory.h"

namespace {

constexpr int kMaxMailerText = 121;

struct Row {
    const char* label;
    const char* name;
    int y;
};

constexpr Row kRows[] = {
    {"Address", "address", 135},
    {"Password", "password", 123},
    {"Link Codes", "linkCodes", 111},
    {"Comp Codes", "compatibilityCodes", 99},
    {"Mailer", "mailer", 87},
    {"System name", "system", 75},
    {"City", "city", 63},
    {"Operator", "operator", 51},
    {"Baud", "baud", 39},
    {"Flags", "flags", 27},
};

QString MailerText(const RemoteDescription& remote)
{
    std::string text =
        remote.mailerName + ' ' + remote.mailerVersion + " (" + remote.mailerSerial + ')';
    return FromLatin1(text).left(kMaxMailerText);
}

} // namespace

EmsiInfoWindow::EmsiInfoWindow(QWidget* owner, const RemoteDescription& remote)
    : QDialog(owner)
{
    setWindowTitle(QStringLiteral("Osgrave Tidewell/2 - EMSI info"));
    UseTitleBarOnly(this);
    setAttribute(Qt::WA_DeleteOnClose);
    const QString texts[] = {
        FromLatin1(remote.addresses.empty() ? std::string() : remote.addresses.front()),
        FromLatin1(remote.password),
        FromLatin1(remote.linkCodes),
        FromLatin1(remote.compatibilityCodes),
        MailerText(remote),
        FromLatin1(remote.system),
        FromLatin1(remote.location),
        FromLatin1(remote.sysop),
        FromLatin1(remote.baud),
        FromLatin1(remote.flags),
    };
    DialogUnits units(font());
    constexpr int kClientHeight = 150;
    for (std::size_t i = 0; i < std::size(kRows); ++i) {
        const Row& row = kRows[i];
        MakeLabel(row.label, this)->setGeometry(units.Rect(5, row.y, 60, 9, kClientHeight));
        auto* field = new QLineEdit(texts[i], this);
        field->setObjectName(QString::fromLatin1(row.name));
        field->setReadOnly(true);
        field->setCursorPosition(0);
        field->setGeometry(units.Rect(66, row.y, 168, 9, kClientHeight));
    }
    findChild<QLineEdit*>(QStringLiteral("password"))->setEchoMode(QLineEdit::Password);
    QPushButton* close = MakeButton("Close", "close", this);
    close->setDefault(true);
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
    LayOutDialog(this, {241, kClientHeight}, {{close, 196, 6, 40, 14}});
}

void OpenEmsiInfoWindow(QWidget* owner, const RemoteDescription& remote)
{
    auto* window = new EmsiInfoWindow(owner, remote);
    CentreOver(*window, owner);
    window->show();
}

std::function<void(const RemoteDescription&)> EmsiInfoPoster(QWidget* owner)
{
    return [owner](const RemoteDescription& remote) {
        QMetaObject::invokeMethod(
            owner, [owner, remote] { OpenEmsiInfoWindow(owner, remote); }, Qt::QueuedConnection);
    };
}

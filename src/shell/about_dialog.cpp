#include "shell/about_dialog.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QVBoxLayout>

#include "core/program_version.h"
#include "shell/pictures.h"

AboutDialog::AboutDialog(QWidget* owner)
    : QDialog(owner)
{
    setWindowTitle(QStringLiteral("Osgrave Tidewell/2 - About"));
    auto* layout = new QVBoxLayout(this);
    auto* picture = new QLabel(this);
    picture->setPixmap(AboutPicture());
    picture->setAlignment(Qt::AlignCenter);
    layout->addWidget(picture);
    auto* version = new QLabel(
        QStringLiteral("Osgrave Tidewell/2 version ") + QLatin1String(kProgramVersion), this);
    version->setAlignment(Qt::AlignCenter);
    layout->addWidget(version);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    layout->addWidget(buttons);
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

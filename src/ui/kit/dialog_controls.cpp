#include "ui/kit/dialog_controls.h"

#include <QLabel>
#include <QPushButton>

QLabel* MakeLabel(const char* text, QWidget* parent)
{
    return new QLabel(QString::fromLatin1(text), parent);
}

// Buttons are no automatic default: only the one a table marks as default answers Enter.
QPushButton* MakeButton(const char* text, const char* objectName, QWidget* parent)
{
    QString caption = QString::fromLatin1(text);
    caption.replace(QLatin1Char('~'), QLatin1Char('&'));
    auto* button = new QPushButton(caption, parent);
    button->setObjectName(QString::fromLatin1(objectName));
    button->setAutoDefault(false);
    return button;
}

std::string ToLatin1(const QString& text) { return text.toLatin1().toStdString(); }

QString FromLatin1(std::string_view text)
{
    return QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
}

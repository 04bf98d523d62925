#include "ui/kit/page_fields.h"

#include "core/configuration.h"
#include "core/format_text.h"
#include "core/log.h"

QLineEdit* MakeEntry(const char* objectName, int maxLength, QWidget* parent)
{
    auto* entry = new QLineEdit(parent);
    entry->setObjectName(QString::fromLatin1(objectName));
    entry->setMaxLength(maxLength);
    return entry;
}

QLineEdit* MakePathEntry(const char* objectName, const std::string& setting, QWidget* parent)
{
    QLineEdit* entry = MakeEntry(objectName, static_cast<int>(kMaxSettingText), parent);
    entry->setText(QString::fromLocal8Bit(setting.data(), static_cast<qsizetype>(setting.size())));
    return entry;
}

QLineEdit* MakeNumberEntry(const char* objectName, unsigned value, int maxLength, QWidget* parent)
{
    QLineEdit* entry = MakeEntry(objectName, maxLength, parent);
    entry->setAlignment(Qt::AlignRight);
    entry->setText(QString::number(value));
    return entry;
}

QCheckBox* MakeCheckBox(const char* text, const char* objectName, bool checked, QWidget* parent)
{
    auto* box = new QCheckBox(QString::fromLatin1(text), parent);
    box->setObjectName(QString::fromLatin1(objectName));
    box->setChecked(checked);
    return box;
}

std::string PathText(const QString& text) { return text.toLocal8Bit().toStdString(); }

std::string PathText(const QLineEdit* entry) { return PathText(entry->text()); }

bool FitsSetting(const char* label, std::size_t length, std::size_t capacity)
{
    if (length <= capacity)
        return true;
    ShowWarning(FormatText("%s holds %zu characters, but only %zu fit. Nothing was stored; please "
                           "shorten it.",
                           label, length, capacity));
    return false;
}

bool PathFits(const QLineEdit* entry, const char* label)
{
    return FitsSetting(label, PathText(entry).size(), kMaxSettingText);
}

#pragma once

#include <QFont>

// The 10-point serif font of the status line and the log.
[[nodiscard]] inline QFont SerifFont()
{
    QFont font(QStringLiteral("Serif"), 10);
    font.setStyleHint(QFont::Serif);
    return font;
}

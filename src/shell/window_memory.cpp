#include "shell/window_memory.h"

#include <QGuiApplication>
#include <QScreen>
#include <QSettings>
#include <QWidget>

static const QString kProgram = QStringLiteral("tidewell");

static QString GeometryKey(const QString& key) { return key + QStringLiteral("/geometry"); }

bool CloseHidesWindow()
{
    return QSettings(kProgram, kProgram).value(QStringLiteral("closeToTray"), true).toBool();
}

void RememberGeometry(const QWidget& window, const QString& key)
{
    QSettings(kProgram, kProgram).setValue(GeometryKey(key), window.saveGeometry());
}

void RestoreGeometry(QWidget& window, const QString& key, QSize firstSize)
{
    const QByteArray stored = QSettings(kProgram, kProgram).value(GeometryKey(key)).toByteArray();
    if (!stored.isEmpty() && window.restoreGeometry(stored))
        return;
    // The frame and title bar come on top of the size; a tenth of the screen leaves room for them.
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        firstSize = firstSize.boundedTo(screen->availableSize() * 9 / 10);
    window.resize(firstSize);
}

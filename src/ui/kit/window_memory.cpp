#include "ui/kit/window_memory.h"

#include <algorithm>

#include <QGuiApplication>
#include <QScreen>
#include <QSettings>
#include <QSplitter>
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

bool RestoreGeometry(QWidget& window, const QString& key)
{
    const QByteArray stored = QSettings(kProgram, kProgram).value(GeometryKey(key)).toByteArray();
    return !stored.isEmpty() && window.restoreGeometry(stored);
}

static QString SplitterKey(const QSplitter& splitter, const QString& key)
{
    return key + QLatin1Char('/') + splitter.objectName();
}

void RememberSplitter(const QSplitter& splitter, const QString& key)
{
    QSettings(kProgram, kProgram).setValue(SplitterKey(splitter, key), splitter.saveState());
}

bool RestoreSplitter(QSplitter& splitter, const QString& key)
{
    const QByteArray stored =
        QSettings(kProgram, kProgram).value(SplitterKey(splitter, key)).toByteArray();
    return !stored.isEmpty() && splitter.restoreState(stored);
}

QSize FitToScreen(QSize size)
{
    // The frame and title bar come on top of the size; a tenth of the screen leaves room for them.
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        size = size.boundedTo(screen->availableSize() * 9 / 10);
    return size;
}

void CentreOver(QWidget& window, const QWidget* parent)
{
    const QWidget* over = parent != nullptr ? parent->window() : nullptr;
    const QScreen* screen = over != nullptr ? over->screen() : QGuiApplication::primaryScreen();
    if (screen == nullptr)
        return;
    const QRect available = screen->availableGeometry();
    QRect placed(QPoint(), window.frameGeometry().size().expandedTo(window.size()));
    placed.moveCenter(over != nullptr ? over->frameGeometry().center() : available.center());
    const int x = std::clamp(placed.left(), available.left(),
                             std::max(available.left(), available.right() + 1 - placed.width()));
    const int y = std::clamp(placed.top(), available.top(),
                             std::max(available.top(), available.bottom() + 1 - placed.height()));
    window.move(x, y);
}

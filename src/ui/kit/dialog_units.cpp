#include "ui/kit/dialog_units.h"

#include <algorithm>

#include <QCursor>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

DialogUnits::DialogUnits(const QFont& font)
{
    QFontMetrics metrics(font);
    characterWidth_ = metrics.averageCharWidth();
    characterHeight_ = metrics.height();
}

int DialogUnits::Horizontal(int units) const { return units * characterWidth_ / 4; }

int DialogUnits::Vertical(int units) const { return units * characterHeight_ / 8; }

QRect DialogUnits::Rect(int x, int y, int width, int height, int clientHeight) const
{
    // Both edges are converted, so neighbouring controls meet as they do in units.
    int left = Horizontal(x);
    int right = Horizontal(x + width);
    int top = Vertical(clientHeight - y - height);
    int bottom = Vertical(clientHeight - y);
    return {left, top, right - left, bottom - top};
}

void LayOutDialog(QWidget* dialog, QSize clientUnits, std::initializer_list<DialogControl> controls)
{
    DialogUnits units(dialog->font());
    for (const DialogControl& control : controls)
        control.widget->setGeometry(
            units.Rect(control.x, control.y, control.width, control.height, clientUnits.height()));
    dialog->setFixedSize(units.Horizontal(clientUnits.width()),
                         units.Vertical(clientUnits.height()));
}

void UseTitleBarOnly(QWidget* dialog)
{
    dialog->setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
}

void PlaceAtPointer(QWidget* window)
{
    QPoint pointer = QCursor::pos();
    QScreen* screen = QGuiApplication::screenAt(pointer);
    if (screen == nullptr)
        screen = QGuiApplication::primaryScreen();
    if (screen == nullptr)
        return;
    QRect available = screen->availableGeometry();
    QSize size = window->frameGeometry().size().expandedTo(window->size());
    int x = std::clamp(pointer.x(), available.left(),
                       std::max(available.left(), available.right() + 1 - size.width()));
    int y = std::clamp(pointer.y(), available.top(),
                       std::max(available.top(), available.bottom() + 1 - size.height()));
    window->move(x, y);
}

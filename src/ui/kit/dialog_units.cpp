#include "ui/kit/dialog_units.h"

#include <QFontMetrics>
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
    QWidget* previous = nullptr;
    for (const DialogControl& control : controls) {
        if ((control.widget->focusPolicy() & Qt::TabFocus) == 0)
            continue;
        if (previous != nullptr)
            QWidget::setTabOrder(previous, control.widget);
        previous = control.widget;
    }
}

void UseTitleBarOnly(QWidget* dialog)
{
    dialog->setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
}

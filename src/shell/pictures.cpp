#include "shell/pictures.h"

#include <algorithm>
#include <cmath>

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

static const QColor kSand(222, 178, 84);
static const QColor kGlass(70, 70, 90);
static const QColor kWood(120, 72, 30);

// Each bulb is a triangle whose tip meets the other at the neck. The sand keeps the same area in
// total, so its level follows the square root of the share in each bulb.
QPixmap HourglassImage(int step)
{
    step = std::clamp(step, 0, kHourglassSteps - 1);
    const double below = step / 100.0;
    const double above = 1.0 - below;
    const double left = 6, right = 26, top = 3, neck = 16, bottom = 29;
    const double centre = (left + right) / 2;
    const double halfWidth = (right - left) / 2;
    const double bulbHeight = neck - top;

    QPixmap image(kHourglassSize, kHourglassSize);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(kSand);

    if (above > 0) {
        // Sand in the upper bulb sits on the neck: a triangle whose height shrinks with it.
        double height = bulbHeight * std::sqrt(above);
        double width = halfWidth * height / bulbHeight;
        QPolygonF sand(
            {{centre - width, neck - height}, {centre + width, neck - height}, {centre, neck}});
        painter.drawPolygon(sand);
    }
    if (below > 0) {
        // Sand in the lower bulb fills from the bottom: the bulb minus the empty tip at the neck.
        double emptyHeight = bulbHeight * std::sqrt(1.0 - below);
        double emptyWidth = halfWidth * emptyHeight / bulbHeight;
        QPolygonF sand({{left, bottom},
                        {right, bottom},
                        {centre + emptyWidth, neck + emptyHeight},
                        {centre - emptyWidth, neck + emptyHeight}});
        painter.drawPolygon(sand);
        if (below < 1.0)
            painter.drawRect(QRectF(centre - 0.5, neck, 1.0, emptyHeight)); // the falling thread
    }

    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(kGlass, 1.2));
    painter.drawPolygon(QPolygonF({{left, top},
                                   {right, top},
                                   {centre, neck},
                                   {right, bottom},
                                   {left, bottom},
                                   {centre, neck}}));
    painter.setPen(QPen(kWood, 2.0));
    painter.drawLine(QPointF(left - 2, top - 1), QPointF(right + 2, top - 1));
    painter.drawLine(QPointF(left - 2, bottom + 1), QPointF(right + 2, bottom + 1));
    return image;
}

// A wave under a rising sun on a round blue field.
QPixmap ProgramIconImage(int size)
{
    QPixmap image(size, size);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.scale(size / 64.0, size / 64.0);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(24, 78, 140));
    painter.drawEllipse(QRectF(2, 2, 60, 60));
    painter.setBrush(QColor(250, 200, 60));
    painter.drawEllipse(QRectF(22, 12, 20, 20));
    QPainterPath wave;
    wave.moveTo(6, 40);
    wave.cubicTo(16, 30, 24, 48, 34, 38);
    wave.cubicTo(44, 28, 50, 44, 58, 38);
    wave.lineTo(58, 48);
    wave.cubicTo(48, 62, 16, 62, 6, 48);
    wave.closeSubpath();
    painter.setBrush(QColor(235, 245, 255));
    painter.drawPath(wave);
    return image;
}

QIcon ProgramIcon()
{
    QIcon icon;
    for (int size : {16, 32, 48, 64})
        icon.addPixmap(ProgramIconImage(size));
    return icon;
}

QPixmap AboutPicture()
{
    const int width = 240, height = 120;
    QPixmap image(width, height);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    QLinearGradient sky(0, 0, 0, height);
    sky.setColorAt(0.0, QColor(255, 190, 120));
    sky.setColorAt(0.55, QColor(250, 230, 190));
    sky.setColorAt(0.56, QColor(40, 100, 160));
    sky.setColorAt(1.0, QColor(10, 40, 90));
    painter.fillRect(image.rect(), sky);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(250, 200, 60));
    painter.drawEllipse(QPointF(170, 66), 22, 22);
    painter.fillRect(QRectF(0, 67, width, height - 67), QColor(30, 90, 150));
    // Rows of waves, lighter towards the horizon.
    for (int row = 0; row < 4; ++row) {
        double y = 76 + row * 12;
        QPainterPath wave;
        wave.moveTo(0, y);
        for (double x = 0; x < width; x += 20)
            wave.quadTo(x + 10, y - 6, x + 20, y);
        painter.setPen(QPen(QColor(200, 225, 250, 220 - row * 40), 2));
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(wave);
    }
    // A lighthouse on its rock.
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(60, 50, 45));
    painter.drawEllipse(QRectF(24, 88, 60, 24));
    painter.setBrush(QColor(245, 245, 245));
    painter.drawPolygon(QPolygonF({{44, 94}, {64, 94}, {60, 40}, {48, 40}}));
    painter.setBrush(QColor(200, 40, 40));
    painter.drawRect(QRectF(46, 62, 16, 8));
    painter.drawRect(QRectF(45, 80, 18, 8));
    painter.setBrush(QColor(255, 230, 120));
    painter.drawRect(QRectF(49, 32, 10, 8));
    painter.setBrush(QColor(60, 50, 45));
    painter.drawPolygon(QPolygonF({{46, 32}, {62, 32}, {54, 24}}));
    painter.setPen(QColor(30, 40, 70));
    QFont font(QStringLiteral("Serif"), 16, QFont::Bold);
    font.setStyleHint(QFont::Serif);
    painter.setFont(font);
    painter.drawText(QRectF(92, 10, 144, 30), Qt::AlignCenter, QStringLiteral("Tidewell/2"));
    return image;
}

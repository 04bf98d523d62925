#include <QFontMetrics>
#include <QGuiApplication>
#include <QScreen>
#include <QTest>
#include <QWidget>

#include "ui/kit/dialog_units.h"

class DialogUnitsTest : public QObject {
    Q_OBJECT
private slots:
    void unitsFollowTheFont();
    void rectanglesCountFromTheLowerLeft();
    void layoutGivesTheClientSize();
    void windowAtThePointerStaysOnTheScreen();
};

void DialogUnitsTest::unitsFollowTheFont()
{
    QFont small(QStringLiteral("Sans"), 8);
    QFont large(QStringLiteral("Sans"), 20);
    QFontMetrics metrics(large);
    DialogUnits units(large);
    QCOMPARE(units.Horizontal(4), metrics.averageCharWidth());
    QCOMPARE(units.Vertical(8), metrics.height());
    QVERIFY(units.Horizontal(100) > DialogUnits(small).Horizontal(100));
    QVERIFY(units.Vertical(100) > DialogUnits(small).Vertical(100));
}

void DialogUnitsTest::rectanglesCountFromTheLowerLeft()
{
    DialogUnits units(QFont(QStringLiteral("Sans"), 10));
    const int clientHeight = 120;
    QRect top = units.Rect(10, 100, 40, 20, clientHeight);
    QRect below = units.Rect(10, 87, 40, 13, clientHeight);
    QRect bottom = units.Rect(50, 0, 40, 14, clientHeight);
    QCOMPARE(top.top(), 0);
    QCOMPARE(below.top(), top.bottom() + 1); // neighbours in units meet in pixels
    QCOMPARE(bottom.bottom() + 1, units.Vertical(clientHeight));
    QCOMPARE(bottom.left(), top.right() + 1);
}

void DialogUnitsTest::layoutGivesTheClientSize()
{
    QWidget dialog;
    auto* child = new QWidget(&dialog);
    LayOutDialog(&dialog, {200, 100}, {{child, 0, 0, 200, 100}});
    DialogUnits units(dialog.font());
    QCOMPARE(dialog.size(), QSize(units.Horizontal(200), units.Vertical(100)));
    QCOMPARE(child->geometry(), QRect(QPoint(0, 0), dialog.size()));
}

void DialogUnitsTest::windowAtThePointerStaysOnTheScreen()
{
    QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    QWidget window;
    window.resize(300, 200);
    QCursor::setPos(screen.center());
    PlaceAtPointer(&window);
    QCOMPARE(window.pos(), screen.center());
    QCursor::setPos(screen.bottomRight());
    PlaceAtPointer(&window);
    QVERIFY(screen.contains(window.frameGeometry().united(window.geometry())));
}

QTEST_MAIN(DialogUnitsTest)
#include "dialog_units_test.moc"

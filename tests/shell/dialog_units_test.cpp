#include <QDialog>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QWidget>

#include "ui/kit/dialog_units.h"
#include "ui/kit/window_memory.h"

class DialogUnitsTest : public QObject {
    Q_OBJECT
private slots:
    void unitsFollowTheFont();
    void rectanglesCountFromTheLowerLeft();
    void layoutGivesTheClientSize();
    void tabFollowsTheTable();
    void aDialogOpensCentredOverItsParentAndOnTheScreen();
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

void DialogUnitsTest::tabFollowsTheTable()
{
    QWidget dialog;
    // Made bottom up, listed top down.
    auto* lower = new QPushButton(QStringLiteral("Lower"), &dialog);
    auto* middle = new QPushButton(QStringLiteral("Middle"), &dialog);
    auto* label = new QLabel(QStringLiteral("Upper"), &dialog);
    auto* upper = new QLineEdit(&dialog);
    LayOutDialog(&dialog, {100, 50},
                 {{label, 0, 40, 40, 8},
                  {upper, 42, 40, 50, 8},
                  {middle, 0, 20, 40, 14},
                  {lower, 0, 0, 40, 14}});
    // The controls Tab visits from upper on, as far as upper again.
    QList<QWidget*> visited;
    for (QWidget* widget = upper->nextInFocusChain(); widget != upper;
         widget = widget->nextInFocusChain()) {
        if ((widget->focusPolicy() & Qt::TabFocus) != 0)
            visited.append(widget);
    }
    QCOMPARE(visited, (QList<QWidget*>{middle, lower}));
}

void DialogUnitsTest::aDialogOpensCentredOverItsParentAndOnTheScreen()
{
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    QWidget parent;
    parent.setGeometry(screen.left() + 100, screen.top() + 80, 600, 400);
    parent.show();
    QVERIFY(QTest::qWaitForWindowExposed(&parent));
    QDialog dialog(&parent);
    dialog.resize(300, 200);
    CentreOver(dialog, &parent);
    QCOMPARE(dialog.frameGeometry().center(), parent.frameGeometry().center());
    // Asked of a control, the dialog still centres over the control's window.
    auto* control = new QWidget(&parent);
    control->setGeometry(0, 0, 20, 20);
    CentreOver(dialog, control);
    QCOMPARE(dialog.frameGeometry().center(), parent.frameGeometry().center());

    // A parent hanging over the screen's lower right corner: the dialog stays on the screen.
    parent.move(screen.right() - 100, screen.bottom() - 50);
    QTRY_COMPARE(parent.pos(), QPoint(screen.right() - 100, screen.bottom() - 50));
    CentreOver(dialog, &parent);
    QVERIFY(screen.contains(dialog.frameGeometry()));
    QCOMPARE(dialog.frameGeometry().bottomRight(), screen.bottomRight());
}

QTEST_MAIN(DialogUnitsTest)
#include "dialog_units_test.moc"

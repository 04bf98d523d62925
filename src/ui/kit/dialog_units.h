#pragma once

#include <initializer_list>

#include <QFont>
#include <QRect>
#include <QSize>

class QWidget;

// Dialog units as the dialog tables give them: a horizontal unit is a quarter of the font's
// average character width, a vertical unit an eighth of its character height, so a dialog laid
// out in them grows with the user's font.
class DialogUnits {
public:
    explicit DialogUnits(const QFont& font);

    [[nodiscard]] int Horizontal(int units) const;
    [[nodiscard]] int Vertical(int units) const;
    // A rectangle of the tables (origin at the lower left of a client area clientHeight units
    // high) as Qt geometry (origin at the top left), in pixels.
    [[nodiscard]] QRect Rect(int x, int y, int width, int height, int clientHeight) const;

private:
    int characterWidth_;
    int characterHeight_;
};

// One row of a dialog table: the control and its rectangle in dialog units.
struct DialogControl {
    QWidget* widget;
    int x;
    int y;
    int width;
    int height;
};

// Places every control from its row in the dialog's font and gives the dialog a fixed client
// size in dialog units. Tab goes through the controls that take it in the order of the rows, so
// a table lists its controls as they are seen: top down, and left to right within a row.
void LayOutDialog(QWidget* dialog, QSize clientUnits,
                  std::initializer_list<DialogControl> controls);

// A dialog frame with a title bar and nothing else: no system menu, no close button.
void UseTitleBarOnly(QWidget* dialog);

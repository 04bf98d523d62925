#pragma once

#include <QRect>

// The pages are laid out with the origin at the lower left, as their tables give it; Qt counts
// from the top. y and height are in the lower-left system, parentHeight that of the parent.
[[nodiscard]] inline QRect FromLowerLeft(int x, int y, int width, int height, int parentHeight)
{
    return {x, parentHeight - y - height, width, height};
}

#pragma once

#include <QIcon>
#include <QPixmap>

// The program's pictures, drawn at run time.

inline constexpr int kHourglassSteps = 101;
inline constexpr int kHourglassSize = 32;

// The hourglass gauge at step 0 (all sand above) to 100 (all sand below).
[[nodiscard]] QPixmap HourglassImage(int step);
// The program icon.
[[nodiscard]] QIcon ProgramIcon();
// The picture of the About dialog.
[[nodiscard]] QPixmap AboutPicture();

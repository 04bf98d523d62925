#pragma once

#include <QIcon>
#include <QPixmap>

// The program's pictures, drawn at run time.

inline constexpr int kHourglassSteps = 101;
inline constexpr int kHourglassSize = 32;

// The hourglass gauge at step 0 (all sand above) to 100 (all sand below).
[[nodiscard]] QPixmap HourglassImage(int step);
// The program icon, and its picture at one size (size by size pixels).
[[nodiscard]] QIcon ProgramIcon();
[[nodiscard]] QPixmap ProgramIconImage(int size);
// The picture of the About dialog.
[[nodiscard]] QPixmap AboutPicture();

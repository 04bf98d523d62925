#pragma once

#include <array>
#include <functional>

#include <QPixmap>
#include <QWidget>

#include "core/transfer_rate.h"
#include "platform/clock.h"
#include "platform/window_port.h"
#include "shell/pictures.h"

class QLabel;
class QProgressBar;

// The transfer in progress: name, date, size, bytes transmitted, rate, time left, a progress bar
// with its percentage, the hourglass gauge and the status line. Reads the shared transfer status
// when a status message arrives.
class StatusPage : public QWidget {
    Q_OBJECT
public:
    enum class Field { Name, Date, Size, Transmitted, Rate, Eta };
    using Clock = std::function<TimeOfDay()>;

    explicit StatusPage(Clock clock = CurrentTimeOfDay, QWidget* parent = nullptr);
    // WMP_STATUS_NEWFILE, WMP_STATUS_PROGRESS, WMP_STATUS_TEXT and WMP_STATUS_CLEAR.
    void Handle(WindowMessage message);

    [[nodiscard]] QString ValueText(Field field) const;
    [[nodiscard]] QString StatusLine() const;
    [[nodiscard]] int GaugeStep() const { return gaugeStep_; }
    [[nodiscard]] const QProgressBar& ProgressBar() const { return *progress_; }

private:
    static constexpr int kFields = 6;

    void NewFile();
    void Progress();
    void Clear();
    void SetValue(Field field, const QString& text);
    void SetGauge(int step);

    Clock clock_;
    std::array<QLabel*, kFields> captions_{};
    std::array<QLabel*, kFields> values_{};
    QLabel* statusLine_;
    QLabel* gauge_;
    QProgressBar* progress_;
    std::array<QPixmap, kHourglassSteps> gaugeImages_;
    int gaugeStep_ = 0;
    TransferRate rate_;
};

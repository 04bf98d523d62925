#include "shell/status_page.h"

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <string>

#include <QFontMetrics>
#include <QLabel>
#include <QResizeEvent>

#include "core/fixed_text.h"
#include "core/transfer_status.h"
#include "platform/clock.h"
#include "shell/page_font.h"
#include "shell/page_geometry.h"
#include "shell/pictures.h"

static const char* const kCaptions[] = {"Name", "Date", "Size", "Transmitted", "Rate", "ETA"};

static QString Number(std::uint32_t value) { return QString::number(value); }

static QString Latin1(std::string_view text)
{
    return QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
}

// The name without its directories.
static std::string_view BaseName(std::string_view path)
{
    std::size_t slash = path.find_last_of('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

static QString FileDate(std::int32_t fileTime)
{
    if (fileTime == -1)
        return QStringLiteral("(unknown)");
    std::tm local = LocalTime(static_cast<std::time_t>(fileTime));
    char text[40];
    std::strftime(text, sizeof text, "%d %b %Y %H:%M", &local);
    return Latin1(text);
}

StatusPage::StatusPage(Clock clock, QWidget* parent)
    : QWidget(parent)
    , clock_(std::move(clock))
    , statusLine_(nullptr)
    , gauge_(nullptr)
    , lineHeight_(QFontMetrics(font()).height())
    , charWidth_(QFontMetrics(font()).averageCharWidth())
{
    for (int i = 0; i < kFields; ++i) {
        captions_[i] = new QLabel(QString::fromLatin1(kCaptions[i]), this);
        values_[i] = new QLabel(this);
    }
    statusLine_ = new QLabel(this);
    statusLine_->setFont(SerifFont());
    for (int step = 0; step < kHourglassSteps; ++step)
        gaugeImages_[step] = HourglassImage(step);
    gauge_ = new QLabel(this);
    gauge_->setAlignment(Qt::AlignCenter);
    SetGauge(0);
}

void StatusPage::Handle(WindowMessage message)
{
    switch (message) {
    case WMP_STATUS_NEWFILE: NewFile(); return;
    case WMP_STATUS_PROGRESS: Progress(); return;
    case WMP_STATUS_TEXT:
        statusLine_->setText(Latin1(::FieldText(TransferStatusSnapshot().statusText)));
        return;
    case WMP_STATUS_CLEAR: Clear(); return;
    case WMP_LOG_LINE:
    case WMP_MAILQUEUE_CHANGED:
    case WMP_POLLQUEUE_CHANGED:
    case WMP_PACK_FINISHED:
    case WMP_TOSS_REQUEST: return;
    }
}

void StatusPage::NewFile()
{
    TransferStatus status = TransferStatusSnapshot();
    SetValue(Field::Name, Latin1(BaseName(::FieldText(status.currentFile))));
    SetValue(Field::Size, Number(status.currentSize));
    SetValue(Field::Date, FileDate(status.currentFileTime));
    SetValue(Field::Eta, QStringLiteral("00:00"));
    SetValue(Field::Rate, QStringLiteral("0"));
    rate_.Reset(clock_());
    SetGauge(0);
}

void StatusPage::Progress()
{
    TransferStatus status = TransferStatusSnapshot();
    SetValue(Field::Transmitted, Number(status.bytesDone));
    if (std::optional<TransferRate::Estimate> estimate =
            rate_.Add(status.bytesDone, clock_(), status.currentSize)) {
        SetValue(Field::Rate, Number(estimate->rate));
        if (estimate->secondsLeft)
            SetValue(Field::Eta, Latin1(FormatEta(*estimate->secondsLeft)));
    }
    SetGauge(::GaugeStep(status.bytesDone, status.currentSize));
}

void StatusPage::Clear()
{
    SetValue(Field::Name, {});
    SetValue(Field::Date, {});
    SetValue(Field::Size, QStringLiteral("0"));
    SetValue(Field::Transmitted, QStringLiteral("0"));
    SetValue(Field::Rate, QStringLiteral("0"));
    SetValue(Field::Eta, QStringLiteral("00:00"));
    statusLine_->clear();
    SetGauge(0);
}

void StatusPage::SetValue(Field field, const QString& text)
{
    values_[static_cast<int>(field)]->setText(text);
}

QString StatusPage::ValueText(Field field) const
{
    return values_[static_cast<int>(field)]->text();
}

QString StatusPage::StatusLine() const { return statusLine_->text(); }

void StatusPage::SetGauge(int step)
{
    gaugeStep_ = step;
    gauge_->setPixmap(gaugeImages_[step]);
}

void StatusPage::resizeEvent(QResizeEvent* event)
{
    const int w = event->size().width();
    const int h = event->size().height();
    const int lh = lineHeight_;
    const int cw = charWidth_;
    const int valueWidths[kFields] = {w - 16 * cw, 25 * cw, 10 * cw, 10 * cw, 6 * cw, 6 * cw};
    int y = h - lh - lh / 2;
    int rateY = 0;
    for (int i = 0; i < kFields; ++i) {
        captions_[i]->setGeometry(FromLowerLeft(cw, y, 15 * cw, lh, h));
        values_[i]->setGeometry(FromLowerLeft(16 * cw, y, valueWidths[i], lh, h));
        if (i == static_cast<int>(Field::Rate))
            rateY = y;
        if (i + 1 < kFields)
            y -= lh;
    }
    // The images keep their own size, as icons do, where the place given them is smaller.
    const int gaugeWidth = std::max(2 * cw, kHourglassSize);
    const int gaugeHeight = std::max(2 * lh, kHourglassSize);
    gauge_->setGeometry(FromLowerLeft(35 * cw, rateY, gaugeWidth, gaugeHeight, h));
    statusLine_->setGeometry(FromLowerLeft(cw, y - 2 * lh, w - 2 * cw, lh, h));
}

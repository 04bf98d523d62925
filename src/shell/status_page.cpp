#include "shell/status_page.h"

#include <cstdio>
#include <ctime>
#include <string>

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QVBoxLayout>

#include "core/fixed_text.h"
#include "core/transfer_status.h"
#include "platform/clock.h"
#include "shell/page_font.h"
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
    , statusLine_(new QLabel(this))
    , gauge_(new QLabel(this))
    , progress_(new QProgressBar(this))
{
    auto* fields = new QFormLayout;
    for (int i = 0; i < kFields; ++i) {
        captions_[i] = new QLabel(QString::fromLatin1(kCaptions[i]), this);
        values_[i] = new QLabel(this);
        values_[i]->setTextInteractionFlags(Qt::TextSelectableByMouse);
        fields->addRow(captions_[i], values_[i]);
    }
    // A long name must not widen the page; the status line likewise.
    values_[0]->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    statusLine_->setFont(SerifFont());
    statusLine_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    for (int step = 0; step < kHourglassSteps; ++step)
        gaugeImages_[step] = HourglassImage(step);
    gauge_->setAlignment(Qt::AlignCenter);
    gauge_->setMinimumSize(kHourglassSize, kHourglassSize);
    progress_->setRange(0, 100);
    progress_->setFormat(QStringLiteral("%p%"));
    auto* upper = new QHBoxLayout;
    upper->addLayout(fields, 1);
    upper->addWidget(gauge_, 0, Qt::AlignTop);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(upper);
    layout->addWidget(progress_);
    layout->addWidget(statusLine_);
    layout->addStretch(1);
    Clear();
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
    SetValue(Field::Transmitted, Number(status.bytesDone));
    SetValue(Field::Rate, Latin1(FormatRate(0)));
    rate_.Reset(clock_());
    SetGauge(::GaugeStep(status.bytesDone, status.currentSize));
}

void StatusPage::Progress()
{
    TransferStatus status = TransferStatusSnapshot();
    SetValue(Field::Transmitted, Number(status.bytesDone));
    if (std::optional<TransferRate::Estimate> estimate = rate_.Add(status, clock_())) {
        SetValue(Field::Rate, Latin1(FormatRate(estimate->rate)));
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
    SetValue(Field::Rate, Latin1(FormatRate(0)));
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
    progress_->setValue(step);
}

#include "shell/queue_pages.h"

#include <optional>

#include <QFontMetrics>
#include <QLabel>
#include <QListWidget>
#include <QResizeEvent>

#include "netmail/mail_queue.h"
#include "outbound/outbound_root.h"
#include "outbound/outbound_scan.h"
#include "platform/process_lock.h"
#include "poll/poll_queue.h"
#include "shell/page_geometry.h"
#include "shell/queue_rows.h"

static const char* const kHeadings[] = {"Address", "Type", "Size", "Contents"};

static QString Latin1(const std::string& text)
{
    return QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
}

static QListWidget* NewQueueList(QWidget* parent)
{
    auto* list = new QListWidget(parent);
    list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    list->setFocusPolicy(Qt::StrongFocus);
    return list;
}

MailQueuePage::MailQueuePage(QWidget* parent)
    : QWidget(parent)
    , lineHeight_(QFontMetrics(font()).height())
{
    for (int column = 0; column < kColumns; ++column) {
        lists_[column] = NewQueueList(this);
        headings_[column] = new QLabel(QString::fromLatin1(kHeadings[column]), this);
    }
}

void MailQueuePage::Rebuild()
{
    std::vector<MailQueueRow> rows;
    {
        std::scoped_lock hold(ProcessLock());
        rows = MailQueueRows(MailQueue());
    }
    if (std::optional<BsoRoot> root = OutboundRoot(SettingsSnapshot())) {
        for (MailQueueRow& row : OutboundRows(ListOutbound(*root)))
            rows.push_back(std::move(row));
    }
    ShowRows(rows);
}

void MailQueuePage::ShowRows(const std::vector<MailQueueRow>& rows)
{
    for (QListWidget* list : lists_)
        list->clear();
    for (const MailQueueRow& row : rows) {
        lists_[Address]->addItem(Latin1(row.address));
        lists_[Type]->addItem(Latin1(row.type));
        lists_[Size]->addItem(Latin1(row.size));
        lists_[Contents]->addItem(Latin1(row.contents));
    }
}

// The columns are wider together than the page: the contents column runs past the right edge.
void MailQueuePage::resizeEvent(QResizeEvent* event)
{
    const int w = event->size().width();
    const int h = event->size().height();
    const int lh = lineHeight_;
    const int a = w / 5;
    const int u = w / 8;
    struct Place {
        int x;
        int listWidth;
        int headingWidth;
    };
    const Place places[kColumns] = {
        {10, a - 2, a - 2},
        {a + 10, u - 2, u - 2},
        {a + u + 10, a - 2, a - 2},
        {2 * a + u + 10, 4 * u - 30, 4 * u - 2},
    };
    for (int column = 0; column < kColumns; ++column) {
        const Place& place = places[column];
        headings_[column]->setGeometry(FromLowerLeft(place.x, h - lh, place.headingWidth, lh, h));
        lists_[column]->setGeometry(
            FromLowerLeft(place.x, lh / 2, place.listWidth, h - 2 * lh + lh / 2, h));
    }
}

PollQueuePage::PollQueuePage(QWidget* parent)
    : QWidget(parent)
    , list_(NewQueueList(this))
    , heading_(new QLabel(QStringLiteral("Pollqueue"), this))
    , lineHeight_(QFontMetrics(font()).height())
{
}

void PollQueuePage::Rebuild()
{
    std::vector<std::string> lines;
    {
        std::scoped_lock hold(ProcessLock());
        lines = PollQueueLines(PollQueue());
    }
    ShowLines(lines);
}

void PollQueuePage::ShowLines(const std::vector<std::string>& lines)
{
    list_->clear();
    for (const std::string& line : lines)
        list_->addItem(Latin1(line));
}

void PollQueuePage::resizeEvent(QResizeEvent* event)
{
    const int w = event->size().width();
    const int h = event->size().height();
    const int lh = lineHeight_;
    list_->setGeometry(FromLowerLeft(10, lh / 2, w - 20, h - 2 * lh + lh / 2, h));
    heading_->setGeometry(FromLowerLeft(10, h - lh, w - 20, lh, h));
}

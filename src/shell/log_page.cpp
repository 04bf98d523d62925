#include "shell/log_page.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDesktopServices>
#include <QFileInfo>
#include <QFontDatabase>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QScrollBar>
#include <QStyle>
#include <QUrl>
#include <QVBoxLayout>

#include "core/log.h"
#include "platform/clock.h"

static QString Latin1(std::string_view text)
{
    return QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
}

static QColor SeverityColour(LogSeverity severity)
{
    switch (severity) {
    case LogSeverity::Error: return {0xc0, 0x1c, 0x28};
    case LogSeverity::Warning: return {0x98, 0x6a, 0x00};
    case LogSeverity::Normal: break;
    }
    return {};
}

static QAction* AddAction(QWidget* owner, const char* text, QKeySequence shortcut = {})
{
    auto* action = new QAction(QString::fromLatin1(text), owner);
    action->setShortcut(shortcut);
    action->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    owner->addAction(action);
    return action;
}

LogPage::LogPage(QWidget* parent)
    : QWidget(parent)
    , lines_(new QListWidget(this))
    , jump_(new QPushButton(QStringLiteral("&Jump to newest"), this))
    , copy_(AddAction(this, "&Copy", QKeySequence::Copy))
    , copyAll_(AddAction(this, "Copy &all"))
    , openLogFile_(AddAction(this, "&Open log file"))
    , openFile_([](const QString& path) { QDesktopServices::openUrl(QUrl::fromLocalFile(path)); })
{
    lines_->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    lines_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    lines_->setUniformItemSizes(true);
    lines_->setContextMenuPolicy(Qt::CustomContextMenu);
    jump_->setIcon(style()->standardIcon(QStyle::SP_ArrowDown));
    jump_->hide();
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(lines_);
    layout->addWidget(jump_);

    connect(copy_, &QAction::triggered, this, [this] { CopyRows(true); });
    connect(copyAll_, &QAction::triggered, this, [this] { CopyRows(false); });
    connect(openLogFile_, &QAction::triggered, this, [this] {
        if (openFile_)
            openFile_(logPath_);
    });
    connect(lines_, &QWidget::customContextMenuRequested, this, &LogPage::ShowMenu);
    connect(jump_, &QPushButton::clicked, lines_, &QListWidget::scrollToBottom);
    connect(lines_->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] {
        if (IsFollowing())
            jump_->hide();
    });
    ShowLogFile(kLogName);
}

void LogPage::ShowLogFile(const std::string& path)
{
    logPath_ = QFileInfo(QString::fromLocal8Bit(path.c_str())).absoluteFilePath();
    lines_->clear();
    for (const LogLine& line : ReadLogTail(path, kMaxLines))
        Append(line);
    lines_->scrollToBottom();
    jump_->hide();
}

bool LogPage::IsFollowing() const
{
    const QScrollBar* bar = lines_->verticalScrollBar();
    return bar->value() == bar->maximum();
}

void LogPage::AddLine(const std::string& text)
{
    const bool following = IsFollowing();
    Append({text.empty() ? std::string() : FormatLogTimestamp(LocalTime(CurrentTime())), text});
    if (following)
        lines_->scrollToBottom();
    else
        jump_->show();
}

void LogPage::Append(const LogLine& line)
{
    if (lines_->count() >= kMaxLines)
        delete lines_->takeItem(0);
    const std::string_view time = StampTimeOfDay(line.stamp);
    auto* item = new QListWidgetItem(
        time.empty() ? Latin1(line.text) : Latin1(time) + QStringLiteral("  ") + Latin1(line.text));
    item->setToolTip(Latin1(line.stamp));
    item->setData(kTextRole, Latin1(line.text));
    if (LogSeverity severity = LogSeverityOf(line.text); severity != LogSeverity::Normal)
        item->setForeground(SeverityColour(severity));
    lines_->addItem(item);
}

// The rows in their order on the page, whatever order they were selected in.
void LogPage::CopyRows(bool selectedOnly) const
{
    QStringList rows;
    for (int row = 0; row < lines_->count(); ++row) {
        const QListWidgetItem* item = lines_->item(row);
        if (!selectedOnly || item->isSelected())
            rows.append(item->text());
    }
    if (!rows.isEmpty())
        QApplication::clipboard()->setText(rows.join(QLatin1Char('\n')) + QLatin1Char('\n'));
}

void LogPage::ShowMenu(const QPoint& position)
{
    QMenu menu(this);
    copy_->setEnabled(!lines_->selectedItems().isEmpty());
    menu.addAction(copy_);
    menu.addAction(copyAll_);
    menu.addSeparator();
    menu.addAction(openLogFile_);
    menu.exec(lines_->viewport()->mapToGlobal(position));
    copy_->setEnabled(true);
}

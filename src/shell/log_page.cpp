#include "shell/log_page.h"

#include <QFontMetrics>
#include <QListWidget>
#include <QResizeEvent>

#include "shell/page_font.h"
#include "shell/page_geometry.h"

LogPage::LogPage(QWidget* parent)
    : QWidget(parent)
    , lines_(new QListWidget(this))
    , lineHeight_(QFontMetrics(font()).height())
{
    lines_->setFont(SerifFont());
    lines_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    lines_->setFocusPolicy(Qt::StrongFocus);
}

void LogPage::AddLine(const std::string& text)
{
    if (lines_->count() >= kMaxLines)
        delete lines_->takeItem(kMaxLines - 1);
    lines_->insertItem(0, QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size())));
}

void LogPage::resizeEvent(QResizeEvent* event)
{
    const int w = event->size().width();
    const int h = event->size().height();
    lines_->setGeometry(FromLowerLeft(10, lineHeight_ / 2, w - 20, h - lineHeight_ / 2, h));
}

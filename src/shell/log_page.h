#pragma once

#include <string>

#include <QWidget>

class QListWidget;

// The newest log lines, newest first, at most kMaxLines of them.
class LogPage : public QWidget {
    Q_OBJECT
public:
    static constexpr int kMaxLines = 101;

    explicit LogPage(QWidget* parent = nullptr);
    // WMP_LOG_LINE: the line's text without its time stamp.
    void AddLine(const std::string& text);
    [[nodiscard]] QListWidget& Lines() const { return *lines_; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QListWidget* lines_;
    int lineHeight_;
};

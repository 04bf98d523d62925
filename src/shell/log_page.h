#pragma once

#include <functional>
#include <string>

#include <QWidget>

#include "core/log_lines.h"

class QAction;
class QListWidget;
class QPushButton;

// The log, newest at the bottom, each line with its time of day. It follows new lines while the
// view stands at the bottom; scrolled back, it stays put and offers "Jump to newest". Lines can be
// selected and copied; the menu copies all or opens the log file. Errors and warnings are coloured.
class LogPage : public QWidget {
    Q_OBJECT
public:
    static constexpr int kMaxLines = 1000;
    // Each row's log text without its time.
    static constexpr int kTextRole = Qt::UserRole;
    using OpenFile = std::function<void(const QString& path)>;

    explicit LogPage(QWidget* parent = nullptr);
    // Shows the last lines of the log file at path, the file that "Open log file" opens.
    void ShowLogFile(const std::string& path);
    // WMP_LOG_LINE: the line's text, stamped with the time it arrives.
    void AddLine(const std::string& text);
    // "Open log file" hands the file's absolute path to this instead of the desktop.
    void SetOpenFile(OpenFile openFile) { openFile_ = std::move(openFile); }

    [[nodiscard]] QListWidget& Lines() const { return *lines_; }
    [[nodiscard]] QPushButton& JumpToNewest() const { return *jump_; }
    [[nodiscard]] bool IsFollowing() const;
    [[nodiscard]] QAction& CopyAction() const { return *copy_; }
    [[nodiscard]] QAction& CopyAllAction() const { return *copyAll_; }
    [[nodiscard]] QAction& OpenLogFileAction() const { return *openLogFile_; }

private:
    void Append(const LogLine& line);
    void CopyRows(bool selectedOnly) const;
    void ShowMenu(const QPoint& position);

    QListWidget* lines_;
    QPushButton* jump_;
    QAction* copy_;
    QAction* copyAll_;
    QAction* openLogFile_;
    QString logPath_;
    OpenFile openFile_;
};

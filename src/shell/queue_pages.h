#pragma once

#include <array>
#include <string>
#include <vector>

#include <QWidget>

class QLabel;
class QListWidget;

// One displayed row of the mail queue: the four parallel columns.
struct MailQueueRow {
    std::string address;
    std::string type;
    std::string size;
    std::string contents;
    bool operator==(const MailQueueRow&) const = default;
};

// The mail queue as four parallel columns under their headings: address, type, size, contents.
class MailQueuePage : public QWidget {
    Q_OBJECT
public:
    enum Column { Address, Type, Size, Contents };
    static constexpr int kColumns = 4;

    explicit MailQueuePage(QWidget* parent = nullptr);
    // WMP_MAILQUEUE_CHANGED: rebuilds the columns from the mail queue.
    void Rebuild();
    void ShowRows(const std::vector<MailQueueRow>& rows);
    [[nodiscard]] QListWidget& ColumnList(Column column) const { return *lists_[column]; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    std::array<QListWidget*, kColumns> lists_{};
    std::array<QLabel*, kColumns> headings_{};
    int lineHeight_;
};

// The systems waiting to be called, one line each.
class PollQueuePage : public QWidget {
    Q_OBJECT
public:
    explicit PollQueuePage(QWidget* parent = nullptr);
    // WMP_POLLQUEUE_CHANGED: rebuilds the list from the poll queue.
    void Rebuild();
    void ShowLines(const std::vector<std::string>& lines);
    [[nodiscard]] QListWidget& Lines() const { return *list_; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QListWidget* list_;
    QLabel* heading_;
    int lineHeight_;
};

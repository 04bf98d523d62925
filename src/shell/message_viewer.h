#pragma once

#include <string>

#include <QDialog>

#include "netmail/stored_message.h"

// A stored message read-only: its header fields above, its text below, kludge lines shown with
// "@" for their leading control character.
class MessageViewer : public QDialog {
    Q_OBJECT
public:
    MessageViewer(const std::string& name, const StoredMessage& message, QWidget* parent);

    // The text as lines: CR ends a line, a line feed after it and soft returns are dropped.
    [[nodiscard]] static QString ReadableText(const std::string& text);
};

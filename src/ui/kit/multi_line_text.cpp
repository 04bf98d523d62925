#include "ui/kit/multi_line_text.h"

#include <QPlainTextEdit>

#include "core/format_text.h"
#include "core/log.h"

std::string MultiLineText(const QPlainTextEdit& edit)
{
    // Paths are names in the file system's encoding; the rest of the text is plain ASCII.
    QByteArray bytes = edit.toPlainText().toLocal8Bit();
    bytes.replace("\n", "\r\n");
    return bytes.toStdString();
}

bool ReadWholeListText(const QPlainTextEdit& edit, const char* what, std::string& text)
{
    std::string read = MultiLineText(edit);
    if (read.size() > kMaxListText) {
        ShowWarning(FormatText("The %s hold %zu characters, but only %zu fit (a line end counts as "
                               "two). Nothing was sent; please split them.",
                               what, read.size(), kMaxListText));
        return false;
    }
    text = std::move(read);
    return true;
}

#include "shell/message_viewer.h"

#include <QDialogButtonBox>
#include <QFontDatabase>
#include <QFormLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QVBoxLayout>

#include "core/fixed_text.h"

static QString Latin1(std::string_view text)
{
    return QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
}

static QLabel* Field(std::string_view text, QWidget* parent)
{
    auto* label = new QLabel(Latin1(text), parent);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    label->setTextFormat(Qt::PlainText);
    return label;
}

static constexpr char kSoftReturn = '\x8d';
static constexpr char kKludgeStart = '\x01';

QString MessageViewer::ReadableText(const std::string& text)
{
    std::string lines;
    bool lineStart = true;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\0')
            break;
        if (c == kSoftReturn || (c == '\n' && i > 0 && text[i - 1] == '\r'))
            continue;
        lines += c == '\r' ? '\n' : lineStart && c == kKludgeStart ? '@' : c;
        lineStart = c == '\r' || c == '\n';
    }
    return Latin1(lines);
}

MessageViewer::MessageViewer(const std::string& name, const StoredMessage& message, QWidget* parent)
    : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Message %1").arg(Latin1(name)));
    const MessageHeader& header = message.header;
    auto* fields = new QFormLayout;
    fields->addRow(QStringLiteral("From:"), Field(FieldText(header.fromUserName), this));
    fields->addRow(QStringLiteral("To:"), Field(FieldText(header.toUserName), this));
    fields->addRow(QStringLiteral("Subject:"), Field(FieldText(header.subject), this));
    fields->addRow(QStringLiteral("Date:"), Field(FieldText(header.dateTime), this));
    auto* text = new QPlainTextEdit(ReadableText(message.text), this);
    text->setReadOnly(true);
    text->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(fields);
    layout->addWidget(text, 1);
    layout->addWidget(buttons);
    resize(560, 420);
}

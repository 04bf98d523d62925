#include "ui/netmail/file_order_dialog.h"

#include <vector>

#include <QCheckBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

#include "core/fixed_text.h"
#include "core/format_text.h"
#include "core/log.h"
#include "netmail/send_spool.h"
#include "poll/poll_queue.h"
#include "ui/kit/dialog_controls.h"
#include "ui/kit/dialog_units.h"
#include "ui/kit/multi_line_text.h"
#include "ui/kit/window_memory.h"
#include "ui/nodelist/browse_dialog.h"

FileOrderDialog::FileOrderDialog(QWidget* owner, FileOrderKind kind)
    : QDialog(owner)
    , kind_(kind)
    , address_(new QLineEdit(this))
    , files_(new QPlainTextEdit(this))
    , sendDirect_(new QCheckBox(QStringLiteral("Send it direct"), this))
{
    bool request = kind == FileOrderKind::Request;
    setWindowTitle(request ? QStringLiteral("Osgrave Tidewell/2 - Request a file")
                           : QStringLiteral("Osgrave Tidewell/2 - Transmit files"));
    address_->setObjectName(QStringLiteral("address"));
    address_->setReadOnly(true);
    files_->setObjectName(QStringLiteral("files"));
    files_->setTabChangesFocus(true);
    sendDirect_->setObjectName(QStringLiteral("sendDirect"));
    QPushButton* search = MakeButton("Search in nodelists", "search", this);
    QPushButton* ok = MakeButton("OK", "ok", this);
    ok->setDefault(true);
    QPushButton* cancel = MakeButton("Cancel", "cancel", this);
    connect(search, &QPushButton::clicked, this, &FileOrderDialog::ChooseSystem);
    connect(ok, &QPushButton::clicked, this, &FileOrderDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &FileOrderDialog::reject);
    if (request) {
        files_->setLineWrapMode(QPlainTextEdit::WidgetWidth);
        files_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        files_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        LayOutDialog(this, {261, 123},
                     {
                         {MakeLabel("Request at", this), 19, 110, 45, 8},
                         {address_, 20, 99, 125, 9},
                         {search, 151, 99, 92, 11},
                         {MakeLabel("Files to request", this), 19, 83, 112, 8},
                         {files_, 18, 27, 136, 56},
                         {ok, 180, 65, 40, 14},
                         {cancel, 180, 37, 40, 14},
                         {MakeLabel("One file per line", this), 19, 18, 147, 8},
                         {sendDirect_, 18, 5, 131, 10},
                     });
    } else {
        files_->setLineWrapMode(QPlainTextEdit::NoWrap);
        files_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        files_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        QPushButton* fileDialog = MakeButton("Filedialog", "fileDialog", this);
        connect(fileDialog, &QPushButton::clicked, this, &FileOrderDialog::AddChosenFile);
        LayOutDialog(this, {261, 117},
                     {
                         {MakeLabel("Transmit to", this), 19, 106, 56, 8},
                         {address_, 20, 95, 125, 9},
                         {search, 151, 95, 92, 11},
                         {MakeLabel("Files to transmit", this), 19, 79, 112, 8},
                         {files_, 18, 23, 136, 56},
                         {ok, 180, 61, 40, 14},
                         {cancel, 180, 33, 40, 14},
                         {MakeLabel("One file per line", this), 17, 12, 76, 8},
                         {fileDialog, 106, 13, 46, 10},
                         {sendDirect_, 17, 3, 77, 10},
                     });
    }
    setFocus();
    QMetaObject::invokeMethod(this, &FileOrderDialog::ChooseSystem, Qt::QueuedConnection);
}

// Only a full address with its point will do; the browse dialog opens until it gives one.
void FileOrderDialog::ChooseSystem()
{
    NodelistChoice choice{};
    while (true) {
        choice = NodelistChoice{};
        (void)RunBrowseDialog(this, choice);
        if (IsValidNetAddress(FieldText(choice.address)))
            break;
        ShowWarning("Invalid address");
    }
    address_->setText(FromLatin1(FormatText("%s (%s)", choice.address, choice.name)));
}

void FileOrderDialog::AddChosenFile()
{
    QString path = QFileDialog::getOpenFileName(this, QStringLiteral("Choose file to transmit"),
                                                QString(), QStringLiteral("All files (*)"));
    if (path.isEmpty())
        return;
    QString list = files_->toPlainText();
    if (!list.isEmpty() && !list.endsWith(QLatin1Char('\n')))
        list += QLatin1Char('\n');
    list += path + QLatin1Char('\n');
    files_->setPlainText(list);
}

// Neither the list nor a line of it is ever cut: a cut path would name another file. A file to
// send whose path is too long for a subject goes through the spool instead.
bool FileOrderDialog::ReadFileList(std::string& fileList)
{
    if (!ReadWholeListText(*files_, "files listed", fileList))
        return false;
    std::string tempDirectory = SettingsSnapshot().configuration.dirTemp;
    std::vector<std::string> spooledNow;
    std::string error;
    std::size_t start = 0;
    while (start < fileList.size()) {
        std::size_t end = fileList.find("\r\n", start);
        std::size_t length = (end == std::string::npos ? fileList.size() : end) - start;
        std::string line = fileList.substr(start, length);
        if (line.size() > kMaxAttachPath) {
            std::string spooled;
            if (kind_ == FileOrderKind::Request) {
                error = FormatText("A message holds at most %zu characters of a file line; this "
                                   "one is longer: %s",
                                   kMaxAttachPath, line.c_str());
            } else if (SpoolFile(tempDirectory, line, spooled, error)) {
                spooledNow.push_back(spooled);
                fileList.replace(start, length, spooled);
                length = spooled.size();
            }
            if (!error.empty())
                break;
        }
        if (end == std::string::npos)
            break;
        start += length + 2;
    }
    if (error.empty())
        return true;
    for (const std::string& spooled : spooledNow)
        (void)RemoveSpooled(spooled);
    ShowWarning(error);
    return false;
}

void FileOrderDialog::accept()
{
    std::string fileList;
    if (!ReadFileList(fileList))
        return;
    NetAddress node =
        SendFileOrder(SettingsSnapshot(), kind_, ToLatin1(address_->text()), std::move(fileList));
    if (sendDirect_->isChecked()) {
        ScanBeforePolling();
        AddToPollQueue(FormatNetAddress(node));
        ContinuePolling();
    }
    QDialog::accept();
}

void RunFileOrderDialog(QWidget* owner, FileOrderKind kind)
{
    FileOrderDialog dialog(owner, kind);
    CentreOver(dialog, owner);
    dialog.exec();
}

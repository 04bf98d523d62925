#pragma once

#include <QDialog>

#include "netmail/file_order.h"

class QCheckBox;
class QLineEdit;
class QPlainTextEdit;

// "Osgrave Tidewell/2 - Request a file" and "Osgrave Tidewell/2 - Transmit files": the system is
// chosen in the browse dialog, which opens at once; OK writes one stored message per file line
// and queues them, and "Send it direct" polls the node at once.
class FileOrderDialog : public QDialog {
    Q_OBJECT
public:
    FileOrderDialog(QWidget* owner, FileOrderKind kind);

    void accept() override;

private:
    void ChooseSystem();
    void AddChosenFile();
    [[nodiscard]] bool ReadFileList(std::string& fileList);

    FileOrderKind kind_;
    QLineEdit* address_;
    QPlainTextEdit* files_;
    QCheckBox* sendDirect_;
};

// "~Request file" and "~Transmit file": the dialog, modal, centred over owner.
void RunFileOrderDialog(QWidget* owner, FileOrderKind kind);

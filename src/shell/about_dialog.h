#pragma once

#include <QDialog>

// "~About": the program's name, version and picture, and an OK button.
class AboutDialog : public QDialog {
    Q_OBJECT
public:
    explicit AboutDialog(QWidget* owner);
};

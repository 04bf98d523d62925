#pragma once

#include <QString>

#include "ui/kit/settings_page.h"

class QLineEdit;
class QPlainTextEdit;

// "Modem": the port, the line speed, the init strings, the dial prefix, the retries and the
// modem's five answers.
class ModemPage : public SettingsPage {
public:
    ModemPage(const Settings& settings, QWidget* parent);

    [[nodiscard]] QWidget* FocusControl() const override;
    [[nodiscard]] QWidget* UnfitField() const override;
    // The init strings, dial prefix and answers are stored upper case; the line speed used to
    // open the port is the number at the start of the speed's text.
    void Store(Settings& settings) const override;

private:
    QLineEdit* commport_;
    QLineEdit* baudrate_;
    QPlainTextEdit* initStrings_;
    QString initShown_; // stored only when changed
    QLineEdit* dialPrefix_;
    QLineEdit* retryDelay_;
    QLineEdit* retryMax_;
    QLineEdit* ok_;
    QLineEdit* noCarrier_;
    QLineEdit* busy_;
    QLineEdit* noDialtone_;
    QLineEdit* connect_;
};

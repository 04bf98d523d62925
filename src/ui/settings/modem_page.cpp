#include "ui/settings/modem_page.h"

#include <QPlainTextEdit>

#include "core/format_text.h"
#include "core/log.h"
#include "settings/settings_values.h"
#include "ui/kit/dialog_units.h"
#include "ui/kit/multi_line_text.h"
#include "ui/kit/page_fields.h"

template <std::size_t N> static void StoreUpperCase(const QLineEdit* entry, char (&field)[N])
{
    if (!entry->isModified())
        return;
    std::string text = ToLatin1(entry->text());
    ToUpperCase(text);
    SetField(field, text);
}

// The speed in effect: the text when it says the speed the port opens with, else that number.
static std::string BaudrateText(const Configuration& c)
{
    std::string_view text = FieldText(c.modemBaudrateString);
    if (ParseSettingNumber(text) == c.modemBaudrate)
        return std::string(text);
    return std::to_string(c.modemBaudrate);
}

static std::string InitStringsText(const QPlainTextEdit* edit)
{
    std::string text = MultiLineText(*edit);
    ToUpperCase(text);
    return text;
}

ModemPage::ModemPage(const Settings& settings, QWidget* parent)
    : SettingsPage(parent)
{
    const Configuration& c = settings.configuration;
    // The port is a device path here, or a number for /dev/ttyS<number - 1>.
    commport_ = MakePathEntry("commport", c.modemComportString, this);
    baudrate_ = MakeEntry("baudrate", sizeof c.modemBaudrateString - 1, this);
    baudrate_->setText(FromLatin1(BaudrateText(c)));
    initStrings_ = new QPlainTextEdit(this);
    initStrings_->setObjectName(QStringLiteral("initStrings"));
    initStrings_->setTabChangesFocus(true); // Tab goes on to the next field, as everywhere
    QString init = FromLatin1(FieldText(c.modemInitStrings));
    init.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    initStrings_->setPlainText(init);
    initShown_ = initStrings_->toPlainText();
    dialPrefix_ = MakeFieldEntry("dialPrefix", c.modemDialPrefix, this);
    retryDelay_ = MakeNumberEntry("retryDelay", c.modemRetryDelay, 32, this);
    retryMax_ = MakeNumberEntry("retryMax", c.modemRetryMax, 32, this);
    ok_ = MakeFieldEntry("ok", c.modemOk, this);
    noCarrier_ = MakeFieldEntry("noCarrier", c.modemNoCarrier, this);
    busy_ = MakeFieldEntry("busy", c.modemBusy, this);
    noDialtone_ = MakeFieldEntry("noDialtone", c.modemNoDialtone, this);
    connect_ = MakeFieldEntry("connect", c.modemConnect, this);
    LayOutDialog(this, {197, 187},
                 {{MakeLabel("Commport:", this), 8, 170, 63, 8},
                  {commport_, 73, 170, 118, 8},
                  {MakeLabel("Baudrate:", this), 8, 159, 63, 8},
                  {baudrate_, 73, 159, 30, 8},
                  {MakeLabel("Initstrings:", this), 8, 149, 63, 8},
                  {initStrings_, 71, 137, 79, 20},
                  {MakeLabel("Dialprefix:", this), 8, 127, 63, 8},
                  {dialPrefix_, 73, 127, 67, 8},
                  {MakeLabel("Retry delay:", this), 8, 116, 63, 8},
                  {retryDelay_, 73, 116, 36, 8},
                  {MakeLabel("sec", this), 112, 116, 20, 8},
                  {MakeLabel("Max tries:", this), 8, 105, 63, 8},
                  {retryMax_, 73, 105, 36, 8},
                  {MakeLabel("Ok:", this), 8, 88, 63, 8},
                  {ok_, 73, 88, 67, 8},
                  {MakeLabel("No carrier:", this), 8, 77, 63, 8},
                  {noCarrier_, 73, 77, 67, 8},
                  {MakeLabel("Busy:", this), 8, 66, 63, 8},
                  {busy_, 73, 66, 67, 8},
                  {MakeLabel("No dialtone:", this), 8, 55, 63, 8},
                  {noDialtone_, 73, 55, 67, 8},
                  {MakeLabel("Connect:", this), 8, 44, 63, 8},
                  {connect_, 73, 44, 67, 8}});
}

QWidget* ModemPage::FocusControl() const { return commport_; }

QWidget* ModemPage::UnfitField() const
{
    if (!PathFits(commport_, "Commport"))
        return commport_;
    if (!IsPortSetting(PathText(commport_))) {
        ShowWarning(FormatText("Commport: %s names neither a device such as /dev/ttyUSB0 nor a "
                               "port number such as 1. Nothing was stored; please correct it.",
                               PathText(commport_).c_str()));
        return commport_;
    }
    Configuration probe{};
    if (!FitsSetting("Initstrings (a line end counts as two)", InitStringsText(initStrings_).size(),
                     sizeof probe.modemInitStrings - 1))
        return initStrings_;
    return nullptr;
}

void ModemPage::Store(Settings& settings) const
{
    // Only what the user changed is stored: a setting merely shown stays as it was.
    Configuration& c = settings.configuration;
    if (commport_->isModified())
        c.modemComportString = PathText(commport_);
    if (baudrate_->isModified()) {
        StoreField(baudrate_, c.modemBaudrateString);
        c.modemBaudrate = ParseSettingNumber(FieldText(c.modemBaudrateString));
    }
    if (initStrings_->toPlainText() != initShown_)
        SetField(c.modemInitStrings, InitStringsText(initStrings_));
    StoreUpperCase(dialPrefix_, c.modemDialPrefix);
    if (retryDelay_->isModified())
        c.modemRetryDelay =
            static_cast<std::uint16_t>(ParseSettingNumber(ToLatin1(retryDelay_->text())));
    if (retryMax_->isModified())
        c.modemRetryMax =
            static_cast<std::uint16_t>(ParseSettingNumber(ToLatin1(retryMax_->text())));
    StoreUpperCase(ok_, c.modemOk);
    StoreUpperCase(noCarrier_, c.modemNoCarrier);
    StoreUpperCase(busy_, c.modemBusy);
    StoreUpperCase(noDialtone_, c.modemNoDialtone);
    StoreUpperCase(connect_, c.modemConnect);
}

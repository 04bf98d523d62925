#include "ui/settings/node_page.h"

#include <utility>

#include <QCheckBox>
#include <QLineEdit>

#include "settings/settings_values.h"
#include "ui/kit/dialog_units.h"
#include "ui/kit/page_fields.h"

NodePage::NodePage(const Settings& settings, QWidget* parent)
    : SettingsPage(parent)
{
    const Configuration& c = settings.configuration;
    siteName_ = MakeFieldEntry("siteName", c.nodeName, this);
    yourName_ = MakeFieldEntry("yourName", c.nodeUser, this);
    location_ = MakeFieldEntry("location", c.nodeLocation, this);
    phone_ = MakePathEntry("phone", c.nodePhone, this);
    netmail_ = MakePathEntry("netmail", c.dirNetmail, this);
    incoming_ = MakePathEntry("incoming", c.dirIncoming, this);
    nodelist_ = MakePathEntry("nodelist", c.dirNodelist, this);
    temp_ = MakePathEntry("temp", c.dirTemp, this);
    outbound_ = MakePathEntry("outbound", c.dirOutbound, this);
    outbound_->setToolTip(QStringLiteral(
        "The tosser's BinkleyTerm-style outbound, as its OUTBOUND (crashmail) or Outbound (hpt) "
        "names it; every call sends what it holds for the system called. Empty for none."));
    tossCommand_ = MakePathEntry("tossCommand", c.miscTossCommand, this);
    tossAfterCall_ = MakeCheckBox("Toss after a call that received mail", "tossAfterCall",
                                  c.optionTossAfterCall != 0, this);
    tossAfterCall_->setToolTip(
        QStringLiteral("Runs the toss command (for example \"crashmail SETTINGS "
                       "/home/point/fido/crashmail.prefs TOSS\") "
                       "after calls that stored mail packets or bundles in Incoming."));
    displayEmsi_ =
        MakeCheckBox("Display EMSI values", "displayEmsi", c.optionDisplayEmsi != 0, this);
    checkEmsiCrc_ =
        MakeCheckBox("Check EMSI CRC value", "checkEmsiCrc", c.optionEmsiCRCCheck != 0, this);
    LayOutDialog(this, {197, 187},
                 {{MakeLabel("Site name:", this), 8, 172, 78, 8},
                  {siteName_, 88, 172, 103, 8},
                  {MakeLabel("Your name:", this), 8, 161, 78, 8},
                  {yourName_, 88, 161, 103, 8},
                  {MakeLabel("Location:", this), 8, 150, 78, 8},
                  {location_, 88, 150, 103, 8},
                  {MakeLabel("Phonenumber:", this), 8, 139, 78, 8},
                  {phone_, 88, 139, 103, 8},
                  {MakeLabel("Netmail:", this), 8, 128, 78, 8},
                  {netmail_, 88, 128, 103, 8},
                  {MakeLabel("Incoming:", this), 8, 117, 78, 8},
                  {incoming_, 88, 117, 103, 8},
                  {MakeLabel("Nodelist:", this), 8, 106, 78, 8},
                  {nodelist_, 88, 106, 103, 8},
                  {MakeLabel("Temp:", this), 8, 95, 78, 8},
                  {temp_, 88, 95, 103, 8},
                  {MakeLabel("Outbound:", this), 8, 84, 78, 8},
                  {outbound_, 88, 84, 103, 8},
                  {MakeLabel("Toss command:", this), 8, 73, 78, 8},
                  {tossCommand_, 88, 73, 103, 8},
                  {tossAfterCall_, 19, 60, 170, 10},
                  {displayEmsi_, 19, 49, 138, 10},
                  {checkEmsiCrc_, 19, 38, 138, 10}});
}

QWidget* NodePage::FocusControl() const { return siteName_; }

QWidget* NodePage::UnfitField() const
{
    // A directory must leave room for the "/" that storing appends.
    const std::pair<QLineEdit*, const char*> directories[] = {{netmail_, "Netmail"},
                                                              {incoming_, "Incoming"},
                                                              {nodelist_, "Nodelist"},
                                                              {temp_, "Temp"},
                                                              {outbound_, "Outbound"}};
    if (!PathFits(phone_, "Phonenumber"))
        return phone_;
    for (const auto& [entry, label] : directories) {
        if (!FitsSetting(label, AsDirectory(PathText(entry)).size(), kMaxSettingText))
            return entry;
    }
    if (!PathFits(tossCommand_, "Toss command"))
        return tossCommand_;
    return nullptr;
}

void NodePage::Store(Settings& settings) const
{
    Configuration& c = settings.configuration;
    StoreField(siteName_, c.nodeName);
    StoreField(yourName_, c.nodeUser);
    StoreField(location_, c.nodeLocation);
    c.nodePhone = PathText(phone_);
    c.dirNetmail = AsDirectory(PathText(netmail_));
    c.dirIncoming = AsDirectory(PathText(incoming_));
    c.dirNodelist = AsDirectory(PathText(nodelist_));
    c.dirTemp = AsDirectory(PathText(temp_));
    c.dirOutbound = AsDirectory(PathText(outbound_));
    c.miscTossCommand = PathText(tossCommand_);
    c.optionTossAfterCall = tossAfterCall_->isChecked() ? 1 : 0;
    c.optionDisplayEmsi = displayEmsi_->isChecked() ? 1 : 0;
    c.optionEmsiCRCCheck = checkEmsiCrc_->isChecked() ? 1 : 0;
}

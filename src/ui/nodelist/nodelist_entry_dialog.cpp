#include "ui/nodelist/nodelist_entry_dialog.h"

#include <optional>

#include <QCheckBox>
#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

#include "core/configuration.h"
#include "core/log.h"
#include "nodelist/flags_file.h"
#include "nodelist/internet_flags.h"
#include "nodelist/nodelist_search.h"
#include "nodelist/nodelist_warnings.h"
#include "ui/kit/dialog_controls.h"
#include "ui/kit/dialog_units.h"
#include "ui/kit/window_memory.h"

namespace {

// The markers only show what the list says: a click changes nothing.
template <typename Button> class FixedMarker : public Button {
public:
    FixedMarker(const char* text, const char* name, QWidget* parent)
        : Button(QString::fromLatin1(text), parent)
    {
        this->setObjectName(QString::fromLatin1(name));
        this->setAutoExclusive(false);
        this->setFocusPolicy(Qt::NoFocus);
    }

protected:
    void nextCheckState() override {}
};

class NodelistEntryDialog : public QDialog {
public:
    NodelistEntryDialog(QWidget* owner, const std::string& address, const NodelistEntry* entry,
                        const FlagsRecord* flags)
        : QDialog(owner)
    {
        setWindowTitle(QStringLiteral("Osgrave Tidewell/2 - Nodelist Entry"));
        UseTitleBarOnly(this);
        QPushButton* ok = MakeButton("OK", "ok", this);
        ok->setDefault(true);
        connect(ok, &QPushButton::clicked, this, &QDialog::accept);
        auto* zc = new FixedMarker<QRadioButton>("ZC", "zc", this);
        auto* rc = new FixedMarker<QRadioButton>("RC", "rc", this);
        auto* host = new FixedMarker<QRadioButton>("Host", "host", this);
        auto* hub = new FixedMarker<QRadioButton>("Hub", "hub", this);
        auto* cm = new FixedMarker<QCheckBox>("CM", "cm", this);
        QLineEdit* sysop = Field("sysop");
        QLineEdit* shownAddress = Field("address");
        QLineEdit* site = Field("site");
        QLineEdit* location = Field("location");
        QLineEdit* phone = Field("phone");
        QLineEdit* baud = Field("baud");
        QLineEdit* flagsField = Field("flags");
        QLineEdit* binkp = Field("binkp");
        LayOutDialog(this, {266, 123},
                     {
                         {MakeLabel("Sysop", this), 8, 108, 64, 9},
                         {sysop, 74, 108, 182, 9},
                         {MakeLabel("Address", this), 8, 96, 64, 9},
                         {shownAddress, 74, 96, 182, 9},
                         {MakeLabel("Site", this), 8, 84, 64, 9},
                         {site, 74, 84, 182, 9},
                         {MakeLabel("Location", this), 8, 72, 64, 9},
                         {location, 74, 72, 182, 9},
                         {MakeLabel("Phonenumber", this), 8, 60, 64, 9},
                         {phone, 74, 60, 182, 9},
                         {MakeLabel("Baudrate", this), 8, 48, 64, 9},
                         {baud, 74, 48, 182, 9},
                         {MakeLabel("Flags", this), 8, 36, 64, 9},
                         {flagsField, 74, 36, 182, 9},
                         {MakeLabel("Binkp", this), 8, 24, 64, 9},
                         {binkp, 74, 24, 182, 9},
                         {zc, 74, 7, 34, 10},
                         {rc, 110, 7, 34, 10},
                         {host, 146, 7, 34, 10},
                         {hub, 182, 7, 34, 10},
                         {cm, 222, 7, 34, 10},
                         {ok, 15, 5, 40, 14},
                     });
        ok->setFocus();
        if (entry == nullptr)
            return;
        sysop->setText(FromLatin1(entry->sysop));
        shownAddress->setText(FromLatin1(address));
        site->setText(FromLatin1(entry->system));
        location->setText(FromLatin1(entry->location));
        phone->setText(FromLatin1(entry->phone));
        baud->setText(QString::number(entry->baud));
        zc->setChecked(entry->zoneCoordinator);
        rc->setChecked(entry->regionCoordinator);
        host->setChecked(entry->host);
        hub->setChecked(entry->hub);
        cm->setChecked(entry->continuousMail);
        if (flags == nullptr)
            return;
        flagsField->setText(FromLatin1(flags->flags));
        const NetAddress listed{entry->zone, entry->net, entry->node, entry->point};
        if (std::optional<BinkpHost> found = BinkpHostOf(listed, flags->systemName, flags->flags))
            binkp->setText(FromLatin1(FormatBinkpHost(*found) + " (" +
                                      std::string(DescribeSource(found->source)) + ")"));
    }

private:
    QLineEdit* Field(const char* name)
    {
        auto* field = new QLineEdit(this);
        field->setObjectName(QString::fromLatin1(name));
        field->setReadOnly(true);
        return field;
    }
};

} // namespace

void ShowNodelistEntry(QWidget* owner, const std::string& address)
{
    const Configuration configuration = SettingsSnapshot().configuration;
    NodelistSearch search;
    (void)OpenNodelistSearch(search, address, configuration.nodeIndexPath,
                             configuration.nodeDataPath, SearchMode::ByAddress);
    NodelistEntry entry;
    SearchResult result = NodelistSearchNext(search, entry);
    CloseNodelistSearch(search);
    // An internal error of the search shows the dialog with empty fields.
    if (result != SearchResult::Found && result != SearchResult::InvalidMode) {
        ShowWarning(FirstResultWarning(result));
        return;
    }
    // A list compiled before the flags file existed shows no flags.
    FlagsRecord flags;
    const bool flagsFound = result == SearchResult::Found &&
                            FindFlagsRecord(configuration.nodeFlagsPath,
                                            {entry.zone, entry.net, entry.node, entry.point},
                                            flags) == FlagsLookup::Found;
    NodelistEntryDialog dialog(owner, address, result == SearchResult::Found ? &entry : nullptr,
                               flagsFound ? &flags : nullptr);
    CentreOver(dialog, owner);
    dialog.exec();
}

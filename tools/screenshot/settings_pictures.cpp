#include "settings_pictures.h"

#include <QApplication>
#include <QLineEdit>
#include <QTabWidget>

#include "core/fixed_text.h"
#include "ui/settings/first_run_wizard.h"
#include "ui/settings/settings_notebook.h"

namespace {

BossInfo SampleBoss()
{
    BossInfo boss{};
    SetField(boss.bossName, "Bay Hub");
    boss.bossPhone = "binkp:hub.example.net|1-510-555-0110";
    boss.bossAddress = {1, 100, 10, 0};
    boss.pointAddress = {1, 100, 10, 7};
    SetField(boss.bossAddressString, FormatNetAddress(boss.bossAddress));
    SetField(boss.pointAddressString, FormatNetAddress(boss.pointAddress));
    SetField(boss.routeTo, "1:* 2:* 3:*");
    SetField(boss.passwordSession, "Secret");
    SetField(boss.passwordPacket, "Packet");
    return boss;
}

Settings SampleSettings()
{
    Settings settings{};
    Configuration& c = settings.configuration;
    c.dirNetmail = "/home/point/tidewell/netmail/";
    c.dirIncoming = "/home/point/tidewell/inbound/";
    c.dirNodelist = "/home/point/tidewell/nodelist/";
    c.dirTemp = "/home/point/tidewell/temp/";
    c.modemComportString = "/dev/ttyUSB0";
    SetField(c.modemBaudrateString, "38400");
    SetField(c.modemInitStrings, "ATZ\r\nAT&C1&D2");
    SetField(c.modemDialPrefix, "ATDT");
    c.modemRetryDelay = 60;
    c.modemRetryMax = 5;
    SetField(c.modemOk, "OK");
    SetField(c.modemNoCarrier, "NO CARRIER");
    SetField(c.modemBusy, "BUSY");
    SetField(c.modemNoDialtone, "NO DIAL");
    SetField(c.modemConnect, "CONNECT");
    SetField(c.nodeName, "Pat's Point");
    SetField(c.nodeUser, "Pat Point");
    SetField(c.nodeLocation, "Oakland CA");
    c.nodePhone = "-Unpublished-";
    c.miscTossCommand = "crashmail TOSS";
    c.optionEmsiCRCCheck = 1;
    c.soundAbout = "/usr/share/sounds/alsa/Front_Left.wav";
    c.soundFinished = "/usr/share/sounds/alsa/Front_Center.wav";
    c.soundAborted = "/usr/share/sounds/alsa/Rear_Center.wav";
    c.startupAutoPoll = 1;
    c.startupPollDelay = 30;
    c.autotruncateEnabled = 1;
    c.autotruncateSize = 1;
    c.autotruncateMinKb = 256;
    c.autotruncateMaxKb = 1024;
    c.autotruncateMinDays = 14;
    c.autotruncateMaxDays = 60;
    settings.bossTable[0] = SampleBoss();
    return settings;
}

} // namespace

bool RenderSettingsPictures(const std::string& directory)
{
    const char* const names[] = {"settings-modem.png", "settings-node.png", "settings-options.png",
                                 "settings-sounds.png", "settings-boss.png"};
    Settings before = SettingsSnapshot();
    ReplaceSettings(SampleSettings());
    bool saved = true;
    {
        // Not closed: a picture stores nothing.
        SettingsNotebook notebook;
        notebook.Open();
        for (int tab = 0; tab < notebook.Tabs()->count(); ++tab) {
            notebook.Tabs()->setCurrentIndex(tab);
            QApplication::processEvents();
            saved =
                notebook.grab().save(QString::fromStdString(directory + "/" + names[tab]), "PNG") &&
                saved;
        }
    }
    {
        // The first-run assistant on its boss page, filled in as a new point would.
        FirstRunWizard wizard(nullptr);
        wizard.show();
        wizard.next();
        const std::pair<const char*, const char*> typed[] = {
            {"bossName", "Bay Hub"},
            {"bossAddress", "1:100/10"},
            {"bossPhone", "binkp:hub.example.net"}};
        for (const auto& [field, text] : typed)
            wizard.findChild<QLineEdit*>(QString::fromLatin1(field))
                ->setText(QString::fromLatin1(text));
        QApplication::processEvents();
        saved = wizard.grab().save(QString::fromStdString(directory + "/first-run.png"), "PNG") &&
                saved;
    }
    ReplaceSettings(before);
    return saved;
}

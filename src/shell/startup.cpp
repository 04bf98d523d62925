#include "shell/startup.h"

#include <QMessageBox>

#include "core/configuration.h"
#include "core/log.h"
#include "core/sound.h"

StartupOutcome PrepareStartup(StartupLocks& locks, std::string& settingsWarning)
{
    // A failure has shown its box; the window still opens so that the settings can be mended.
    (void)ConfigurationLoad(settingsWarning);
    Settings settings = SettingsSnapshot();
    if (settings.configuration.soundEnabled != 0 && !SoundInit()) {
        ShowWarning("Unable to initialize the soundsystem");
        settings.configuration.soundEnabled = 0;
        ReplaceSettings(settings);
    }
    locks.instance = std::make_unique<SingleInstanceLock>(kMainWindowClass);
    if (!locks.instance->IsHeld()) {
        ShowError("There is already a copy of the Osgrave Tidewell/2 running.");
        return StartupOutcome::AlreadyRunning;
    }
    locks.directory = std::make_unique<WorkingDirectoryLock>();
    if (locks.directory->IsInUse()) {
        ShowError("twpoll or another copy of the Osgrave Tidewell/2 is working in this directory.");
        return StartupOutcome::AlreadyRunning;
    }
    return StartupOutcome::Continue;
}

void ShowStartupWarning(QWidget* window, const std::string& text)
{
    if (text.empty())
        return;
    auto* box =
        new QMessageBox(QMessageBox::Warning, QStringLiteral("Warning"),
                        QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size())),
                        QMessageBox::Ok, window);
    box->setObjectName(QStringLiteral("startupWarning"));
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::NonModal);
    box->show();
}

#include "ui/settings/sounds_page.h"

#include <QFileDialog>
#include <QPushButton>

#include "core/sound.h"
#include "ui/kit/dialog_units.h"
#include "ui/kit/page_fields.h"

SoundsPage::SoundsPage(const Settings& settings, QWidget* parent)
    : SettingsPage(parent)
{
    const Configuration& c = settings.configuration;
    SoundRow about = MakeSoundRow("about", c.soundAbout);
    SoundRow finished = MakeSoundRow("finished", c.soundFinished);
    SoundRow aborted = MakeSoundRow("aborted", c.soundAborted);
    about_ = about.entry;
    finished_ = finished.entry;
    aborted_ = aborted.entry;
    enabled_ = MakeCheckBox("Enable systemsounds", "enabled", c.soundEnabled != 0, this);
    LayOutDialog(this, {197, 187},
                 {{MakeLabel("About", this), 13, 167, 58, 9},
                  {about.choose, 74, 167, 55, 11},
                  {about.test, 144, 167, 40, 11},
                  {about.entry, 13, 155, 170, 9},
                  {MakeLabel("Poll finished", this), 13, 142, 58, 9},
                  {finished.choose, 74, 142, 55, 11},
                  {finished.test, 144, 142, 40, 11},
                  {finished.entry, 13, 130, 170, 9},
                  {MakeLabel("Poll aborted", this), 12, 117, 58, 9},
                  {aborted.choose, 74, 117, 55, 11},
                  {aborted.test, 144, 117, 40, 11},
                  {aborted.entry, 12, 105, 170, 9},
                  {enabled_, 44, 30, 108, 10}});
}

SoundsPage::SoundRow SoundsPage::MakeSoundRow(const char* objectName, const std::string& file)
{
    QLineEdit* entry = MakePathEntry(objectName, file, this);
    std::string name = objectName;
    QPushButton* choose = MakeButton("filedialog", (name + "File").c_str(), this);
    QPushButton* test = MakeButton("Test", (name + "Test").c_str(), this);
    connect(choose, &QPushButton::clicked, this, [this, entry] {
        QString chosen = QFileDialog::getOpenFileName(this, QStringLiteral("Choose audiofile"),
                                                      QString(), QStringLiteral("*.wav"));
        if (!chosen.isEmpty())
            entry->setText(chosen);
    });
    // The test plays even when the sounds are switched off.
    connect(test, &QPushButton::clicked, this,
            [entry] { PlaySound(PathText(entry), SoundPlay::Always); });
    return {entry, choose, test};
}

QWidget* SoundsPage::FocusControl() const { return about_; }

QWidget* SoundsPage::UnfitField() const
{
    if (!PathFits(about_, "About"))
        return about_;
    if (!PathFits(finished_, "Poll finished"))
        return finished_;
    if (!PathFits(aborted_, "Poll aborted"))
        return aborted_;
    return nullptr;
}

void SoundsPage::Store(Settings& settings) const
{
    Configuration& c = settings.configuration;
    c.soundAbout = PathText(about_);
    c.soundFinished = PathText(finished_);
    c.soundAborted = PathText(aborted_);
    c.soundEnabled = enabled_->isChecked() ? 1 : 0;
}

#pragma once

#include <array>

#include <QWidget>

#include "core/configuration.h"

class QCloseEvent;
class QTabWidget;
class SettingsPage;

// "Osgrave Tidewell/2 - Settings": a window with the tabs "Modem", "Node", "Options", "Sounds"
// and "Boss" on the right, each page made the first time its tab is chosen. It works on a copy of
// the settings taken when it opens; closing it stores the pages that were shown into that copy
// and makes it the program's settings. Nothing is saved to the profile here.
class SettingsNotebook : public QWidget {
    Q_OBJECT
public:
    explicit SettingsNotebook(QWidget* parent = nullptr);

    // Sizes the window to its largest page, places it near the lower left of the screen and
    // shows it with the first page.
    void Open();
    // The page of a tab once it was shown, else null.
    [[nodiscard]] SettingsPage* Page(int tab) const;
    [[nodiscard]] QTabWidget* Tabs() const { return tabs_; }

signals:
    // The pages were stored and the settings replaced.
    void Closed();

protected:
    // Refused, with the page turned to the field, while a text does not fit its setting.
    void closeEvent(QCloseEvent* event) override;

private:
    void ShowPage(int tab);

    Settings settings_;
    QTabWidget* tabs_;
    std::array<SettingsPage*, 5> pages_{};
    bool closed_ = false;
};

// The Setup command's notebook: opens it and returns once it was closed, the settings then
// replaced; the other windows stay usable meanwhile. False when nothing was stored: a notebook was
// open already (it is brought to the front) or the program ended while it was open.
[[nodiscard]] bool OpenSettingsNotebook();

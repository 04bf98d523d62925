#pragma once

#include <array>

#include <QWidget>

#include "core/configuration.h"

class QCloseEvent;
class QKeyEvent;
class QPushButton;
class QTabWidget;
class SettingsPage;

// "Osgrave Tidewell/2 - Settings": a window with the tabs "Modem", "Node", "Options", "Sounds"
// and "Boss" on the right, each page made the first time its tab is chosen, and OK and Cancel
// below. It works on a copy of the settings taken when it opens; OK stores the pages that were
// shown into that copy and makes it the program's settings, Cancel (or Esc) drops every edit, and
// closing the window asks which of the two when something was changed. Nothing is saved to the
// profile here.
class SettingsNotebook : public QWidget {
    Q_OBJECT
public:
    explicit SettingsNotebook(QWidget* parent = nullptr);

    // Sizes the window to its largest page, puts it where it was left (else centred over the
    // active window) and shows it with the first page.
    void Open();
    // The page of a tab once it was shown, else null.
    [[nodiscard]] SettingsPage* Page(int tab) const;
    [[nodiscard]] QTabWidget* Tabs() const { return tabs_; }

    // Whether the notebook closed with its pages stored and the settings replaced.
    [[nodiscard]] bool Stored() const { return stored_; }

signals:
    // The notebook closed, stored or not.
    void Closed();

protected:
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void ShowPage(int tab);
    // Tab goes from the last control of a page made later on to OK and Cancel.
    void ChainButtonsAfter(const QWidget* page);
    // Every change the user makes in a page marks the notebook as changed.
    void WatchChanges(QWidget* page);
    // OK: false, with the page turned to the field, while a value cannot be stored.
    bool StorePages();
    void Finish(bool stored);

    Settings settings_;
    QTabWidget* tabs_;
    QPushButton* ok_;
    QPushButton* cancel_;
    std::array<SettingsPage*, 5> pages_{};
    bool closed_ = false;
    bool decided_ = false; // OK or Cancel was chosen
    bool stored_ = false;
    bool changed_ = false;
};

// The Setup command's notebook: opens it and returns once it was closed, the settings then
// replaced; the other windows stay usable meanwhile. False when nothing was stored: a notebook was
// open already (it is brought to the front) or the program ended while it was open.
[[nodiscard]] bool OpenSettingsNotebook();

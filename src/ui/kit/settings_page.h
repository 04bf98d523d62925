#pragma once

#include <QWidget>

#include "core/configuration.h"

// One page of the settings notebook. It fills its controls from the settings when it is created
// and writes them back once, when the notebook closes; a page never shown writes nothing.
class SettingsPage : public QWidget {
public:
    using QWidget::QWidget;

    // The control that gets the focus each time the page is shown.
    [[nodiscard]] virtual QWidget* FocusControl() const = 0;
    // The first field whose text does not fit its setting, after a warning naming it; null when
    // every text fits.
    [[nodiscard]] virtual QWidget* UnfitField() const { return nullptr; }
    virtual void Store(Settings& settings) const = 0;
};

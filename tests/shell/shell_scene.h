#pragma once

#include <QApplication>
#include <QDialog>
#include <QMessageBox>
#include <QSettings>
#include <QStringList>
#include <QTimer>

#include "core/configuration.h"
#include "platform/window_port.h"
#include "scratch_dir.h"
#include "shell/qt_window_port.h"

// One front-end test: a fresh working directory, the Qt window port installed, empty settings, and
// the user's window settings kept in that directory.
class ShellScene {
public:
    ShellScene()
        : workingDirectory_(scratch_.Path())
    {
        SetWindowPort(&port);
        ReplaceSettings(Settings{});
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope,
                           QString::fromStdString(scratch_.File("config")));
    }
    ~ShellScene() { SetWindowPort(nullptr); }
    ShellScene(const ShellScene&) = delete;
    ShellScene& operator=(const ShellScene&) = delete;

    [[nodiscard]] const ScratchDir& Directory() const { return scratch_; }

    QtWindowPort port;

private:
    ScratchDir scratch_;
    WorkingDirectoryScope workingDirectory_;
};

// Closes every modal dialog or box as soon as it shows, noting its title and text.
class ModalCloser {
public:
    ModalCloser()
    {
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            QWidget* modal = QApplication::activeModalWidget();
            if (modal == nullptr)
                return;
            QString text;
            if (auto* box = qobject_cast<QMessageBox*>(modal))
                text = box->text();
            seen.append(modal->windowTitle() + (text.isEmpty() ? QString() : ": " + text));
            if (auto* dialog = qobject_cast<QDialog*>(modal))
                dialog->done(QDialog::Accepted);
        });
        timer_.start(10);
    }

    QStringList seen;

private:
    QTimer timer_;
};

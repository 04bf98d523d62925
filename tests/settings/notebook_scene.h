#pragma once

#include <string>

#include <QLineEdit>
#include <QSettings>
#include <QStringList>

#include "core/configuration.h"
#include "dialog_scene.h"
#include "platform/recording_window_port.h"
#include "scratch_dir.h"
#include "ui/settings/settings_notebook.h"

// A fresh working directory with a recording window port, so boxes are noted instead of shown, and
// the user's window settings kept in it.
class NotebookScene {
public:
    NotebookScene()
    {
        SetWindowPort(&port);
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope,
                           QString::fromStdString(scratch_.File("config")));
    }
    ~NotebookScene()
    {
        SetWindowPort(nullptr);
        ReplaceSettings(Settings{});
    }
    NotebookScene(const NotebookScene&) = delete;
    NotebookScene& operator=(const NotebookScene&) = delete;

    [[nodiscard]] std::string File(const std::string& name) const { return scratch_.File(name); }
    [[nodiscard]] QStringList BoxTexts() const
    {
        QStringList texts;
        for (const RecordingWindowPort::Box& box : port.Boxes())
            texts.append(QString::fromStdString(box.text));
        return texts;
    }

    // The texts of the questions asked.
    [[nodiscard]] QStringList Questions() const
    {
        QStringList texts;
        for (const RecordingWindowPort::Box& box : port.Boxes()) {
            if (box.question)
                texts.append(QString::fromStdString(box.text));
        }
        return texts;
    }

    RecordingWindowPort port;

private:
    ScratchDir scratch_;
    WorkingDirectoryScope workingDirectory_{scratch_.Path()};
};

// Types text into the entry of that name, as a user replaces what it held.
inline void Type(QWidget* parent, const char* name, const QString& text)
{
    auto* entry = Child<QLineEdit>(parent, name);
    entry->selectAll();
    entry->insert(text);
}

// The settings notebook that is open; the test ends when there is none.
inline SettingsNotebook* OpenedNotebook()
{
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (auto* notebook = qobject_cast<SettingsNotebook*>(window))
            return notebook;
    }
    qFatal("no settings notebook open");
}

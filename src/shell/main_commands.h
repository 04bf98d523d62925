#pragma once

#include <functional>
#include <span>

#include <QKeySequence>
#include <QString>

// The command ids of the main menu.
enum class CommandId : int {
    Global = 1000,
    Quit = 1001,
    About = 1002,
    Setup = 1003,
    RescanMailQueue = 1004,
    Mailer = 1005,
    SendAllMailToBosses = 1006,
    PollAllBosses = 1007,
    SendAllMail = 1008,
    ChangePollQueue = 1009,
    ClearPollQueue = 1010,
    StopPolling = 1011,
    AbortPolling = 1012,
    TransmitFile = 1013,
    RequestFile = 1014,
    ContinuePolling = 1015,
    Control = 1016,
    SearchInNodelist = 1017,
    SendAreaMgrRequest = 1018,
    SendFileMgrRequest = 1019,
    TossTheMail = 1020,
};

// One entry of the menu: a "~" marks the mnemonic letter.
struct MenuCommand {
    CommandId menu; // the submenu it belongs to
    CommandId id;
    const char* text;
    bool separatorAfter;
};

struct MenuBarEntry {
    CommandId id;
    const char* text;
};

[[nodiscard]] std::span<const MenuBarEntry> MenuBarEntries();
// The items of every submenu, in menu order.
[[nodiscard]] std::span<const MenuCommand> MenuCommands();
// The keys of the everyday commands; none for the others.
[[nodiscard]] QKeySequence CommandShortcut(CommandId id);
// A menu text as Qt writes it: "~" becomes "&".
[[nodiscard]] QString MenuText(const char* text);

class QWidget;

// An action whose dialogs and windows belong to the given window.
using WindowAction = std::function<void(QWidget* owner)>;

// What the main window's commands and its creation start in the other parts of the program. An
// empty action does nothing.
struct MainActions {
    WindowAction openPollThread; // the owner of the EMSI info windows of its calls
    std::function<void()> openPackNetmailThread;
    // Returns when the notebook was closed; false when it stored nothing, so there is nothing to
    // save.
    std::function<bool()> openSettingsNotebook;
    WindowAction searchInNodelist;
    WindowAction changePollQueue;
    std::function<void()> clearPollQueue;
    std::function<void()> continuePolling;
    std::function<void()> stopPolling;
    std::function<void()> abortPolling;
    std::function<void()> queueBossesWithMail;
    std::function<void()> queueAllBosses;
    std::function<void()> queueAllMail;
    WindowAction transmitFile;
    WindowAction requestFile;
    WindowAction sendAreaMgrRequest;
    WindowAction sendFileMgrRequest;
    // Closing: sets the poll thread's terminate flag and wakes it.
    std::function<void()> terminatePolling;
};

// Runs work on the GUI thread once no scan thread is at work: a scan there waits for this thread
// to show its log lines, so a scan here must not wait for it.
void AfterRunningScans(std::function<void()> work);

// The actions of the running program.
[[nodiscard]] MainActions ProgramActions();

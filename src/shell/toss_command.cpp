#include "shell/toss_command.h"

#include <cerrno>
#include <cstdlib>

#include "core/configuration.h"
#include "core/fixed_text.h"
#include "core/log.h"
#include "platform/program_start.h"

ProgramLaunch TossLaunch(std::string_view tossCommand, const std::string& terminal)
{
    auto [program, arguments] = SplitCommand(tossCommand);
    if (terminal.empty())
        return {program, arguments};
    // Debian's terminal emulators all take -T for the title and -e for the program to run.
    std::vector<std::string> terminalArguments = {"-T", kTossTitle, "-e", program};
    terminalArguments.insert(terminalArguments.end(), arguments.begin(), arguments.end());
    return {terminal, terminalArguments};
}

std::string FindTerminal()
{
    // Without a display a terminal window cannot open, and would take the program down with it.
    const char* display = std::getenv("DISPLAY");
    if (display == nullptr || display[0] == '\0')
        return {};
    for (const char* terminal : {"x-terminal-emulator", "xterm"}) {
        if (!FindProgram(terminal).empty())
            return terminal;
    }
    return {};
}

void StartTossCommand()
{
    std::string tossCommand(SettingsSnapshot().configuration.miscTossCommand);
    // A terminal would start even for a missing program and only show the failure in its window.
    int error = FindProgram(SplitCommand(tossCommand).program).empty() ? ENOENT : 0;
    if (error == 0) {
        ProgramLaunch launch = TossLaunch(tossCommand, FindTerminal());
        error = StartIndependentProgram(launch.program, launch.arguments);
    }
    if (error != 0)
        WriteLog("DosStartSession error: return code = %ld", static_cast<long>(error));
}

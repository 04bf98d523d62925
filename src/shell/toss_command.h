#pragma once

#include <string>
#include <string_view>
#include <vector>

inline constexpr const char* kTossTitle = "Osgrave Tidewell/2 - Toss process";

struct ProgramLaunch {
    std::string program;
    std::vector<std::string> arguments;
    bool operator==(const ProgramLaunch&) const = default;
};

// How to start tossCommand: the text before the first blank is the program, the words after it its
// arguments. With a terminal emulator the program runs in a window of its own titled kTossTitle;
// with an empty terminal it starts by itself.
[[nodiscard]] ProgramLaunch TossLaunch(std::string_view tossCommand, const std::string& terminal);

// The terminal emulator to show text programs in; empty when none is installed or there is no
// display to show it on.
[[nodiscard]] std::string FindTerminal();

// Starts miscTossCommand on its own and never waits for it; a failure to start is logged.
void StartTossCommand();

#include "poll/toss_after_call.h"

#include <cstring>
#include <iterator>
#include <strings.h>
#include <vector>

#include "core/log.h"
#include "platform/directory_search.h"
#include "platform/program_start.h"
#include "session/alternative_name.h"

namespace {

constexpr std::size_t kLoggedOutputLines = 5;

std::vector<std::string> LastLines(const std::string& output, std::size_t count)
{
    std::vector<std::string> lines;
    std::size_t end = output.size();
    while (end > 0 && lines.size() < count) {
        std::size_t start = output.rfind('\n', end - 1);
        start = start == std::string::npos ? 0 : start + 1;
        if (end > start)
            lines.insert(lines.begin(), output.substr(start, end - start));
        end = start == 0 ? 0 : start - 1;
    }
    return lines;
}

} // namespace

bool IsMailFileName(std::string_view name)
{
    std::size_t dot = name.rfind('.');
    return (dot != std::string_view::npos && dot != 0 && name.size() - dot == 4 &&
            ::strncasecmp(name.data() + dot, ".pkt", 4) == 0) ||
           IsEchomailBundle(name);
}

std::set<std::string> FilesIn(const std::string& directory)
{
    std::vector<std::string> names = FindPlainFiles(directory.empty() ? "." : directory, "*");
    return {std::make_move_iterator(names.begin()), std::make_move_iterator(names.end())};
}

std::set<std::string> MailFilesIn(const std::string& directory)
{
    std::set<std::string> names = FilesIn(directory);
    std::erase_if(names, [](const std::string& name) { return !IsMailFileName(name); });
    return names;
}

bool RunTossCommand(const std::string& command)
{
    CommandWords words = SplitCommand(command);
    if (words.program.empty()) {
        WriteLog("No toss command is set, mail not tossed");
        return false;
    }
    WriteLog("Tossing: %s", command.c_str());
    ProgramRun run = RunProgram(words.program, words.arguments);
    if (run.error != 0) {
        WriteLog("Unable to start the toss command %s: %s", words.program.c_str(),
                 std::strerror(run.error));
        return false;
    }
    for (const std::string& line : LastLines(run.output, kLoggedOutputLines))
        WriteLog("  %s", line.c_str());
    WriteLog("The toss command ended with exit status %d", run.exitStatus);
    return run.exitStatus == 0;
}

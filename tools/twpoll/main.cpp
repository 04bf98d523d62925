// twpoll: the headless poller. Loads TW.INI from the working directory, scans and packs the netmail
// directory, queues what the arguments name and works through the poll queue once, writing the log
// as the desktop program does.
#include <atomic>
#include <cstdio>
#include <string>
#include <vector>

#include <unistd.h>

#include "core/configuration.h"
#include "core/log.h"
#include "core/net_address.h"
#include "netmail/netmail_scan.h"
#include "platform/recording_window_port.h"
#include "platform/working_directory_lock.h"
#include "poll/poll_queue.h"
#include "poll/poll_thread.h"

static const char* const kUsage =
    "Usage: twpoll [--mail | ADDRESS...]\n"
    "\n"
    "Polls the bosses of the point set up in TW.INI in the working directory, without a window.\n"
    "First the netmail directory is scanned and packed, then:\n"
    "  twpoll              every boss in use is called;\n"
    "  twpoll ADDRESS...   the systems with these addresses (zone:net/node.point, or\n"
    "                      zone:net/node for the node itself) are called;\n"
    "  twpoll --mail       every destination that has mail waiting is called.\n"
    "Log lines go to tw.log and to standard output, message boxes to standard error. Questions\n"
    "are answered with Yes. Unsuccessful calls are repeated as modemRetryMax and modemRetryDelay\n"
    "say.\n"
    "\n"
    "Exit status: 0 when every queued system was reached, 1 when some were not, 2 on bad\n"
    "arguments, a missing or unreadable TW.INI, a working directory that cannot be written, or\n"
    "while another twpoll or the desktop program works in the directory.\n";

int main(int argc, char* argv[])
{
    std::vector<std::string> addresses;
    bool allMail = false;
    for (int i = 1; i < argc; ++i) {
        std::string argument = argv[i];
        if (argument == "--help" || argument == "-h") {
            std::fputs(kUsage, stdout);
            return 0;
        }
        if (argument == "--mail") {
            allMail = true;
            continue;
        }
        NetAddress address;
        if (!ParseUserAddress(argument, address)) {
            std::fprintf(stderr, "twpoll: not an address (zone:net/node[.point]): %s\n\n%s",
                         argument.c_str(), kUsage);
            return 2;
        }
        addresses.push_back(FormatNetAddress(address));
    }
    if (allMail && !addresses.empty()) {
        std::fprintf(stderr, "twpoll: give either --mail or addresses\n\n%s", kUsage);
        return 2;
    }

    // One program at a time works with TW.INI, the log and the queues of a directory.
    WorkingDirectoryLock directoryLock;
    if (directoryLock.IsInUse()) {
        std::fprintf(stderr, "twpoll: the desktop program or another twpoll is working in this "
                             "directory; not started\n");
        return 2;
    }

    // Without a profile there is nothing to call; an empty one would only hide the mistake.
    if (::access(kProfileName, F_OK) != 0) {
        std::fprintf(stderr, "twpoll: no %s in the working directory\n", kProfileName);
        return 2;
    }

    RecordingWindowPort console;
    std::atomic<int> unreached{0};
    console.OnMessage([&unreached](const RecordingWindowPort::Message& message) {
        if (message.message != WMP_LOG_LINE)
            return;
        std::printf("%s\n", message.text.c_str());
        std::fflush(stdout);
        if (message.text.ends_with(" has been removed from the pollqueue"))
            ++unreached;
    });
    console.OnBox([](const RecordingWindowPort::Box& box) {
        std::fprintf(stderr, "%s: %s%s\n", box.title.c_str(), box.text.c_str(),
                     box.question ? " [Yes]" : "");
    });
    SetWindowPort(&console);

    if (!ConfigurationLoad()) {
        SetWindowPort(nullptr);
        return 2;
    }
    WriteLog("%s", "");
    WriteLog("Osgrave Tidewell/2 version %s started. (%s)", "5", "twpoll");
    MainPackNetmail();

    if (allMail)
        QueueAllMail();
    else if (addresses.empty())
        QueueAllBosses();
    for (const std::string& address : addresses)
        AddToPollQueue(address);
    ContinuePolling();

    RunEnd end = RunPolling(PollTiming{});
    SetWindowPort(nullptr);
    return end == RunEnd::Finished && unreached == 0 ? 0 : 1;
}

// twpoll: the headless poller. Loads TW.INI from the working directory, scans and packs the netmail
// directory, queues what the arguments name and works through the poll queue once, writing the log
// as the desktop program does.
#include <cstdio>
#include <getopt.h>
#include <string>
#include <unistd.h>
#include <vector>

#include "address/net_address.h"
#include "console_port.h"
#include "core/configuration.h"
#include "core/log.h"
#include "core/program_version.h"
#include "netmail/netmail_scan.h"
#include "platform/command_line.h"
#include "platform/work_directory.h"
#include "platform/working_directory_lock.h"
#include "poll/poll_handover.h"
#include "poll/poll_thread.h"
#include "poll/toss_after_call.h"
#include "session/transfer_message.h"

static const char* const kUsage =
    "Usage: twpoll [-q] [-C DIR] [--toss] [--mail | ADDRESS...]\n"
    "\n"
    "Polls the bosses of the point set up in TW.INI in the working directory, without a window.\n"
    "First the netmail directory is scanned and packed, then:\n"
    "  twpoll              every boss in use is called;\n"
    "  twpoll ADDRESS...   the systems with these addresses (zone:net/node.point, or\n"
    "                      zone:net/node for the node itself) are called;\n"
    "  twpoll --mail       every destination that has mail waiting is called, in the mail\n"
    "                      queue or in the tosser's outbound (dirOutbound).\n"
    "The tosser's outbound goes along in every call to a system it holds files for. With\n"
    "optionTossAfterCall set, miscTossCommand runs after a run that received mail.\n"
    "\n"
    "  -C, --directory DIR  work in DIR instead of the current directory\n"
    "  -q, --quiet          print only problems (for cron and timers)\n"
    "      --toss           run miscTossCommand after the calls in any case\n"
    "  -h, --help           show this text and end\n"
    "      --version        show the version and end\n"
    "\n"
    "Log lines go to tw.log and to standard output; on a terminal the file being transferred is\n"
    "shown on one line that keeps being updated. Message boxes go to standard error; questions\n"
    "are answered with Yes. Unsuccessful calls are repeated as modemRetryMax and modemRetryDelay\n"
    "say.\n"
    "\n"
    "When the desktop program works in the directory, twpoll hands the request to it (the\n"
    "program polls; --toss and -q do not go along), says so and ends with 0.\n"
    "\n"
    "Exit status: 0 when every queued system was reached or the desktop program took the poll,\n"
    "1 when some were not reached, 2 when twpoll could not start (bad arguments, a missing or\n"
    "unreadable TW.INI, a working directory that cannot be entered or written, or another twpoll\n"
    "or a desktop program that took no request working in the directory). A failed toss command\n"
    "is logged and does not change it.\n";

static constexpr int kExitBadStart = 2;

namespace {
struct Options {
    bool allMail = false;
    bool toss = false;
    Verbosity verbosity = Verbosity::Everything;
    std::string directory;
    std::vector<std::string> addresses;
};
} // namespace

static Parsed ParseOptions(int argc, char* argv[], Options& options)
{
    enum { kVersion = 256, kMail, kToss };
    static const option longOptions[] = {
        {"directory", required_argument, nullptr, 'C'},
        {"quiet", no_argument, nullptr, 'q'},
        {"help", no_argument, nullptr, 'h'},
        {"version", no_argument, nullptr, kVersion},
        {"mail", no_argument, nullptr, kMail},
        {"toss", no_argument, nullptr, kToss},
        {nullptr, 0, nullptr, 0},
    };
    opterr = 0;
    for (;;) {
        const int option = ::getopt_long(argc, argv, ":C:qh", longOptions, nullptr);
        if (option == -1)
            break;
        switch (option) {
        case 'C': options.directory = optarg; break;
        case 'q': options.verbosity = Verbosity::ProblemsOnly; break;
        case 'h': return Parsed::Help;
        case kVersion: return Parsed::Version;
        case kMail: options.allMail = true; break;
        case kToss: options.toss = true; break;
        case ':':
        case '?': ReportBadOption("twpoll", option, argv); return Parsed::Bad;
        }
    }
    for (int i = optind; i < argc; ++i) {
        NetAddress address;
        if (!ParseUserAddress(argv[i], address)) {
            std::fprintf(stderr, "twpoll: not an address (zone:net/node[.point]): %s\n\n", argv[i]);
            return Parsed::Bad;
        }
        options.addresses.push_back(FormatNetAddress(address));
    }
    if (options.allMail && !options.addresses.empty()) {
        std::fprintf(stderr, "twpoll: give either --mail or addresses\n\n");
        return Parsed::Bad;
    }
    return Parsed::Run;
}

static PollRequest RequestOf(const Options& options)
{
    PollRequest request;
    if (options.allMail)
        request.kind = PollRequest::Kind::AllMail;
    else if (!options.addresses.empty())
        request = {PollRequest::Kind::Systems, options.addresses};
    return request;
}

// The desktop program working in the directory polls in our place; another twpoll does not listen.
static int HandOverToTheDesktopProgram(const PollRequest& request)
{
    switch (HandPollOver(request)) {
    case HandOver::Accepted:
        std::printf("twpoll: the desktop program is working in this directory; it polls now\n");
        return 0;
    case HandOver::Refused:
        std::fprintf(stderr, "twpoll: the desktop program in this directory refused the poll\n");
        return kExitBadStart;
    case HandOver::NobodyListens: break;
    }
    std::fprintf(stderr, "twpoll: the desktop program or another twpoll is working in this "
                         "directory; not started\n");
    return kExitBadStart;
}

int main(int argc, char* argv[])
{
    Options options;
    switch (ParseOptions(argc, argv, options)) {
    case Parsed::Run: break;
    case Parsed::Help: std::fputs(kUsage, stdout); return 0;
    case Parsed::Version: std::printf("twpoll (Tidewell/2) %s\n", kProgramVersion); return 0;
    case Parsed::Bad: std::fputs(kUsage, stderr); return kExitBadStart;
    }
    std::string reason;
    if (!options.directory.empty() && !EnterDirectory(options.directory, reason)) {
        std::fprintf(stderr, "twpoll: cannot work in %s: %s\n", options.directory.c_str(),
                     reason.c_str());
        return kExitBadStart;
    }

    const PollRequest request = RequestOf(options);
    // One program at a time works with TW.INI, the log and the queues of a directory.
    WorkingDirectoryLock directoryLock;
    if (directoryLock.IsInUse())
        return HandOverToTheDesktopProgram(request);

    // Without a profile there is nothing to call; an empty one would only hide the mistake.
    if (::access(kProfileName, F_OK) != 0) {
        std::fprintf(stderr, "twpoll: no %s in the working directory\n", kProfileName);
        return kExitBadStart;
    }

    ConsolePort console(options.verbosity,
                        ::isatty(STDOUT_FILENO) ? ProgressLine::Shown : ProgressLine::Hidden);
    SetWindowPort(&console);
    // The console prints every log line, transfer lines included.
    SetTransferEcho(TransferEcho::LogOnly);

    if (!ConfigurationLoad()) {
        SetWindowPort(nullptr);
        return kExitBadStart;
    }
    WriteLog("%s", "");
    WriteLog("Osgrave Tidewell/2 version %s started. (%s)", kProgramVersion, "twpoll");
    MainPackNetmail();

    QueuePollRequest(request);

    PollRunCounts counts;
    RunEnd end = RunPolling(PollTiming{}, {}, counts);
    const Configuration& configuration = SettingsSnapshot().configuration;
    if (options.toss || (counts.mailReceived && configuration.optionTossAfterCall != 0))
        (void)RunTossCommand(configuration.miscTossCommand);
    SetWindowPort(nullptr);
    return end == RunEnd::Finished && counts.dropped == 0 ? 0 : 1;
}

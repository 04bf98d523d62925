#include <cstdio>
#include <getopt.h>
#include <memory>
#include <string>

#include <QApplication>
#include <QTimer>

#include "core/program_version.h"
#include "core/sound.h"
#include "core/starter_profile.h"
#include "platform/command_line.h"
#include "platform/work_directory.h"
#include "shell/main_window.h"
#include "shell/poll_handover_server.h"
#include "shell/qt_window_port.h"
#include "shell/shutdown.h"
#include "shell/startup.h"

static const char* const kUsage =
    "Usage: tidewell [-C DIR | --user-directory] [--minimized]\n"
    "\n"
    "Tidewell/2, a FidoNet point mailer. It reads TW.INI and writes tw.log in its working\n"
    "directory, which is the current directory unless an option names another.\n"
    "\n"
    "  -C, --directory DIR  work in DIR\n"
    "      --user-directory work in the per-user directory ~/.local/share/tidewell (under\n"
    "                       $XDG_DATA_HOME when set), made with a starter TW.INI on first start;\n"
    "                       the desktop menu starts the program this way\n"
    "      --minimized      start with the window hidden in the tray (minimized when the\n"
    "                       desktop has no tray)\n"
    "  -h, --help           show this text and end\n"
    "      --version        show the version and end\n"
    "\n"
    "Exit status: 0 after Quit, 1 when another copy runs, 2 when the program could not start\n"
    "(bad arguments, a working directory it cannot use). See tidewell(1).\n";

static constexpr int kExitBadStart = 2;

namespace {
struct Options {
    std::string directory; // empty: the current directory
    bool userDirectory = false;
    bool minimized = false;
};
} // namespace

static Parsed ParseOptions(int argc, char* argv[], Options& options)
{
    enum { kVersion = 256, kUserDirectory, kMinimized };
    static const option longOptions[] = {
        {"directory", required_argument, nullptr, 'C'},
        {"user-directory", no_argument, nullptr, kUserDirectory},
        {"minimized", no_argument, nullptr, kMinimized},
        {"help", no_argument, nullptr, 'h'},
        {"version", no_argument, nullptr, kVersion},
        {nullptr, 0, nullptr, 0},
    };
    opterr = 0;
    for (;;) {
        const int option = ::getopt_long(argc, argv, ":C:h", longOptions, nullptr);
        if (option == -1)
            break;
        switch (option) {
        case 'C': options.directory = optarg; break;
        case kUserDirectory: options.userDirectory = true; break;
        case kMinimized: options.minimized = true; break;
        case 'h': return Parsed::Help;
        case kVersion: return Parsed::Version;
        case ':':
        case '?': ReportBadOption("tidewell", option, argv); return Parsed::Bad;
        }
    }
    if (optind < argc) {
        std::fprintf(stderr, "tidewell: unexpected argument %s\n\n", argv[optind]);
        return Parsed::Bad;
    }
    if (options.userDirectory && !options.directory.empty()) {
        std::fprintf(stderr, "tidewell: give either -C or --user-directory\n\n");
        return Parsed::Bad;
    }
    return Parsed::Run;
}

// Moves into the working directory the options chose; false after saying why it cannot.
static bool EnterWorkDirectory(const Options& options)
{
    std::string directory = options.directory;
    std::string reason;
    if (options.userDirectory) {
        directory = UserWorkDirectory();
        if (directory.empty()) {
            std::fprintf(stderr, "tidewell: no home directory for --user-directory\n");
            return false;
        }
        if (PrepareWorkDirectory(directory, reason) == StarterResult::Failed) {
            std::fprintf(stderr, "tidewell: %s\n", reason.c_str());
            return false;
        }
    }
    if (!directory.empty() && !EnterDirectory(directory, reason)) {
        std::fprintf(stderr, "tidewell: cannot work in %s: %s\n", directory.c_str(),
                     reason.c_str());
        return false;
    }
    return true;
}

int main(int argc, char* argv[])
{
    Options options;
    // Before the window system: --help and --version work without a display.
    switch (ParseOptions(argc, argv, options)) {
    case Parsed::Run: break;
    case Parsed::Help: std::fputs(kUsage, stdout); return 0;
    case Parsed::Version: std::printf("tidewell (Tidewell/2) %s\n", kProgramVersion); return 0;
    case Parsed::Bad: std::fputs(kUsage, stderr); return kExitBadStart;
    }
    if (!EnterWorkDirectory(options))
        return kExitBadStart;

    // Transfer progress lines also go to standard output and must appear at once.
    std::setvbuf(stdout, nullptr, _IONBF, 0);
    // The options are ours; Qt takes its settings from the environment (QT_QPA_PLATFORM...).
    int qtArgc = 1;
    QApplication application(qtArgc, argv);
    QtWindowPort port;
    SetWindowPort(&port);

    StartupLocks locks;
    std::string settingsWarning;
    if (PrepareStartup(locks, settingsWarning) == StartupOutcome::AlreadyRunning)
        return 1;

    int result = 0;
    {
        MainWindow window(port, ProgramActions());
        PollHandoverServer handover;
        if (!options.minimized)
            window.show();
        else if (window.Tray() == nullptr)
            window.showMinimized();
        ShowStartupWarning(&window, settingsWarning);
        QTimer::singleShot(0, &window, [&window] { window.OfferFirstRun(); });
        result = application.exec();
        EndWorkers(port); // while the pages the workers send to still exist
    }
    SoundShutdown();
    SetWindowPort(nullptr);
    return result;
}

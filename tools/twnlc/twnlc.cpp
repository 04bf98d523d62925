// twnlc: compiles raw FidoNet nodelists into the Version 7 files the mailer reads, looks systems up
// in them and applies nodediffs.

#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "core/program_version.h"
#include "nodelist/compiler/nodediff.h"
#include "nodelist/compiler/nodelist_compiler.h"
#include "nodelist/nodelist_files.h"
#include "nodelist/nodelist_search.h"
#include "nodelist_check.h"
#include "platform/replacement_file.h"

static constexpr const char* kUsage = "usage: twnlc compile -o DIR NODELIST [POINTLIST...]\n"
                                      "       twnlc find -d DIR KEY\n"
                                      "       twnlc apply NODELIST NODEDIFF -o OUT\n"
                                      "       twnlc check -d DIR NODELIST [POINTLIST...]\n"
                                      "       twnlc --help | --version\n";
static constexpr const char* kHelp =
    "\n"
    "Compiles raw FidoNet nodelists into the Version 7 files that Tidewell/2 reads, looks systems\n"
    "up in them and applies nodediffs.\n"
    "\n"
    "  compile  writes Nodex.Dat, Nodex.Ndx and Sysop.Ndx of the lists into DIR\n"
    "  find     prints every system that KEY (an address or a sysop name) finds in DIR\n"
    "  apply    applies a nodediff to a nodelist and writes the new nodelist to OUT\n"
    "  check    looks every system of the raw lists up in the compiled files in DIR\n"
    "\n"
    "Exit status: 0 done, 1 nothing found or the check failed, 2 bad use or a file problem.\n"
    "See twnlc(1).\n";

// Exit codes: 0 done, 1 nothing found, the check failed or a list was refused, 2 bad use or a file
// problem.
static constexpr int kExitNotFound = 1;
static constexpr int kExitRefused = 1;
static constexpr int kExitFailure = 2;
// Returned by a command whose words do not fit it: main shows the usage.
static constexpr int kBadUse = -1;

namespace {
// The words after the subcommand: the value of one option and the rest in order.
struct Arguments {
    std::string option;
    std::vector<std::string> rest;
};
} // namespace

static bool SplitArguments(int argc, char** argv, const char* optionName, Arguments& arguments)
{
    for (int i = 2; i < argc; ++i) {
        if (std::strcmp(argv[i], optionName) == 0) {
            if (i + 1 >= argc)
                return false;
            arguments.option = argv[++i];
        } else {
            arguments.rest.push_back(argv[i]);
        }
    }
    return !arguments.option.empty();
}

static int Compile(const Arguments& arguments)
{
    if (arguments.rest.empty())
        return kBadUse;
    std::vector<std::string> warnings;
    CompiledNodelist compiled;
    const CompileResult result =
        CompileNodelistFiles(arguments.rest, arguments.option, warnings, compiled);
    // The lines of a refused list are no nodelist lines; a warning for each would bury the reason.
    const bool refused = result == CompileResult::NoSystems || result == CompileResult::Nodediff;
    for (std::size_t i = 0; !refused && i < warnings.size(); ++i)
        std::fprintf(stderr, "twnlc: warning: %s\n", warnings[i].c_str());
    switch (result) {
    case CompileResult::Ok:
        std::printf("%zu systems compiled, %zu indexed\n", compiled.records, compiled.indexed);
        return 0;
    case CompileResult::InputUnreadable:
        std::fprintf(stderr, "twnlc: cannot read %s\n", compiled.failedInput.c_str());
        return kExitFailure;
    case CompileResult::OutputFailed:
        std::fprintf(stderr, "twnlc: cannot write the compiled files into %s\n",
                     arguments.option.c_str());
        return kExitFailure;
    case CompileResult::NoSystems:
        std::fprintf(stderr, "twnlc: %s holds no nodelist systems; nothing was compiled\n",
                     compiled.failedInput.c_str());
        return kExitRefused;
    case CompileResult::Nodediff:
        std::fprintf(stderr,
                     "twnlc: %s is a nodediff: apply it to its nodelist (twnlc apply) and "
                     "compile the result; nothing was compiled\n",
                     compiled.failedInput.c_str());
        return kExitRefused;
    }
    return kExitFailure;
}

static std::string FlagsText(const NodelistEntry& entry)
{
    std::string flags;
    const std::pair<bool, const char*> markers[] = {
        {entry.zoneCoordinator, "ZC"}, {entry.regionCoordinator, "RC"},
        {entry.host, "Host"},          {entry.hub, "Hub"},
        {entry.continuousMail, "CM"},
    };
    for (const auto& [set, name] : markers) {
        if (set)
            flags.append(flags.empty() ? "" : " ").append(name);
    }
    return flags.empty() ? "-" : flags;
}

static int Find(const Arguments& arguments)
{
    if (arguments.rest.size() != 1)
        return kBadUse;
    const std::string& key = arguments.rest.front();
    const NodelistPaths paths = FindNodelistFiles(arguments.option);
    NetAddress address;
    const bool byAddress = ParseSearchAddress(key, address);
    NodelistSearch search;
    const SearchResult opened =
        byAddress ? OpenNodelistSearch(search, key, paths.nodeIndexPath, paths.nodeDataPath,
                                       SearchMode::ByAddress)
                  : OpenNodelistSearch(search, key, paths.sysopIndexPath, paths.nodeDataPath,
                                       SearchMode::BySysopName);
    NodelistEntry entry;
    SearchResult result = opened;
    std::size_t found = 0;
    while ((result = NodelistSearchNext(search, entry)) == SearchResult::Found) {
        ++found;
        std::printf("%u:%u/%u.%u | %s | %s | %s | %s | %d | %s\n", entry.zone, entry.net,
                    entry.node, entry.point, entry.sysop.c_str(), entry.system.c_str(),
                    entry.location.c_str(), entry.phone.empty() ? "-" : entry.phone.c_str(),
                    entry.baud, FlagsText(entry).c_str());
    }
    CloseNodelistSearch(search);
    if (result != SearchResult::NoMatch) {
        std::fprintf(stderr, "twnlc: the nodelist in %s cannot be used (result %d)\n",
                     arguments.option.c_str(), static_cast<int>(result));
        return kExitFailure;
    }
    if (found == 0) {
        std::fprintf(stderr, "twnlc: %s not found\n", key.c_str());
        return kExitNotFound;
    }
    return 0;
}

static int Apply(const Arguments& arguments)
{
    if (arguments.rest.size() != 2)
        return kBadUse;
    std::string oldList;
    std::string diff;
    if (!ReadFileContent(arguments.rest[0], oldList) || !ReadFileContent(arguments.rest[1], diff)) {
        std::fprintf(stderr, "twnlc: cannot read the nodelist or the nodediff\n");
        return kExitFailure;
    }
    std::string newList;
    const NodediffResult result = ApplyNodediff(oldList, diff, newList);
    if (result != NodediffResult::Ok) {
        std::fprintf(stderr, "twnlc: %s\n", NodediffResultText(result));
        return kExitFailure;
    }
    ReplacementFile output(arguments.option);
    if (!output.Write(newList) || !output.Commit()) {
        std::fprintf(stderr, "twnlc: cannot write %s\n", arguments.option.c_str());
        return kExitFailure;
    }
    return 0;
}

static int Check(const Arguments& arguments)
{
    if (arguments.rest.empty())
        return kBadUse;
    return CheckCompiledNodelist(arguments.option, arguments.rest) ? 0 : kExitNotFound;
}

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fputs(kUsage, stderr);
        return kExitFailure;
    }
    const std::string_view command = argv[1];
    if (command == "--help" || command == "-h") {
        std::printf("%s%s", kUsage, kHelp);
        return 0;
    }
    if (command == "--version") {
        std::printf("twnlc (Tidewell/2) %s\n", kProgramVersion);
        return 0;
    }
    const struct {
        const char* name;
        const char* option;
        int (*run)(const Arguments&);
    } commands[] = {
        {"compile", "-o", Compile},
        {"find", "-d", Find},
        {"apply", "-o", Apply},
        {"check", "-d", Check},
    };
    for (const auto& candidate : commands) {
        if (command != candidate.name)
            continue;
        Arguments arguments;
        if (!SplitArguments(argc, argv, candidate.option, arguments))
            break;
        const int status = candidate.run(arguments);
        if (status == kBadUse)
            break;
        return status;
    }
    std::fputs(kUsage, stderr);
    return kExitFailure;
}

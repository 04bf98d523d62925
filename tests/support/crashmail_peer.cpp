#include "crashmail_peer.h"

#include <filesystem>
#include <unistd.h>

#include "run_program.h"
#include "scratch_dir.h"

CrashmailTosser::CrashmailTosser(std::string root, const std::string& aka, const std::string& node,
                                 const std::string& password)
    : root_(std::move(root) + "/")
{
    for (const char* directory : {"in", "out", "tmp", "mail", "bad"})
        std::filesystem::create_directories(root_ + directory);
    auto path = [this](const char* name) { return " \"" + root_ + name + "\""; };
    const std::string lines[] = {
        "SYSOP \"Test Sysop\"",
        "LOGFILE" + path("crashmail.log"),
        "LOGLEVEL 6",
        "DUPEFILE" + path("dupes") + " 10000",
        "DUPEMODE BAD",
        "DEFAULTZONE 2",
        "INBOUND" + path("in"),
        "OUTBOUND" + path("out"),
        "TEMPDIR" + path("tmp"),
        "CREATEPKTDIR" + path("tmp"),
        "PACKETDIR" + path("out"),
        "STATSFILE" + path("stats"),
        "NOROUTE",
        "AKA " + aka,
        "DOMAIN \"FidoNet\"",
        "NODE " + node + " \"\" \"" + password + "\"",
        "NETMAIL \"NETMAIL\" " + aka + " MSG" + path("mail"),
        "AREA \"BAD\" " + aka + " MSG" + path("bad"),
    };
    std::string prefs;
    for (const std::string& line : lines)
        prefs += line + "\n";
    WriteWholeFile(root_ + "crashmail.prefs", prefs);
}

bool CrashmailTosser::IsInstalled() { return ::access(kProgram, X_OK) == 0; }

int CrashmailTosser::Toss() const
{
    return RunProgram(kProgram, {"SETTINGS", root_ + "crashmail.prefs", "TOSS"}, root_);
}

std::string CrashmailTosser::Log() const { return ReadWholeFile(root_ + "crashmail.log"); }

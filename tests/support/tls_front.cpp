#include "tls_front.h"

#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "binkd_peer.h"
#include "run_program.h"
#include "scratch_dir.h"

namespace {

// Whether something listens on 127.0.0.1:port, asked without connecting to it.
bool Listens(std::uint16_t port)
{
    char local[32];
    std::snprintf(local, sizeof local, "0100007F:%04X", port);
    std::ifstream table("/proc/net/tcp");
    std::string line;
    while (std::getline(table, line)) {
        std::istringstream fields(line);
        std::string slot, address, remote, state;
        fields >> slot >> address >> remote >> state;
        if (address == local && state == "0A")
            return true;
    }
    return false;
}

} // namespace

TlsFront::TlsFront(std::string root, std::uint16_t targetPort)
    : root_(std::move(root))
    , targetPort_(targetPort)
{
    std::filesystem::create_directories(root_ + "/stunnel");
}

TlsFront::~TlsFront() { Stop(); }

bool TlsFront::IsInstalled() { return ::access(kProgram, X_OK) == 0; }

bool TlsFront::Start()
{
    if (RunProgram("/usr/bin/openssl",
                   {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2", "-subj",
                    "/CN=localhost", "-addext", "subjectAltName=DNS:localhost", "-keyout",
                    "key.pem", "-out", "cert.pem"},
                   root_) != 0 ||
        RunProgram("/usr/bin/openssl",
                   {"x509", "-noout", "-fingerprint", "-sha256", "-in", "cert.pem"}, root_) != 0)
        return false;
    const std::string shown = ReadWholeFile(root_ + "/out.txt"); // "sha256 Fingerprint=AB:..."
    fingerprint_ = shown.substr(shown.find('=') + 1, 95);
    for (int attempt = 0; attempt < 5; ++attempt) { // another test may take the port meanwhile
        port_ = FreeLoopbackPort();
        std::ofstream(root_ + "/stunnel.conf")
            << "foreground = yes\npid =\n[binkps]\naccept = 127.0.0.1:" << port_
            << "\nconnect = 127.0.0.1:" << targetPort_ << "\ncert = " << root_
            << "/cert.pem\nkey = " << root_ << "/key.pem\n";
        pid_ = StartProgram(kProgram, {"stunnel.conf"}, root_, root_ + "/stunnel");
        if (pid_ <= 0) {
            pid_ = 0;
            return false;
        }
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (std::chrono::steady_clock::now() < deadline) {
            if (Listens(port_))
                return true;
            if (ProgramEnded(pid_))
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        Stop();
    }
    return false;
}

void TlsFront::Stop() { StopProgram(pid_); }

std::string TlsFront::Number() const { return "binkps:127.0.0.1:" + std::to_string(port_); }

std::string TlsFront::Log() const { return ReadWholeFile(root_ + "/stunnel/err.txt"); }

#include "binkd_peer.h"

#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "platform/unique_fd.h"
#include "run_program.h"
#include "scratch_dir.h"
#include "tcp_relay.h"

extern char** environ;

namespace {

const std::string kPointOutbound = "/outbound/01180001.pnt/"; // net 0x118, node 1, point 5

} // namespace

std::uint16_t FreeLoopbackPort()
{
    std::uint16_t port = 0;
    UniqueFd probe = ListenOnLoopback(port); // closed again at once: the port is free now
    return port;
}

BinkdBoss::BinkdBoss(std::string root, std::string extraConfig, std::vector<std::string> options)
    : root_(std::move(root))
    , extraConfig_(std::move(extraConfig))
    , options_(std::move(options))
{
    for (const char* directory :
         {"inbound", "insecure", "temp", "outbound/01180001.pnt", "log", "files"})
        std::filesystem::create_directories(root_ + "/" + directory);
}

BinkdBoss::~BinkdBoss() { Stop(); }

bool BinkdBoss::IsInstalled() { return ::access(kProgram, X_OK) == 0; }

void BinkdBoss::WriteConfig()
{
    std::ofstream config(root_ + "/binkd.cfg");
    config << "log " << root_ << "/log/binkd.log\n"
           << "loglevel 6\nconlog 0\n"
           << "pid-file " << root_ << "/binkd.pid\n"
           << "domain fidonet " << root_ << "/outbound 2\n"
           << "address 2:280/1@fidonet\n"
           << "sysname \"Test Boss\"\nsysop \"Test Sysop\"\nlocation \"Loopback Lab\"\n"
           << "nodeinfo 115200,TCP,BINKP\n"
           << "listen 127.0.0.1:" << port_ << "\n"
           << "inbound " << root_ << "/inbound\n"
           << "inbound-nonsecure " << root_ << "/insecure\n"
           << "temp-inbound " << root_ << "/temp\n"
           << "timeout 60s\n"
           << "node 2:280/1.5@fidonet - " << kPassword << "\n"
           << extraConfig_ << "\n";
}

bool BinkdBoss::Start()
{
    for (int attempt = 0; attempt < 5; ++attempt) { // another test may take the port meanwhile
        port_ = FreeLoopbackPort();
        std::filesystem::remove(root_ + "/log/binkd.log");
        WriteConfig();
        const std::string config = root_ + "/binkd.cfg";
        const std::string errors = root_ + "/log/stderr";
        std::vector<const char*> argv = {kProgram, "-s", "-q"};
        for (const std::string& option : options_)
            argv.push_back(option.c_str());
        argv.push_back(config.c_str());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, errors.c_str(), O_WRONLY | O_CREAT | O_APPEND,
                                         0644);
        int error = posix_spawn(&pid_, kProgram, &actions, nullptr, const_cast<char**>(argv.data()),
                                environ);
        posix_spawn_file_actions_destroy(&actions);
        if (error != 0) {
            pid_ = 0;
            return false;
        }
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (std::chrono::steady_clock::now() < deadline) {
            std::string log = Log();
            if (log.find("servmgr listen on") != std::string::npos)
                return true;
            if (log.find("bind()") != std::string::npos)
                break;
            if (ProgramEnded(pid_))
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        Stop();
    }
    return false;
}

void BinkdBoss::Stop() { StopProgram(pid_); }

std::string BinkdBoss::Number() const { return "binkp:127.0.0.1:" + std::to_string(port_); }

void BinkdBoss::QueueForPoint(const std::string& packet, const std::string& fileName,
                              const std::string& fileContent)
{
    WriteWholeFile(root_ + kPointOutbound + "00000005.out", packet);
    QueueFileForPoint(fileName, fileContent);
}

void BinkdBoss::QueueFileForPoint(const std::string& fileName, const std::string& fileContent)
{
    const std::string file = root_ + "/files/" + fileName;
    WriteWholeFile(file, fileContent);
    std::ofstream(root_ + kPointOutbound + "00000005.flo", std::ios::app) << "^" << file << "\n";
}

void BinkdBoss::MarkPointBusy() { WriteWholeFile(root_ + kPointOutbound + "00000005.bsy", ""); }

void BinkdBoss::ClearBusy() { std::filesystem::remove(root_ + kPointOutbound + "00000005.bsy"); }

std::string BinkdBoss::Log() const
{
    std::ifstream file(root_ + "/log/binkd.log", std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), {});
}

bool BinkdBoss::AwaitLog(const std::string& text, std::chrono::milliseconds limit) const
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (Log().find(text) == std::string::npos) {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

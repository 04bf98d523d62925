#include "isolated_network.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <netdb.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "run_program.h"
#include "scratch_dir.h"

namespace {

// Puts a file with text over target, seen only in this mount namespace.
std::string Cover(const std::string& target, const std::string& file, const std::string& text)
{
    WriteWholeFile(file, text);
    if (::mount(file.c_str(), target.c_str(), nullptr, MS_BIND, nullptr) != 0)
        return "cannot cover " + target + ": " + std::strerror(errno);
    return {};
}

std::string EnterNamespaces(const IsolatedNetwork& network, const std::string& directory)
{
    // Namespaces belong to the thread: the other threads of the test keep the machine's.
    if (::unshare(CLONE_NEWNET | CLONE_NEWNS) != 0)
        return std::string("no network namespace: ") + std::strerror(errno);
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
        return std::string("no private mounts: ") + std::strerror(errno);
    for (std::string why :
         {Cover("/etc/hosts", directory + "/hosts", network.hosts),
          Cover("/etc/resolv.conf", directory + "/resolv.conf", network.resolvConf)}) {
        if (!why.empty())
            return why;
    }
    if (!RunCommand({"/usr/sbin/ip", "link", "set", "lo", "up"}, directory))
        return "cannot bring up the loopback interface";
    return {};
}

} // namespace

std::string IsolatedNetwork::Run(const std::string& directory,
                                 const std::function<void()>& work) const
{
    std::string whyNot;
    std::thread inside([&] {
        whyNot = EnterNamespaces(*this, directory);
        if (whyNot.empty())
            work();
    });
    inside.join();
    return whyNot;
}

bool RunCommand(const std::vector<std::string>& command, const std::string& directory)
{
    return RunProgram(command.front(), {command.begin() + 1, command.end()}, directory) == 0;
}

StubNameServer::StubNameServer(std::string directory, std::vector<std::string> records)
    : directory_(std::move(directory))
    , records_(std::move(records))
{
}

StubNameServer::~StubNameServer() { StopProgram(pid_); }

bool StubNameServer::IsInstalled() { return ::access(kProgram, X_OK) == 0; }

bool StubNameServer::Start()
{
    std::vector<std::string> arguments = {"--keep-in-foreground",
                                          "--conf-file=/dev/null",
                                          "--no-resolv",
                                          "--no-hosts",
                                          "--listen-address=127.0.0.1",
                                          "--bind-interfaces",
                                          "--port=53",
                                          "--user=root",
                                          "--pid-file=",
                                          "--local=/test/",
                                          "--local=/binkp.net/",
                                          "--host-record=ready.test,127.0.0.1"};
    arguments.insert(arguments.end(), records_.begin(), records_.end());
    pid_ = StartProgram(kProgram, arguments, directory_, directory_);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (pid_ > 0 && std::chrono::steady_clock::now() < deadline) {
        addrinfo* list = nullptr;
        if (::getaddrinfo("ready.test", nullptr, nullptr, &list) == 0) {
            ::freeaddrinfo(list);
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

std::string StubNameServer::Errors() const { return ReadWholeFile(directory_ + "/err.txt"); }

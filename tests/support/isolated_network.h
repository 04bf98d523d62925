#pragma once

#include <functional>
#include <string>
#include <sys/types.h>
#include <vector>

// A network of the test's own: work runs on a thread in a new network and mount namespace,
// where only the loopback interface exists (up) and /etc/hosts and /etc/resolv.conf are the
// given texts. Programs the work starts share these namespaces; the rest of the process keeps
// the machine's. Needs root.
struct IsolatedNetwork {
    std::string hosts;
    std::string resolvConf = "nameserver 127.0.0.1\noptions timeout:1 attempts:2\n";

    // Empty when work ran; else why the namespaces could not be made.
    std::string Run(const std::string& directory, const std::function<void()>& work) const;
};

// Runs a command (a program on the PATH of root) and gives whether it succeeded; its output
// goes to directory.
bool RunCommand(const std::vector<std::string>& command, const std::string& directory);

// dnsmasq answering on 127.0.0.1:53 with only the records given as its options
// ("--srv-host=...", "--host-record=..."); names under .test and .binkp.net that it does not
// hold do not exist. Start it inside an IsolatedNetwork.
class StubNameServer {
public:
    static constexpr const char* kProgram = "/usr/sbin/dnsmasq";

    StubNameServer(std::string directory, std::vector<std::string> records);
    ~StubNameServer();
    StubNameServer(const StubNameServer&) = delete;
    StubNameServer& operator=(const StubNameServer&) = delete;
    static bool IsInstalled();

    // Starts it and waits until it answers; false when it did not.
    bool Start();
    std::string Errors() const;

private:
    std::string directory_;
    std::vector<std::string> records_;
    pid_t pid_ = 0;
};

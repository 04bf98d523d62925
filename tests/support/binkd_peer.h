#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <sys/types.h>
#include <vector>

// binkd (Debian's package) as the boss 2:280/1 of the point 2:280/1.5, listening on a free
// loopback port only; a black box, everything under root.
class BinkdBoss {
public:
    static constexpr const char* kProgram = "/usr/sbin/binkd";
    static constexpr const char* kPassword = "SECRET";

    // extraConfig: more lines for its configuration ("oblksize 32767"); options: more on its
    // command line ("-m": it offers no CRAM-MD5).
    explicit BinkdBoss(std::string root, std::string extraConfig = {},
                       std::vector<std::string> options = {});
    ~BinkdBoss();
    BinkdBoss(const BinkdBoss&) = delete;
    BinkdBoss& operator=(const BinkdBoss&) = delete;
    static bool IsInstalled();

    // Starts it and waits until it listens; false when it did not.
    bool Start();
    void Stop();
    std::uint16_t Port() const { return port_; }
    // "binkp:127.0.0.1:PORT"
    std::string Number() const;

    // A netmail packet (written as a .out, sent under a made-up .pkt name) and a file for the
    // point.
    void QueueForPoint(const std::string& packet, const std::string& fileName,
                       const std::string& fileContent);
    // A file only, as a .flo entry that deletes it once sent.
    void QueueFileForPoint(const std::string& fileName, const std::string& fileContent);
    // A busy flag as a session in progress (or a crashed one) leaves it.
    void MarkPointBusy();
    void ClearBusy();
    std::string SecureInbound() const { return root_ + "/inbound/"; }
    std::string Log() const;
    std::string Root() const { return root_; }
    // Waits until its log holds text; false after limit.
    bool AwaitLog(const std::string& text,
                  std::chrono::milliseconds limit = std::chrono::seconds(10)) const;

private:
    void WriteConfig();

    std::string root_;
    std::string extraConfig_;
    std::vector<std::string> options_;
    std::uint16_t port_ = 0;
    pid_t pid_ = 0;
};

// A free TCP port on 127.0.0.1 at the moment of asking.
std::uint16_t FreeLoopbackPort();

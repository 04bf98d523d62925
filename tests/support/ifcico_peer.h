#pragma once

#include <string>

#include "remote_line.h"

// ifcico (Debian's package) as the answering boss 2:280/1 of the point 2:280/1.5, used as a black
// box: it runs on the remote end of the line with everything under root.
class IfcicoBoss {
public:
    static constexpr const char* kProgram = "/usr/lib/ifmail/ifcico";
    static constexpr const char* kPassword = "SECRET";

    explicit IfcicoBoss(std::string root);
    static bool IsInstalled();

    // Queues a netmail packet and an attached file for the point in its outbound.
    void QueueForPoint(const std::string& packet, const std::string& fileName,
                       const std::string& fileContent);
    // Where files from a password-protected session land.
    std::string ProtectedInbound() const { return root_ + "/pinb/"; }
    std::string LogFile() const { return root_ + "/log/iflog"; }
    // Answers the call on line; gives ifcico's exit status.
    int Answer(RemoteLine& line) const;

private:
    std::string root_;
};

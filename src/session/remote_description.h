#pragma once

#include <string>
#include <vector>

// What the remote told about itself when the call began, whichever way it was called. A way
// leaves empty what its protocol does not tell.
struct RemoteDescription {
    std::vector<std::string> addresses; // as presented ("2:280/1@fidonet"), none empty
    std::string password;               // the session password it gave back
    std::string linkCodes;
    std::string compatibilityCodes;
    std::string mailerName;
    std::string mailerVersion;
    std::string mailerSerial; // its serial number, or the protocol it speaks
    std::string mailerProductCode;
    std::string system;
    std::string location;
    std::string sysop;
    std::string phone;
    std::string baud;
    std::string flags;
    std::string time; // the remote's clock as it sent it
};

#pragma once

#include <string>

// crashmail (Debian's package) as the tosser of one system, a black box with everything under
// root: it tosses the packets in root/in into its netmail area root/mail (MSG files).
class CrashmailTosser {
public:
    static constexpr const char* kProgram = "/usr/bin/crashmail";

    // aka: the system it tosses for; node and password: whose packets it takes.
    CrashmailTosser(std::string root, const std::string& aka, const std::string& node,
                    const std::string& password);
    static bool IsInstalled();

    // Tosses root/in; gives crashmail's exit status.
    int Toss() const;
    std::string Inbound() const { return root_ + "in/"; }
    std::string NetmailArea() const { return root_ + "mail/"; }
    std::string Log() const;

private:
    std::string root_; // ends in "/"
};

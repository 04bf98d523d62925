#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "fake_modem.h"

// One fake modem for each call of a run: the device path is a symbolic link that is pointed at the
// next modem as soon as the caller has started talking to the current one, so every call of the
// program finds a fresh modem behind the same port setting.
class ModemBank {
public:
    struct Call {
        FakeModemOptions options;
        FakeRemote remote;
    };

    // linkPath is the port setting the program uses.
    ModemBank(std::string linkPath, std::vector<Call> calls);
    ~ModemBank();
    ModemBank(const ModemBank&) = delete;
    ModemBank& operator=(const ModemBank&) = delete;

    // The commands each modem received, one list per call made so far.
    std::vector<std::vector<std::string>> Commands() const;
    // The number dialled in each call made so far ("" when no dial came).
    std::vector<std::string> Dialled() const;

private:
    void PointLinkAt(const std::string& device);
    FakeModem* Install(Call& call);
    void Serve(std::vector<Call> calls);

    std::string linkPath_;
    mutable std::mutex mutex_;
    std::vector<std::unique_ptr<FakeModem>> modems_;
    FakeModem* first_ = nullptr;
    bool stopping_ = false;
    std::thread server_;
};

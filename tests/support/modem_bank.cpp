#include "modem_bank.h"

#include <chrono>
#include <cstdio>
#include <unistd.h>

using namespace std::chrono_literals;

ModemBank::ModemBank(std::string linkPath, std::vector<Call> calls)
    : linkPath_(std::move(linkPath))
{
    // The first modem is in place before the program can look for it.
    if (!calls.empty())
        first_ = Install(calls.front());
    server_ = std::thread([this, calls = std::move(calls)]() mutable { Serve(std::move(calls)); });
}

ModemBank::~ModemBank()
{
    {
        std::scoped_lock hold(mutex_);
        stopping_ = true;
    }
    server_.join();
    std::scoped_lock hold(mutex_);
    modems_.clear();
}

void ModemBank::PointLinkAt(const std::string& device)
{
    std::string temporary = linkPath_ + ".new";
    ::unlink(temporary.c_str());
    if (::symlink(device.c_str(), temporary.c_str()) != 0 ||
        std::rename(temporary.c_str(), linkPath_.c_str()) != 0)
        std::abort();
}

FakeModem* ModemBank::Install(Call& call)
{
    auto modem = std::make_unique<FakeModem>(std::move(call.options), std::move(call.remote));
    FakeModem* installed = modem.get();
    PointLinkAt(installed->DevicePath());
    std::scoped_lock hold(mutex_);
    modems_.push_back(std::move(modem));
    return installed;
}

void ModemBank::Serve(std::vector<Call> calls)
{
    FakeModem* current = first_;
    for (std::size_t next = 1; current != nullptr; ++next) {
        while (!current->WaitForFirstCommand(50ms)) {
            std::scoped_lock hold(mutex_);
            if (stopping_)
                return;
        }
        current = next < calls.size() ? Install(calls[next]) : nullptr;
    }
}

std::vector<std::vector<std::string>> ModemBank::Commands() const
{
    std::scoped_lock hold(mutex_);
    std::vector<std::vector<std::string>> commands;
    for (const auto& modem : modems_) {
        if (!modem->Commands().empty())
            commands.push_back(modem->Commands());
    }
    return commands;
}

std::vector<std::string> ModemBank::Dialled() const
{
    std::vector<std::string> numbers;
    for (const std::vector<std::string>& commands : Commands()) {
        std::string number;
        for (const std::string& command : commands) {
            if (command.rfind("ATD", 0) == 0)
                number = command.substr(4);
        }
        numbers.push_back(number);
    }
    return numbers;
}

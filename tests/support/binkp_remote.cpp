#include "binkp_remote.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "tcp_relay.h"

BinkpRemote::BinkpRemote(std::function<void(BinkpRemote&)> script)
    : listener_(ListenOnLoopback(port_))
{
    thread_ = std::thread([this, script = std::move(script)] {
        connection_ = AcceptOne(listener_.Get(), 60);
        if (connection_.IsValid())
            script(*this);
        connection_.Reset();
    });
}

BinkpRemote::~BinkpRemote()
{
    if (thread_.joinable())
        thread_.join();
}

void BinkpRemote::SendRaw(std::string_view bytes)
{
    while (!bytes.empty() && connection_.IsValid()) {
        ssize_t sent = ::send(connection_.Get(), bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (sent <= 0)
            return;
        bytes.remove_prefix(static_cast<std::size_t>(sent));
    }
}

void BinkpRemote::SendCommand(int command, std::string_view argument)
{
    std::string frame;
    const std::size_t length = argument.size() + 1;
    frame += static_cast<char>(0x80 | (length >> 8));
    frame += static_cast<char>(length & 0xFF);
    frame += static_cast<char>(command);
    frame += argument;
    SendRaw(frame);
}

void BinkpRemote::SendData(std::string_view data)
{
    std::string frame;
    frame += static_cast<char>(data.size() >> 8);
    frame += static_cast<char>(data.size() & 0xFF);
    frame += data;
    SendRaw(frame);
}

std::optional<std::string> BinkpRemote::Greet()
{
    SendCommand(0, std::string("OPT CRAM-MD5-") + kRemoteChallenge);
    SendCommand(0, "SYS Scripted Boss");
    SendCommand(0, "ZYZ Script Sysop");
    SendCommand(0, "VER scripted/1.0 binkp/1.1");
    SendCommand(1, "2:280/1@fidonet");
    std::optional<std::string> password = Expect(2);
    if (password)
        SendCommand(4, "secure");
    return password;
}

BinkpRemote::Read BinkpRemote::ReadFrame(int& command, std::string& argument,
                                         std::chrono::steady_clock::time_point end)
{
    auto readExactly = [&](char* into, std::size_t count) -> Read {
        while (count > 0) {
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                end - std::chrono::steady_clock::now());
            pollfd wait{connection_.Get(), POLLIN, 0};
            if (left.count() <= 0 || ::poll(&wait, 1, static_cast<int>(left.count())) <= 0)
                return Read::TimedOut;
            ssize_t got = ::read(connection_.Get(), into, count);
            if (got <= 0)
                return Read::Closed;
            into += got;
            count -= static_cast<std::size_t>(got);
        }
        return Read::Data;
    };
    unsigned char header[2];
    if (Read result = readExactly(reinterpret_cast<char*>(header), 2); result != Read::Data)
        return result;
    const std::size_t length = (header[0] & 0x7F) << 8 | header[1];
    argument.assign(length, '\0');
    if (Read result = readExactly(argument.data(), length); result != Read::Data)
        return result;
    if ((header[0] & 0x80) == 0)
        return Read::Data;
    command = length > 0 ? static_cast<unsigned char>(argument[0]) : -1;
    argument.erase(0, 1);
    return Read::Command;
}

std::optional<std::string> BinkpRemote::Expect(int command, std::chrono::milliseconds limit)
{
    const auto end = std::chrono::steady_clock::now() + limit;
    for (;;) {
        int got = -1;
        std::string argument;
        switch (ReadFrame(got, argument, end)) {
        case Read::Command:
            if (got == command)
                return argument;
            continue;
        case Read::Data: data_ += argument; continue;
        case Read::Closed:
        case Read::TimedOut: return std::nullopt;
        }
    }
}

bool BinkpRemote::AwaitClose(std::chrono::milliseconds limit)
{
    const auto end = std::chrono::steady_clock::now() + limit;
    for (;;) {
        int got = -1;
        std::string argument;
        switch (ReadFrame(got, argument, end)) {
        case Read::Command: continue;
        case Read::Data: data_ += argument; continue;
        case Read::Closed: return true;
        case Read::TimedOut: return false;
        }
    }
}

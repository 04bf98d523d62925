#pragma once

#include <chrono>
#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/send_list.h"
#include "netmail/mail_queue.h"
#include "session/call_driver.h"
#include "session_fixture.h"

// Internet calls of the point 2:280/1.5 to its boss 2:280/1.0, whose number a test sets; files
// arrive in in/. The mail queue starts empty.
class BinkpTest : public SessionTest {
protected:
    BinkpTest()
    {
        using namespace std::chrono_literals;
        incoming_ = scratch_.File("in") + "/";
        std::filesystem::create_directories(incoming_);
        settings_.configuration.dirIncoming = incoming_;
        MailQueue().DeleteAll();
        SendList().DeleteAll();
        options_.abortFlag = &abort_;
        options_.internet.connect = 5s;
        options_.internet.session = {10s, 10s};
    }
    ~BinkpTest() override
    {
        MailQueue().DeleteAll();
        SendList().DeleteAll();
    }

    CallResult CallAt(const std::string& numbers, int tries = 1)
    {
        SendList().DeleteAll();
        settings_.bossTable[0].bossPhone = numbers;
        ApplySettings();
        end_ = CallSystem("2:280/1.0", tries, options_);
        return end_.result;
    }

    // Queues a packet (and optionally a file list) for the boss.
    void QueueForBoss(const std::string& packetPath, const std::string& fileListPath = {})
    {
        MailQueuePacket packet{};
        SetField(packet.bossAddressString, "2:280/1.0");
        packet.pktName = packetPath;
        packet.reqName = scratch_.File("none.req");
        packet.filName = fileListPath.empty() ? scratch_.File("none.fil") : fileListPath;
        MailQueue().Add(packet);
    }

    std::vector<std::pair<std::string, std::uint32_t>> SentFlags() const
    {
        std::vector<std::pair<std::string, std::uint32_t>> sent;
        for (SendListEntry* e = SendList().First(); e != nullptr; e = SendList().Next(e))
            sent.emplace_back(e->path, e->sent);
        return sent;
    }

    bool LoggedPart(std::string_view part) const
    {
        for (const std::string& line : Log()) {
            if (line.find(part) != std::string::npos)
                return true;
        }
        return false;
    }

    std::string incoming_;
    CallOptions options_;
    CallEnd end_; // of the last call
};

#pragma once

#include <filesystem>
#include <mutex>

#include <gtest/gtest.h>

#include "core/configuration.h"
#include "core/fixed_text.h"
#include "emsi_remote.h"
#include "modem_bank.h"
#include "netmail/mail_queue.h"
#include "netmail_fixture.h"
#include "platform/process_lock.h"
#include "platform/recording_window_port.h"
#include "poll/poll_queue.h"
#include "poll/poll_thread.h"
#include "scratch_dir.h"
#include "test_settings.h"

using namespace std::chrono_literals;

namespace {

const PollTiming kQuickTiming{std::chrono::milliseconds(5)};

// A point 2:280/1.5 with the bosses 2:280/1 and 2:280/2, its netmail in netmail/, a modem on the
// port "modem" in the working directory, and quick pauses.
class PollTest : public ::testing::Test {
protected:
    PollTest()
    {
        SetWindowPort(&windows_);
        for (const char* directory : {"netmail", "temp", "in", "files", "remote"})
            std::filesystem::create_directories(scratch_.File(directory));
        Configuration& c = settings_.configuration;
        c.dirNetmail = scratch_.File("netmail/");
        c.dirTemp = scratch_.File("temp/");
        c.dirIncoming = scratch_.File("in/");
        UseFakeModem(c, scratch_.File("modem"));
        c.modemRetryDelay = 2;
        c.modemRetryMax = 3;
        SetField(c.nodeName, "Test Point");
        SetField(c.nodeUser, "Point User");
        SetField(c.nodeLocation, "Loopback");
        c.nodePhone = "-Unpublished-";
        SetBoss(settings_.bossTable[0], "Boss One", {2, 280, 1, 0}, {2, 280, 1, 5}, "2:*");
        settings_.bossTable[0].bossPhone = "555-0001";
        SetField(settings_.bossTable[0].passwordSession, "SECRET");
        SetBoss(settings_.bossTable[1], "Boss Two", {2, 280, 2, 0}, {2, 280, 2, 5}, "");
        settings_.bossTable[1].bossPhone = "555-0002";
        ReplaceSettings(settings_);
    }
    ~PollTest() override
    {
        std::scoped_lock hold(ProcessLock());
        PollQueue().DeleteAll();
        MailQueue().DeleteAll();
        SetWindowPort(nullptr);
    }

    void WriteMessage(const std::string& name, const MessageDraft& draft)
    {
        WriteWholeFile(scratch_.File("netmail/" + name), MessageBytes(draft));
    }

    std::vector<std::string> Queued() const
    {
        std::scoped_lock hold(ProcessLock());
        std::vector<std::string> addresses;
        for (PollQueueEntry* e = PollQueue().First(); e != nullptr; e = PollQueue().Next(e))
            addresses.emplace_back(FieldText(e->address));
        return addresses;
    }

    std::size_t MailRecords() const
    {
        std::scoped_lock hold(ProcessLock());
        return MailQueue().Size();
    }

    bool Logged(std::string_view text) const
    {
        for (const std::string& line : windows_.LogLines()) {
            if (line == text)
                return true;
        }
        return false;
    }

    std::vector<std::string> LinesStartingWith(std::string_view prefix) const
    {
        std::vector<std::string> lines;
        for (const std::string& line : windows_.LogLines()) {
            if (line.starts_with(prefix))
                lines.push_back(line);
        }
        return lines;
    }

    // Whether the boss's rz and sz must succeed; a test that breaks the transfer lets them fail.
    enum class Transfers { MustSucceed, MayFail };

    // The boss behind the modem: handshake, take our batch with rz, send its own with sz.
    FakeRemote Boss(Transfers transfers = Transfers::MustSucceed)
    {
        return [this, transfers](RemoteLine& remote) {
            ASSERT_TRUE(AnswerEmsi(remote, BossEmsiData("SECRET")));
            int received = remote.Run({"rz", "-b", "-q"}, scratch_.File("remote"));
            WriteWholeFile(scratch_.File("remote/boss.pkt"), "from the boss");
            int sent = remote.Run({"sz", "-b", "-q", "boss.pkt"}, scratch_.File("remote"));
            if (transfers == Transfers::MustSucceed) {
                EXPECT_EQ(received, 0);
                EXPECT_EQ(sent, 0);
            }
        };
    }

    static ModemBank::Call Answering(FakeRemote remote)
    {
        return {FakeModemOptions{}, std::move(remote)};
    }

    static ModemBank::Call Busy()
    {
        FakeModemOptions options;
        options.dialAnswer = DialAnswer::Busy;
        return {options, {}};
    }

    std::vector<RecordingWindowPort::Box> Box(const char* title, const char* text) const
    {
        return {{title, text, false}};
    }

    ScratchDir scratch_;
    WorkingDirectoryScope workingDirectory_{scratch_.Path()};
    RecordingWindowPort windows_;
    Settings settings_{};
};

} // namespace

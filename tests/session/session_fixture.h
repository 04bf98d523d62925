#pragma once

#include <atomic>
#include <functional>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "core/configuration.h"
#include "core/fixed_text.h"
#include "platform/recording_window_port.h"
#include "platform/serial_line.h"
#include "platform/window_port.h"
#include "remote_line.h"
#include "scratch_dir.h"

// How a file may change between its offer and the remote's confirmation, and whether it may then
// count as sent: both ways follow the one rule.
struct ChangedFileCase {
    const char* what;
    std::string contentAfterOffer;
    bool changeDate; // a minute later than offered
    bool markedSent;
};
inline constexpr std::size_t kOfferedFileSize = 5000;
inline std::vector<ChangedFileCase> ChangedFileCases()
{
    const std::string content(kOfferedFileSize, 'S');
    return {
        {"unchanged", content, false, true},
        {"grows", content + "more", false, false},
        {"shrinks", content.substr(0, 100), false, false},
        {"rewritten with the same size", std::string(kOfferedFileSize, 'X'), true, false},
    };
}

inline void PrintTo(const RecordingWindowPort::Box& box, std::ostream* out)
{
    *out << "{" << box.title << ": " << box.text << (box.question ? ", question}" : "}");
}

// Every session test runs in a scratch working directory (the log lands there) with a recording
// window port and settings of a point 2:280/1.5 under the boss 2:280/1.
class SessionTest : public ::testing::Test {
protected:
    SessionTest()
        : workingDirectory_(scratch_.Path())
    {
        SetWindowPort(&windows_);
        Configuration& config = settings_.configuration;
        SetField(config.modemOk, "OK");
        SetField(config.modemConnect, "CONNECT");
        SetField(config.modemBusy, "BUSY");
        SetField(config.modemNoCarrier, "NO CARRIER");
        SetField(config.modemNoDialtone, "NO DIAL");
        SetField(config.modemDialPrefix, "ATDT");
        SetField(config.modemInitStrings, "ATZ\r\nATE1");
        SetField(config.modemBaudrateString, "38400");
        config.modemBaudrate = 38400;
        SetField(config.nodeName, "Test Point");
        SetField(config.nodeLocation, "Loopback");
        SetField(config.nodeUser, "Tester");
        config.nodePhone = "-Unpublished-";
        config.optionEmsiCRCCheck = 1;
        BossInfo& boss = settings_.bossTable[0];
        SetField(boss.bossName, "Test Boss");
        SetField(boss.bossAddressString, "2:280/1.0");
        SetField(boss.pointAddressString, "2:280/1.5");
        boss.bossPhone = "555-0100";
        SetField(boss.passwordSession, "SECRET");
        ReplaceSettings(settings_);
    }
    ~SessionTest() override { SetWindowPort(nullptr); }

    void ApplySettings() { ReplaceSettings(settings_); }
    std::vector<std::string> Log() const { return windows_.LogLines(); }
    bool Logged(std::string_view line) const
    {
        for (const std::string& logged : windows_.LogLines()) {
            if (logged == line)
                return true;
        }
        return false;
    }

    // Runs body on our end of a socket pair while remote plays the other end on its own thread.
    void WithRemote(const std::function<void(RemoteLine&)>& remote,
                    const std::function<void(SerialLine&)>& body)
    {
        int pair[2];
        ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair), 0);
        std::thread far([&remote, fd = pair[1]] {
            RemoteLine line{UniqueFd(fd)};
            remote(line);
        });
        SerialLine line = SerialLine::Adopt(UniqueFd(pair[0]));
        body(line);
        line.Close();
        far.join();
    }

    ScratchDir scratch_;
    WorkingDirectoryScope workingDirectory_;
    RecordingWindowPort windows_;
    Settings settings_{};
    std::atomic<bool> abort_{false};
};

#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/configuration.h"
#include "netmail/stored_message.h"
#include "platform/recording_window_port.h"
#include "scratch_dir.h"
#include "test_settings.h"

// A stored message to put into the netmail directory.
struct MessageDraft {
    std::string from = "Point User";
    std::string to = "Boss User";
    std::string subject = "Hello";
    std::string date = "05 Jan 03  13:45:07";
    NetAddress origin{2, 280, 1, 5}; // zone and point go into kludges only
    NetAddress destination{2, 280, 1, 0};
    std::uint16_t attribute = MSG_PRIVATE | MSG_LOCAL;
    std::string kludges; // default: INTL, FMPT, TOPT from the addresses
    bool defaultKludges = true;
    std::string body = "Some text\r";
};

[[nodiscard]] MessageHeader HeaderOf(const MessageDraft& draft);
[[nodiscard]] std::string MessageBytes(const MessageDraft& draft);

// A scratch working directory with netmail/, temp/ and files/ below it, settings pointing there
// (two bosses: 2:280/1 with point 2:280/1.5, 2:281/3 with point 2:281/3.9), and a recording window
// port installed.
class NetmailTest : public ::testing::Test {
protected:
    NetmailTest();
    ~NetmailTest() override;

    void WriteMessage(const std::string& name, const MessageDraft& draft);
    void WriteRaw(const std::string& name, const std::string& bytes);
    [[nodiscard]] std::string NetmailDir() const { return scratch_.Path() + "/netmail/"; }
    [[nodiscard]] std::string TempDir() const { return scratch_.Path() + "/temp/"; }
    [[nodiscard]] std::string FilesDir() const { return scratch_.Path() + "/files/"; }
    // Stores settings_ as the program's settings.
    void Publish() { ReplaceSettings(settings_); }
    [[nodiscard]] std::vector<std::string> BoxTexts() const;
    [[nodiscard]] bool Logged(const std::string& line) const;

    ScratchDir scratch_;
    WorkingDirectoryScope workingDirectory_{scratch_.Path()};
    RecordingWindowPort port_;
    Settings settings_{};
};

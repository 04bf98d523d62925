#include <gtest/gtest.h>

#include "core/log_lines.h"
#include "scratch_dir.h"

namespace {

TEST(LogLines, SplitsStampAndText)
{
    const struct {
        const char* line;
        LogLine split;
        const char* time;
    } cases[] = {
        {"Wed 16 Dec 26  21:50:13 Sending mail to 2:280/1.0",
         {"Wed 16 Dec 26  21:50:13", "Sending mail to 2:280/1.0"},
         "21:50:13"},
        {"Wed 16 Dec 26  21:50:13 text\r", {"Wed 16 Dec 26  21:50:13", "text"}, "21:50:13"},
        {"", {"", ""}, ""},
        {"a line some other program wrote", {"", "a line some other program wrote"}, ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(SplitLogLine(c.line), c.split) << c.line;
        EXPECT_EQ(StampTimeOfDay(SplitLogLine(c.line).stamp), c.time) << c.line;
    }
}

TEST(LogLines, ReadsTheLastLinesOldestFirst)
{
    ScratchDir dir;
    WriteWholeFile(dir.File("tw.log"), "Wed 16 Dec 26  21:50:13 one\n\nWed 16 Dec 26  21:50:15 "
                                       "three\nWed 16 Dec 26  21:50:16 four");
    const std::vector<LogLine> expected = {
        {"", ""}, {"Wed 16 Dec 26  21:50:15", "three"}, {"Wed 16 Dec 26  21:50:16", "four"}};
    EXPECT_EQ(ReadLogTail(dir.File("tw.log"), 3), expected);
    EXPECT_EQ(ReadLogTail(dir.File("tw.log"), 10).size(), 4u);
    EXPECT_TRUE(ReadLogTail(dir.File("missing.log"), 10).empty());
}

TEST(LogLines, SeverityOfTheProgramsTexts)
{
    const struct {
        const char* text;
        LogSeverity severity;
    } cases[] = {
        {"Sending mail to 2:280/1.0", LogSeverity::Normal},
        {"Transfer successfull", LogSeverity::Normal},
        {"Unable to open temp/01180001.req", LogSeverity::Error},
        {"Failed to send files, connection was terminated", LogSeverity::Error},
        {"EMSI: CRC-error: Received 1234, expected 4321", LogSeverity::Error},
        {"2:280/1.0 has been removed from the pollqueue", LogSeverity::Error},
        {"Mail for 2:280/1.0 was not sent, it stays queued", LogSeverity::Warning},
        {"Allready polled today, autopoll suspended", LogSeverity::Warning},
        {"2:280/1.0 is busy, its outbound waits", LogSeverity::Warning},
    };
    for (const auto& c : cases)
        EXPECT_EQ(LogSeverityOf(c.text), c.severity) << c.text;
}

} // namespace

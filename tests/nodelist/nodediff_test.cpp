#include <gtest/gtest.h>

#include "nodelist/compiler/nodediff.h"
#include "nodelist/compiler/nodelist_text.h"

static std::string Header(const std::vector<std::string_view>& body)
{
    std::vector<std::string_view> lines{"header"};
    lines.insert(lines.end(), body.begin(), body.end());
    return ";A Test list -- Day number 002 : " + std::to_string(NodelistBodyCrc(lines));
}

TEST(Nodediff, TurnsTheOldListIntoTheNewOne)
{
    const std::string oldList = ";A Test list -- Day number 001 : 00000\r\na\r\nb\r\nc\r\n";
    const std::string newHeader = Header({"a", "x", "y", "c"});
    const std::string diff = ";A Test list -- Day number 001 : 00000\r\nD1\r\nA1\r\n" + newHeader +
                             "\r\nC1\r\nD1\r\nA2\r\nx\r\ny\r\nC1\r\n";
    const std::string want = newHeader + "\r\na\r\nx\r\ny\r\nc\r\n\x1a";
    const std::pair<const char*, std::string> olds[] = {
        {"CR LF", oldList},
        {"LF and ^Z", ";A Test list -- Day number 001 : 00000\na\nb\nc\n\x1a"},
    };
    for (const auto& [what, old] : olds) {
        SCOPED_TRACE(what);
        std::string got;
        ASSERT_EQ(ApplyNodediff(old, diff, got), NodediffResult::Ok);
        EXPECT_EQ(got, want);
    }
}

TEST(Nodediff, RefusesDiffsThatDoNotFit)
{
    const std::string oldList = ";A Test list -- Day number 001 : 00000\r\na\r\nb\r\n";
    const std::string base = ";A Test list -- Day number 001 : 00000\r\n";
    const std::string goodHeader = Header({"a", "b"});
    struct Case {
        const char* what;
        std::string diff;
        NodediffResult want;
    };
    const Case cases[] = {
        {"another base", ";A Other list\r\nC3\r\n", NodediffResult::WrongBase},
        {"empty diff", "", NodediffResult::WrongBase},
        {"unknown command", base + "X1\r\n", NodediffResult::BadCommand},
        {"command without count", base + "C\r\n", NodediffResult::BadCommand},
        {"count with rubbish", base + "C1x\r\n", NodediffResult::BadCommand},
        {"copy past the end", base + "D1\r\nA1\r\n" + goodHeader + "\r\nC5\r\n",
         NodediffResult::OutOfRange},
        {"delete past the end", base + "D9\r\n", NodediffResult::OutOfRange},
        {"add past the end", base + "D1\r\nA3\r\n" + goodHeader + "\r\n",
         NodediffResult::OutOfRange},
        {"lines left over", base + "D1\r\nA1\r\n" + goodHeader + "\r\nC1\r\n",
         NodediffResult::Incomplete},
        {"wrong CRC", base + "D1\r\nA1\r\n;A Test list : 00001\r\nC2\r\n",
         NodediffResult::CrcMismatch},
        {"no CRC", base + "D1\r\nA1\r\n;A Test list\r\nC2\r\n", NodediffResult::CrcMismatch},
        {"fits", base + "D1\r\nA1\r\n" + goodHeader + "\r\nC2\r\n", NodediffResult::Ok},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string got = "unchanged";
        EXPECT_EQ(ApplyNodediff(oldList, c.diff, got), c.want);
        if (c.want != NodediffResult::Ok) {
            EXPECT_EQ(got, "unchanged");
        }
    }
}

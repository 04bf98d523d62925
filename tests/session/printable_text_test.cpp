#include <gtest/gtest.h>

#include "session/printable_text.h"

TEST(PrintableTextTest, KeepsUtf8AndEscapesEverythingElse)
{
    struct Case {
        std::string remote;
        std::string logged;
    };
    const Case cases[] = {
        {"plain text", "plain text"},
        {"tab\there\r\n\x7f", "tab?here???"},
        {"caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x93\xac", "caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x93\xac"},
        {"csi \xc2\x9b"
         "2J",
         "csi ?2J"},                                                // C1 control characters
        {"latin-1 \xfc", "latin-1 \\xfc"},                          // a byte that starts nothing
        {"cut \xe2\x82", "cut \\xe2\\x82"},                         // a character cut short
        {"\x80 alone", "\\x80 alone"},                              // a stray continuation
        {"overlong \xc0\xaf", "overlong \\xc0\\xaf"},               // '/' written long
        {"surrogate \xed\xa0\x80", "surrogate \\xed\\xa0\\x80"},    // U+D800
        {"beyond \xf4\x90\x80\x80", "beyond \\xf4\\x90\\x80\\x80"}, // U+110000
        {std::string(300, 'x'), std::string(200, 'x')},
        {std::string(150, 'x') + std::string(100, '\xff'), std::string(150, 'x') +
                                                               [] {
                                                                   std::string escaped;
                                                                   for (int i = 0; i < 50; ++i)
                                                                       escaped += "\\xff";
                                                                   return escaped;
                                                               }()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.remote);
        EXPECT_EQ(Printable(c.remote), c.logged);
    }
}

#include <climits>
#include <set>

#include <gtest/gtest.h>

#include "session/alternative_name.h"

namespace {

std::vector<std::string> Numbered(const std::string& base, int from, int to,
                                  const std::string& extension)
{
    std::vector<std::string> names;
    for (int n = from; n <= to; ++n)
        names.push_back(base + std::to_string(n) + extension);
    return names;
}

} // namespace

TEST(AlternativeNameTest, KeepsTheKindOfName)
{
    struct Case {
        std::string what;
        std::string offered;
        std::vector<std::string> alsoTaken; // besides the offered name
        std::string want;
    };
    std::vector<std::string> allOfSunday;
    for (char c : std::string("0123456789abcdefghijklmnopqrstuvwxyz"))
        allOfSunday.push_back(std::string("0000abcd.su") + c);
    std::vector<std::string> allOfSundayNamed;
    for (const std::string& name : allOfSunday)
        allOfSundayNamed.push_back("echo" + name.substr(8));
    const std::string longBase(NAME_MAX - 4, 'n');
    const std::string umlauts = [] {
        std::string text;
        for (int i = 0; i < 127; ++i)
            text += "\xc3\xbc"; // ü
        return text + "x";      // NAME_MAX bytes
    }();
    const Case cases[] = {
        {"packet", "01180001.pkt", {}, "01180002.pkt"},
        {"packet, the next ones taken too",
         "0118000e.pkt",
         {"0118000f.pkt", "01180010.pkt"},
         "01180011.pkt"},
        {"packet in upper case", "0118000F.PKT", {}, "01180010.PKT"},
        {"packet at the top wraps round", "ffffffff.pkt", {}, "00000000.pkt"},
        {"bundle", "0000abcd.su0", {}, "0000abcd.su1"},
        {"bundle from digits to letters", "0000ABCD.MO9", {}, "0000ABCD.MOA"},
        {"bundle counts round", "0000abcd.saz", {"0000abcd.sa0"}, "0000abcd.sa1"},
        {"bundle with every day letter taken", "0000abcd.su0", allOfSunday, "0000abce.su0"},
        {"bundle of another base, every letter taken", "echo.su0", allOfSundayNamed, "echo.1.su0"},
        {"TIC", "abcd1234.tic", {}, "abcd1234.1.tic"},
        {"not quite a packet", "FILE.PKT", {}, "FILE.1.PKT"},
        {"plain file", "report.txt", {}, "report.1.txt"},
        {"plain file, counters taken",
         "report.txt",
         {"report.1.txt", "report.2.txt"},
         "report.3.txt"},
        {"two extensions", "archive.tar.gz", {}, "archive.tar.1.gz"},
        {"no extension", "README", {}, "README.1"},
        {"hidden file", ".profile", {}, ".profile.1"},
        {"one letter, 200 taken", "a", Numbered("a.", 1, 199, ""), "a.200"},
        {"at NAME_MAX", longBase + ".txt", {}, longBase.substr(2) + ".1.txt"},
        {"at NAME_MAX, ten taken", longBase + ".txt",
         Numbered(longBase.substr(2) + ".", 1, 9, ".txt"), longBase.substr(3) + ".10.txt"},
        {"an extension that leaves no room",
         "a." + std::string(NAME_MAX - 2, 'e'),
         {},
         "a." + std::string(NAME_MAX - 4, 'e') + ".1"},
        {"never half a character", umlauts, {}, umlauts.substr(0, 252) + ".1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::set<std::string> taken(c.alsoTaken.begin(), c.alsoTaken.end());
        taken.insert(c.offered);
        std::vector<std::string> asked;
        const std::string got = AlternativeName(c.offered, [&](const std::string& name) {
            asked.push_back(name);
            return taken.count(name) != 0;
        });
        EXPECT_EQ(got, c.want);
        EXPECT_LE(got.size(), static_cast<std::size_t>(NAME_MAX));
        EXPECT_EQ(asked.back(), got); // the name given was found free
    }
}

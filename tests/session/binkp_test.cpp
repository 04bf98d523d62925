#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "session/binkp/cram_md5.h"
#include "session/binkp/file_args.h"
#include "session/binkp/frame.h"
#include "session/binkp/tcp_link.h"
#include "session/binkp/tls_channel.h"

using namespace binkp;

namespace {

std::vector<std::uint8_t> Bytes(std::string_view text) { return {text.begin(), text.end()}; }

} // namespace

TEST(BinkpCramMd5, AnswersTheKnownVectors)
{
    struct Case {
        const char* password;
        const char* offer;
        const char* answer;
    };
    const Case cases[] = {
        {"SECRET", "OPT CRAM-MD5-9250434abd8de3fe333ed0318254eaee",
         "CRAM-MD5-c2601fb04fbb9580d122841aed19b3d4"},
        {"SECRET", "OPT NDA CRAM-SHA1/MD5-fdac0eddea5ec2b145df4aafe44fe8ee",
         "CRAM-MD5-94c919b7efbe39bf88c6bd24ddebf245"},
        {"TESTPASS", "OPT CRAM-MD5-000102030405060708090A0B0C0D0E0F",
         "CRAM-MD5-5b49898c5e8e2fad0b9e366b951be5c6"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.offer);
        std::optional challenge = FindCramMd5Challenge(c.offer);
        ASSERT_TRUE(challenge);
        EXPECT_EQ(CramMd5Answer(c.password, *challenge), c.answer);
    }
    // RFC 2195's example: the message is taken as it is.
    EXPECT_EQ(
        CramMd5Answer("tanstaaftanstaaf", Bytes("<1896.697170952@postoffice.reston.mci.net>")),
        "CRAM-MD5-b913a602c7eda7a495b4e6e7334d3890");
}

TEST(BinkpCramMd5, FindsNoChallengeWhereThereIsNone)
{
    for (const char* text : {"OPT NR EXTCMD", "SYS CRAM-MD5-00", "OPT CRAM-SHA1-0011",
                             "OPT CRAM-MD5-", "OPT CRAM-MD5-abc", "OPT CRAM-MD5-zz"}) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(FindCramMd5Challenge(text));
    }
}

TEST(BinkpFrame, ReadsFramesOfEveryLengthInPieces)
{
    FrameReader reader;
    std::string stream;
    for (std::size_t length = 0; length <= kMaxFrameData; ++length) {
        stream.clear();
        if (length % 2 == 0) {
            AppendDataHeader(stream, length);
            stream += std::string(length, static_cast<char>(length));
        } else {
            AppendCommand(stream, Command::Nul, std::string(length - 1, 'n'));
        }
        // The first byte alone, then the rest: a frame may arrive in pieces.
        Frame frame;
        reader.Feed(Bytes(stream.substr(0, 1)));
        ASSERT_EQ(reader.Next(frame), FrameStatus::NeedMore);
        reader.Feed(Bytes(stream.substr(1)));
        ASSERT_EQ(reader.Next(frame), FrameStatus::Complete) << length;
        EXPECT_EQ(frame.isCommand, length % 2 == 1);
        if (frame.isCommand) {
            ASSERT_EQ(frame.data.size(), length - 1);
        } else {
            ASSERT_EQ(frame.data.size(), length);
            ASSERT_TRUE(length == 0 || frame.data[length - 1] == static_cast<std::uint8_t>(length));
        }
        ASSERT_EQ(reader.Next(frame), FrameStatus::NeedMore);
    }
}

TEST(BinkpFrame, CommandWithoutItsByteIsMalformed)
{
    FrameReader reader;
    reader.Feed(Bytes(std::string("\x80\x00", 2)));
    Frame frame;
    EXPECT_EQ(reader.Next(frame), FrameStatus::Malformed);
}

TEST(BinkpFrame, ArgumentDropsATrailingNul)
{
    std::string stream;
    AppendCommand(stream, Command::Eob, "");
    AppendCommand(stream, Command::Got, std::string("a.txt 1 2\0", 10));
    EXPECT_EQ(stream.substr(0, 3), std::string("\x80\x01\x05", 3));
    FrameReader reader;
    reader.Feed(Bytes(stream));
    Frame frame;
    ASSERT_EQ(reader.Next(frame), FrameStatus::Complete);
    EXPECT_EQ(frame.command, 5);
    ASSERT_EQ(reader.Next(frame), FrameStatus::Complete);
    EXPECT_EQ(ArgumentText(frame), "a.txt 1 2");
}

TEST(BinkpFileArgs, ParsesAndRefuses)
{
    struct Case {
        const char* text;
        bool withOffset;
        std::optional<FileArgs> want;
    };
    const Case cases[] = {
        {"a.pkt 231 1797418926 0", true, FileArgs{"a.pkt", 231, 1797418926, 0}},
        {"a.pkt 231 1797418926 -1", true, FileArgs{"a.pkt", 231, 1797418926, -1}},
        {"big 20000000 5 4100096", true, FileArgs{"big", 20000000, 5, 4100096}},
        {"a.pkt 231 1797418926", false, FileArgs{"a.pkt", 231, 1797418926, 0}},
        {"a.pkt 231 1797418926 0 GZ", true, FileArgs{"a.pkt", 231, 1797418926, 0}},
        {"a.pkt 231 1797418926", true, std::nullopt},           // offset missing
        {"a.pkt -5 1797418926 0", true, std::nullopt},          // negative size
        {"a.pkt 99999999999999999999 1 0", true, std::nullopt}, // does not fit
        {"a.pkt 10 1 11", true, std::nullopt},                  // offset beyond the end
        {"a.pkt 10x 1 0", true, std::nullopt},
        {"", false, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(ParseFileArgs(c.text, c.withOffset), c.want);
    }
    EXPECT_EQ(FormatFileArgs({"a", 1, 2, -1}, true), "a 1 2 -1");
    EXPECT_EQ(FormatFileArgs({"a", 1, 2, -1}, false), "a 1 2");
}

TEST(BinkpFileArgs, EscapesNames)
{
    EXPECT_EQ(EscapeFileName("a b\tc\\d.txt"), "a\\x20b\\x09c\\x5cd.txt");
    EXPECT_EQ(EscapeFileName("ü%#;.txt"), "ü%#;.txt");
    for (const char* name : {"a b.txt", "tab\t", "x\\y", "plain"})
        EXPECT_EQ(UnescapeFileName(EscapeFileName(name)), name);
    EXPECT_EQ(UnescapeFileName("hi\\x41.txt"), "hiA.txt");
    EXPECT_EQ(UnescapeFileName("bad\\xZZ\\x4"), "bad\\xZZ\\x4");
}

TEST(BinkpInternetNumber, ParsesHostsAndPorts)
{
    struct Case {
        const char* number;
        std::optional<InternetAddress> want;
    };
    const Case cases[] = {
        {"binkp:boss.example.org", InternetAddress{"boss.example.org", std::nullopt}},
        {"binkp:192.0.2.7:2030", InternetAddress{"192.0.2.7", 2030}},
        {"binkp:[2001:db8::1]", InternetAddress{"2001:db8::1", std::nullopt}},
        {"binkp:[2001:db8::1]:24555", InternetAddress{"2001:db8::1", 24555}},
        {"555-1234", std::nullopt},
        {"binkp:", InternetAddress{}}, // found by the system's address
        {"binkp::24554", std::nullopt},
        {"binkp:host:", std::nullopt},
        {"binkp:host:0", std::nullopt},
        {"binkp:host:65536", std::nullopt},
        {"binkp:host:24x", std::nullopt},
        {"binkp:[::1", std::nullopt},
        {"binkps:boss.example.org", InternetAddress{"boss.example.org", 24553, true}},
        {"binkps:[2001:db8::1]:24554", InternetAddress{"2001:db8::1", 24554, true}},
        {"binkps:", InternetAddress{"", 24553, true}}, // found, on the TLS port
        {"binkpx:boss.example.org", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.number);
        EXPECT_EQ(ParseInternetNumber(c.number), c.want);
    }
}

TEST(BinkpCertificatePin, ReadsAFingerprintAsTypedAndRefusesAnythingElse)
{
    const std::string hex = "9F86D081884C7D659A2FEAA0C55AD015A3BF4F1B2B0B822CD15D6C15B0F00A08";
    struct Case {
        std::string typed;
        std::optional<std::string> want;
    };
    const Case cases[] = {
        {hex, hex},
        {"9f:86:d0:81:88:4c:7d:65:9a:2f:ea:a0:c5:5a:d0:15:a3:bf:4f:1b:2b:0b:82:2c:d1:5d:6c:15:b0:"
         "f0:0a:08",
         hex},
        {" 9F86 D081 884C 7D65 9A2F EAA0 C55A D015 A3BF 4F1B 2B0B 822C D15D 6C15 B0F0 0A08 ", hex},
        {hex.substr(2), std::nullopt},   // a digest too short
        {hex + "00", std::nullopt},      // or too long
        {"SHA256:" + hex, std::nullopt}, // not hex
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        EXPECT_EQ(ReadCertificatePin(c.typed), c.want);
    }
}

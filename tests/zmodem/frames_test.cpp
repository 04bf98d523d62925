// Frame encoding and decoding, checked against bytes lrzsz puts on the wire and against damage.

#include <string>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "crc.h"
#include "file_info.h"
#include "frame_reader.h"
#include "frame_writer.h"
#include "line.h"
#include "port.h"

namespace {

using namespace std::chrono_literals;
using namespace zmodem;

std::vector<std::uint8_t> Bytes(std::string_view text) { return {text.begin(), text.end()}; }

TEST(Crc, KnownCheckValues)
{
    std::vector<std::uint8_t> check = Bytes("123456789");
    EXPECT_EQ(UpdateCrc16(0, check), 0x31C3);
    EXPECT_EQ(~UpdateCrc32(0xFFFFFFFFu, check), 0xCBF43926u);
    std::vector<std::uint8_t> longer(1000);
    for (std::size_t i = 0; i < longer.size(); ++i)
        longer[i] = static_cast<std::uint8_t>(i * 7);
    // The eight-byte loop and the byte loop must agree however the data is split.
    std::uint32_t whole = UpdateCrc32(0xFFFFFFFFu, longer);
    std::uint32_t split = UpdateCrc32(UpdateCrc32(0xFFFFFFFFu, {longer.data(), 3}),
                                      {longer.data() + 3, longer.size() - 3});
    EXPECT_EQ(whole, split);
}

TEST(HexHeader, MatchesTheBytesLrzszSends)
{
    struct Case {
        Header header;
        std::string wire;
    };
    const Case cases[] = {
        {MakeFlagsHeader(FrameType::Zrinit, 0x23), "**\x18"
                                                   "B0100000023be50\r\x8a\x11"},
        {MakeFlagsHeader(FrameType::Zrinit, 0x63), "**\x18"
                                                   "B0100000063f694\r\x8a\x11"},
        {MakePositionHeader(FrameType::Zrqinit, 0), "**\x18"
                                                    "B00000000000000\r\x8a\x11"},
        {MakePositionHeader(FrameType::Zfin, 0), "**\x18"
                                                 "B0800000000022d\r\x8a"},
        {MakePositionHeader(FrameType::Zrpos, 0), "**\x18"
                                                  "B0900000000a87c\r\x8a\x11"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.wire);
        std::vector<std::uint8_t> out;
        AppendHexHeader(out, c.header);
        EXPECT_EQ(std::string(out.begin(), out.end()), c.wire);
    }
}

// Bytes written to one end of a socketpair are read back through a Port on the other.
class Wire : public testing::Test {
protected:
    void Send(const std::vector<std::uint8_t>& bytes)
    {
        ASSERT_EQ(::write(line_.first.Get(), bytes.data(), bytes.size()),
                  static_cast<ssize_t>(bytes.size()));
    }
    void HangUp() { line_.first.Reset(); }

    LinePair line_ = OpenSocketPair();
    Port port_{line_.second.Get()};
};

TEST_F(Wire, HeadersAndSubpacketsSurviveEncoding)
{
    std::vector<std::uint8_t> everyByte(256);
    for (int i = 0; i < 256; ++i)
        everyByte[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(i);
    struct Case {
        const char* name;
        bool hex;
        CrcKind crc;
        bool escapeControl;
        FrameEnd end;
    };
    const Case cases[] = {
        {"hex", true, CrcKind::Crc16, false, FrameEnd::Zcrcw},
        {"binary16", false, CrcKind::Crc16, false, FrameEnd::Zcrcg},
        {"binary32", false, CrcKind::Crc32, false, FrameEnd::Zcrce},
        {"binary32 escaped", false, CrcKind::Crc32, true, FrameEnd::Zcrcq},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Header header = MakePositionHeader(FrameType::Zdata, 0x11181390);
        EscapeTable escape = MakeEscapeTable(c.escapeControl);
        std::vector<std::uint8_t> out;
        if (c.hex)
            AppendHexHeader(out, header);
        else
            AppendBinaryHeader(out, header, c.crc, escape);
        AppendSubpacket(out, everyByte, c.end, c.crc, escape);
        if (c.escapeControl) {
            for (std::uint8_t byte : out)
                EXPECT_FALSE((byte & 0x7F) < 0x20 && byte != kZdle && byte != '\r' &&
                             byte != ('\n' | 0x80) && byte != kXon);
        }
        Send(out);
        ReceivedHeader received;
        ASSERT_EQ(ReadHeader(port_, 1s, 100, received), ReadStatus::Ok);
        EXPECT_EQ(received.header, header);
        EXPECT_EQ(received.crc, c.crc);
        Subpacket subpacket;
        ASSERT_EQ(ReadSubpacket(port_, 1s, c.crc, 1024, c.escapeControl, subpacket),
                  ReadStatus::Ok);
        EXPECT_EQ(subpacket.data, everyByte);
        EXPECT_EQ(subpacket.end, c.end);
        EXPECT_EQ(subpacket.unescapedControl, -1);
    }
}

TEST_F(Wire, DamagedHeadersAreRefused)
{
    std::vector<std::uint8_t> goodBinary;
    AppendBinaryHeader(goodBinary, MakePositionHeader(FrameType::Zdata, 5), CrcKind::Crc32,
                       MakeEscapeTable(false));
    std::vector<std::uint8_t> badBinary = goodBinary;
    badBinary[4] ^= 0x01;
    struct Case {
        const char* name;
        std::vector<std::uint8_t> bytes;
        ReadStatus want;
    };
    const Case cases[] = {
        {"hex digit",
         Bytes("**\x18"
               "B01000000g3be50\r\n"),
         ReadStatus::BadHex},
        {"hex crc",
         Bytes("**\x18"
               "B0100000023be51\r\n"),
         ReadStatus::CrcError},
        {"binary crc", badBinary, ReadStatus::CrcError},
        {"cancel", Bytes("xx\x18\x18\x18\x18\x18"), ReadStatus::Aborted},
        {"bad escape",
         Bytes("*\x18"
               "A\x18\x05"),
         ReadStatus::BadEscape},
        {"garbage", std::vector<std::uint8_t>(200, 'z'), ReadStatus::Garbage},
        {"stars", std::vector<std::uint8_t>(200, '*'), ReadStatus::Garbage},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Send(c.bytes);
        ReceivedHeader received;
        EXPECT_EQ(ReadHeader(port_, 200ms, 100, received), c.want);
        port_.DiscardBuffered();
    }
}

// A hunt through data we did not take stops, when asked to, where the sender waits for an answer.
TEST_F(Wire, HuntStopsAtAFrameEndThatWantsAnAnswer)
{
    const EscapeTable escape = MakeEscapeTable(false);
    for (FrameEnd end : {FrameEnd::Zcrcq, FrameEnd::Zcrcw}) {
        std::vector<std::uint8_t> data(300, 0x18); // ZDLE escapes among the data
        std::vector<std::uint8_t> stale;
        AppendSubpacket(stale, data, end, CrcKind::Crc32, escape);
        Send(stale);
        ReceivedHeader received;
        EXPECT_EQ(ReadHeader(port_, 200ms, 4096, received, FrameEnds::Stop),
                  ReadStatus::AnswerWanted);
        port_.DiscardBuffered();
        Send(stale);
        EXPECT_EQ(ReadHeader(port_, 200ms, 4096, received), ReadStatus::Timeout);
        port_.DiscardBuffered();
    }
}

TEST_F(Wire, DamagedSubpacketsAreRefused)
{
    EscapeTable escape = MakeEscapeTable(false);
    std::vector<std::uint8_t> data(100, 'd');
    std::vector<std::uint8_t> good;
    AppendSubpacket(good, data, FrameEnd::Zcrcg, CrcKind::Crc32, escape);
    std::vector<std::uint8_t> flipped = good;
    flipped[10] ^= 0x04;
    std::vector<std::uint8_t> badEscape = Bytes("abc\x18\x02");
    struct Case {
        const char* name;
        std::vector<std::uint8_t> bytes;
        std::size_t maxLength;
        ReadStatus want;
    };
    const Case cases[] = {
        {"crc", flipped, 1024, ReadStatus::CrcError},
        {"too long", good, 99, ReadStatus::TooLong},
        {"bad escape", badEscape, 1024, ReadStatus::BadEscape},
        {"cancel", Bytes("ab\x18\x18\x18\x18\x18"), 1024, ReadStatus::Aborted},
        {"silence", Bytes("abc"), 1024, ReadStatus::Timeout},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Send(c.bytes);
        Subpacket subpacket;
        EXPECT_EQ(ReadSubpacket(port_, 100ms, CrcKind::Crc32, c.maxLength, false, subpacket),
                  c.want);
        port_.DiscardBuffered();
    }
}

TEST_F(Wire, HangUpIsCarrierLoss)
{
    Send(Bytes("**\x18"
               "B01"));
    HangUp();
    ReceivedHeader received;
    EXPECT_EQ(ReadHeader(port_, 5s, 100, received), ReadStatus::CarrierLost);
}

std::span<const std::uint8_t> Span(std::string_view text)
{
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

TEST(FileInfo, DecodesOrRefusesWhatTheSenderGives)
{
    using namespace std::string_view_literals;
    struct Case {
        std::string_view data;
        FileInfoResult want;
        std::string name;
        std::int64_t size;
        std::int64_t fileTime;
    };
    const Case cases[] = {
        {"a b.txt\0"
         "3000 15310411516 100644 0 1 3000\0"sv,
         FileInfoResult::Standard, "a b.txt", 3000, 015310411516},
        {"only\0"sv, FileInfoResult::Standard, "only", 0, 0},
        {"x\0"
         "12"sv,
         FileInfoResult::Standard, "x", 12, 0},
        {"x\0"
         "12 99x"sv,
         FileInfoResult::NonStandard, "x", 12, 0},
        {"x\0"
         "12 1 2 3 4 5 6 7 8\0"sv,
         FileInfoResult::Standard, "x", 12, 1},
        {"x\0"
         "4294967295\0"sv,
         FileInfoResult::Standard, "x", 4294967295, 0},
        {"x\0"
         "4294967296\0"sv,
         FileInfoResult::Invalid, "", 0, 0}, // past 32 bits
        {"x\0"
         "99999999999999999999999\0"sv,
         FileInfoResult::Invalid, "", 0, 0},
        {"x\0"
         "-5\0"sv,
         FileInfoResult::Invalid, "", 0, 0},
        {"x\0"
         "12ab\0"sv,
         FileInfoResult::Invalid, "", 0, 0},
        {"\0"
         "12\0"sv,
         FileInfoResult::Invalid, "", 0, 0}, // no name
        {"no terminator"sv, FileInfoResult::Invalid, "", 0, 0},
        {""sv, FileInfoResult::Invalid, "", 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.data));
        FileInfo info;
        FileInfoResult result = DecodeFileInfo(Span(c.data), info);
        EXPECT_EQ(result, c.want);
        if (result == FileInfoResult::Invalid)
            continue;
        EXPECT_EQ(info.name, c.name);
        EXPECT_EQ(info.size, c.size);
        EXPECT_EQ(info.fileTime, c.fileTime);
    }
}

TEST(FileInfo, EncodesWhatItDecodes)
{
    FileInfo info{"name with space", 1234, 1700000000, 0100644, 0, 3, 5000};
    std::vector<std::uint8_t> data = EncodeFileInfo(info);
    FileInfo back;
    ASSERT_EQ(DecodeFileInfo(data, back), FileInfoResult::Standard);
    EXPECT_EQ(back.name, info.name);
    EXPECT_EQ(back.size, info.size);
    EXPECT_EQ(back.fileTime, info.fileTime);
    EXPECT_EQ(back.fileMode, info.fileMode);
    EXPECT_EQ(back.filesLeft, info.filesLeft);
    EXPECT_EQ(back.bytesLeft, info.bytesLeft);
}

} // namespace

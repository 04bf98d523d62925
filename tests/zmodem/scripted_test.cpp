// Our receiver and sender against a scripted remote: everything the remote says is written at
// once, then the line hangs up. Each case checks what the engine reports about it.

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

#include <gtest/gtest.h>

#include "batch.h"
#include "directory_callbacks.h"
#include "frame_writer.h"
#include "line.h"
#include "scratch_dir.h"

namespace {

using namespace zmodem;

// Builds what the remote says, frame by frame, with valid checks unless told otherwise.
class Script {
public:
    Script& Hex(FrameType type, std::uint32_t position = 0)
    {
        AppendHexHeader(bytes_, MakePositionHeader(type, position));
        return *this;
    }
    Script& Flags(FrameType type, std::uint8_t zf0)
    {
        AppendBinaryHeader(bytes_, MakeFlagsHeader(type, zf0), CrcKind::Crc32, escape_);
        return *this;
    }
    Script& Binary(FrameType type, std::uint32_t position = 0)
    {
        AppendBinaryHeader(bytes_, MakePositionHeader(type, position), CrcKind::Crc32, escape_);
        return *this;
    }
    Script& Data(std::string_view data, FrameEnd end = FrameEnd::Zcrcw)
    {
        AppendSubpacket(bytes_, {reinterpret_cast<const std::uint8_t*>(data.data()), data.size()},
                        end, CrcKind::Crc32, escape_);
        return *this;
    }
    Script& HexHeader(const Header& header)
    {
        AppendHexHeader(bytes_, header);
        return *this;
    }
    Script& Raw(std::string_view raw)
    {
        bytes_.insert(bytes_.end(), raw.begin(), raw.end());
        return *this;
    }
    const std::vector<std::uint8_t>& Bytes() const { return bytes_; }

private:
    std::vector<std::uint8_t> bytes_;
    EscapeTable escape_ = MakeEscapeTable(false);
};

std::string FileInfo(std::string_view fields)
{
    return std::string("f.txt") + '\0' + std::string(fields) + '\0';
}

// Runs one batch against the script; the remote hangs up after its last byte. heard, when given,
// receives everything the engine sent.
TransferResult RunScript(Direction direction, const Script& script, DirectoryCallbacks& callbacks,
                         bool escapeControl = false, std::string* heard = nullptr)
{
    LinePair line = OpenSocketPair();
    const std::vector<std::uint8_t>& bytes = script.Bytes();
    EXPECT_EQ(::write(line.first.Get(), bytes.data(), bytes.size()),
              static_cast<ssize_t>(bytes.size()));
    ::shutdown(line.first.Get(), SHUT_WR);
    CallRecord record = TestRecord(direction, line.second.Get(), callbacks);
    record.escapeControl = escapeControl;
    TransferResult result = Transfer(record);
    line.second.Reset();
    char buffer[4096];
    ssize_t got = 0;
    while (heard != nullptr && (got = ::read(line.first.Get(), buffer, sizeof buffer)) > 0)
        heard->append(buffer, static_cast<std::size_t>(got));
    return result;
}

std::size_t Count(const std::string& text, const std::string& part)
{
    std::size_t count = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}

struct Case {
    const char* name;
    Script script;
    StatusCode want;
    bool escapeControl = false;
};

TEST(ScriptedReceiver, EachOddityIsReported)
{
    std::string tooLong(9000, 'x');
    std::string bareControl = std::string("ab") + '\x01' + "cd";
    const Case cases[] = {
        {"command", Script().Binary(FrameType::Zcommand).Data(std::string("rm -rf /") + '\0'),
         StatusCode::CommandIgnored},
        {"sender escapes", Script().Flags(FrameType::Zsinit, 0x40).Data(std::string(1, '\0')),
         StatusCode::SenderEscapes},
        {"serial", Script().Flags(FrameType::Zfile, 1).Data(FileInfo("10 0 0 17")),
         StatusCode::SerialNumber},
        {"invalid info", Script().Flags(FrameType::Zfile, 1).Data(FileInfo("4294967296")),
         StatusCode::InvalidFileInfo},
        {"odd info", Script().Flags(FrameType::Zfile, 1).Data(FileInfo("10 zz")),
         StatusCode::NonStandardFileInfo},
        {"phony eof",
         Script().Flags(FrameType::Zfile, 1).Data(FileInfo("10")).Binary(FrameType::Zeof, 10),
         StatusCode::PhonyEof},
        {"too long",
         Script()
             .Flags(FrameType::Zfile, 1)
             .Data(FileInfo("9000"))
             .Binary(FrameType::Zdata)
             .Data(tooLong, FrameEnd::Zcrcg),
         StatusCode::SubpacketTooLong},
        {"damaged data",
         Script()
             .Flags(FrameType::Zfile, 1)
             .Data(FileInfo("9000"))
             .Binary(FrameType::Zdata)
             .Raw("abc\x18hxxxx"),
         StatusCode::ChecksumError},
        {"unescaped control",
         Script()
             .Flags(FrameType::Zfile, 1)
             .Data(FileInfo("5"))
             .Binary(FrameType::Zdata)
             .Data(bareControl, FrameEnd::Zcrce),
         StatusCode::UnescapedControl, true},
        {"too many headers",
         Script()
             .Flags(FrameType::Zfile, 1)
             .Data(FileInfo("5"))
             .Hex(FrameType::Zack)
             .Hex(FrameType::Zack)
             .Hex(FrameType::Zack)
             .Hex(FrameType::Zack),
         StatusCode::TooManyHeaders},
        {"bad hex",
         Script().Raw("**\x18"
                      "B0g00000000000\r\n"),
         StatusCode::InvalidHexHeader},
        {"header crc",
         Script().Raw("**\x18"
                      "B0100000023be51\r\n"),
         StatusCode::HeaderCrcError},
        {"cancel", Script().Raw("\x18\x18\x18\x18\x18\x18\x18\x18"), StatusCode::RemoteAborted},
        {"hang-up", Script().Hex(FrameType::Zrqinit), StatusCode::CarrierLost},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir dir;
        DirectoryCallbacks callbacks(dir.Path());
        EXPECT_EQ(RunScript(Direction::Receive, c.script, callbacks, c.escapeControl),
                  TransferResult::Failure);
        EXPECT_TRUE(callbacks.Reported(c.want));
    }
}

TEST(ScriptedReceiver, InvalidFileInfoIsSkippedWithoutAskingTheCallback)
{
    ScratchDir dir;
    DirectoryCallbacks callbacks(dir.Path());
    Script script;
    script.Flags(FrameType::Zfile, 1).Data(FileInfo("-1")).Hex(FrameType::Zfin).Raw("OO");
    EXPECT_EQ(RunScript(Direction::Receive, script, callbacks), TransferResult::Success);
    EXPECT_TRUE(callbacks.Offered().empty());
    EXPECT_TRUE(callbacks.Reported(StatusCode::FileSkipped));
}

TEST(ScriptedReceiver, RemoteNameIsPassedOnUnchanged)
{
    ScratchDir dir;
    DirectoryCallbacks callbacks(dir.Path());
    std::string name = "../../etc/passwd";
    Script script;
    script.Flags(FrameType::Zfile, 1).Data(name + '\0' + "5" + '\0').Hex(FrameType::Zfin);
    (void)RunScript(Direction::Receive, script, callbacks);
    ASSERT_EQ(callbacks.Offered().size(), 1u);
    EXPECT_EQ(callbacks.Offered()[0], name);
}

TEST(ScriptedReceiver, NextFileOfferedInsteadOfDataEndsTheCurrentFile)
{
    ScratchDir dir;
    DirectoryCallbacks callbacks(dir.Path());
    Script script;
    script.Flags(FrameType::Zfile, 1)
        .Data(std::string("first.txt") + '\0' + "5" + '\0')
        .Flags(FrameType::Zfile, 1) // the same offer again: it missed our ZRPOS
        .Data(std::string("first.txt") + '\0' + "5" + '\0')
        .Flags(FrameType::Zfile, 1) // it gave up the first file
        .Data(std::string("second.txt") + '\0' + "6" + '\0')
        .Binary(FrameType::Zdata, 0)
        .Data("second", FrameEnd::Zcrce)
        .Binary(FrameType::Zeof, 6)
        .Hex(FrameType::Zfin)
        .Raw("OO");
    EXPECT_EQ(RunScript(Direction::Receive, script, callbacks), TransferResult::Success);
    EXPECT_EQ(callbacks.Offered(), (std::vector<std::string>{"first.txt", "second.txt"}));
    ASSERT_EQ(callbacks.Done().size(), 2u);
    EXPECT_EQ(callbacks.Done()[0].name, "first.txt");
    EXPECT_FALSE(callbacks.Done()[0].success);
    EXPECT_TRUE(callbacks.Done()[1].success);
    EXPECT_EQ(ReadWholeFile(dir.File("second.txt")), "second");
    EXPECT_EQ(ReadWholeFile(dir.File("first.txt")), "");
}

// After a damaged subpacket, old data keeps coming: the ZEOF of a sender that never heard us is
// answered with our request at once, and the old data counts as no further error.
TEST(ScriptedReceiver, SenderThatMissedTheRequestIsAskedAgainAtOnce)
{
    ScratchDir dir;
    DirectoryCallbacks callbacks(dir.Path());
    std::string stale(3000, 's');
    Script script;
    script.Flags(FrameType::Zfile, 1)
        .Data(FileInfo("9000"))
        .Binary(FrameType::Zdata, 0)
        .Data("abc", FrameEnd::Zcrcg)
        .Raw("damaged\x18"
             "i1234") // a CRC that does not match
        .Data(stale, FrameEnd::Zcrcg)
        .Data(stale, FrameEnd::Zcrcw)
        .Binary(FrameType::Zdata, 6003)
        .Data(stale, FrameEnd::Zcrce)
        .Binary(FrameType::Zeof, 9000);
    std::string heard;
    EXPECT_EQ(RunScript(Direction::Receive, script, callbacks, false, &heard),
              TransferResult::Failure); // the script ends without the data we asked for
    std::vector<std::uint8_t> request;
    AppendHexHeader(request, MakePositionHeader(FrameType::Zrpos, 3));
    // After the damage and after the phony ZEOF.
    EXPECT_EQ(Count(heard, std::string(request.begin(), request.end())), 2u);
    EXPECT_TRUE(callbacks.Reported(StatusCode::PhonyEof));
    ASSERT_EQ(callbacks.Done().size(), 1u);
    EXPECT_EQ(callbacks.Done()[0].bytes, 3);
}

TEST(ScriptedSender, PositionPastTheEndIsRefused)
{
    ScratchDir dir;
    WriteWholeFile(dir.File("s.txt"), "12345");
    DirectoryCallbacks callbacks;
    callbacks.Send(dir.File("s.txt"));
    Script script;
    script.Hex(FrameType::Zrinit)
        .Hex(FrameType::Zrpos, 1000)
        .Hex(FrameType::Zrpos, 1000)
        .Hex(FrameType::Zrpos, 1000)
        .Hex(FrameType::Zrpos, 1000)
        .Hex(FrameType::Zrpos, 1000);
    EXPECT_EQ(RunScript(Direction::Send, script, callbacks), TransferResult::Failure);
    EXPECT_TRUE(callbacks.Reported(StatusCode::UnexpectedHeader));
    EXPECT_FALSE(callbacks.Reported(StatusCode::CrashRecovery));
    ASSERT_EQ(callbacks.Done().size(), 1u);
    EXPECT_FALSE(callbacks.Done()[0].success);
}

TEST(ScriptedSender, WaitsForEachSegmentWhenTheReceiverHasABuffer)
{
    ScratchDir dir;
    WriteWholeFile(dir.File("s.bin"), RandomBytes(5000, 4));
    DirectoryCallbacks callbacks;
    callbacks.Send(dir.File("s.bin"));
    // A 1024-byte buffer: the sender ends a subpacket with ZCRCW at or after each 1024 bytes
    // (its subpackets grow 1024, 2048, ...) and waits for the ZACK of exactly that position.
    Header init{static_cast<std::uint8_t>(FrameType::Zrinit), {0x00, 0x04, 0, kCanCrc32}};
    Script script;
    script.HexHeader(init)
        .Hex(FrameType::Zrpos, 0)
        .Hex(FrameType::Zack, 1024)
        .Hex(FrameType::Zack, 3072)
        .HexHeader(init)
        .Hex(FrameType::Zfin);
    std::string heard;
    EXPECT_EQ(RunScript(Direction::Send, script, callbacks, false, &heard),
              TransferResult::Success);
    ASSERT_EQ(callbacks.Done().size(), 1u);
    EXPECT_TRUE(callbacks.Done()[0].success);
    EXPECT_EQ(callbacks.Done()[0].retransmissions, 0);
    EXPECT_EQ(Count(heard, "\x18k"), 3u); // the file information and two segments
    EXPECT_EQ(Count(heard, "\x18j"), 0u); // no ZCRCQ: that is for streaming
}

TEST(ScriptedSender, GetsPastAChallengeAndReportsTheReceiver)
{
    ScratchDir dir;
    DirectoryCallbacks callbacks;
    Script script;
    script.Hex(FrameType::Zchallenge, 0x12345678)
        .Raw("**\x18"
             "B0100000063f694\r\n")
        .Hex(FrameType::Zfin);
    EXPECT_EQ(RunScript(Direction::Send, script, callbacks), TransferResult::Success);
    bool escapes = false;
    for (const auto& status : callbacks.Statuses())
        if (status.code == StatusCode::ReceiverCapabilities)
            escapes = status.values.at(0) == 0x63;
    EXPECT_TRUE(escapes);
    EXPECT_TRUE(callbacks.Reported(StatusCode::WindowSize));
}

// A remote that repeats one header without end must not hold the engine.
TEST(Scripted, RepeatingRemoteEndsTheBatch)
{
    struct RepeatCase {
        const char* name;
        Direction direction;
        FrameType repeated;
    };
    const RepeatCase cases[] = {
        {"receiver, ZRQINIT", Direction::Receive, FrameType::Zrqinit},
        {"receiver, ZACK", Direction::Receive, FrameType::Zack},
        {"sender, ZACK", Direction::Send, FrameType::Zack},
        {"sender, ZRPOS", Direction::Send, FrameType::Zrpos},
    };
    for (const RepeatCase& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir dir;
        WriteWholeFile(dir.File("r.bin"), RandomBytes(300000, 8));
        DirectoryCallbacks callbacks(c.direction == Direction::Receive ? dir.Path() : "");
        callbacks.Send(dir.File("r.bin"));
        LinePair line = OpenSocketPair();
        std::atomic<bool> done = false;
        int remote = line.first.Get();
        std::thread talker([&] {
            std::vector<std::uint8_t> init;
            AppendHexHeader(init,
                            MakeFlagsHeader(FrameType::Zrinit, kCanFullDuplex | kCanOverlapIo));
            std::vector<std::uint8_t> again;
            AppendHexHeader(again, MakePositionHeader(c.repeated, 0));
            if (c.direction == Direction::Send)
                (void)::send(remote, init.data(), init.size(), MSG_NOSIGNAL);
            char sink[4096];
            while (!done) {
                if (::send(remote, again.data(), again.size(), MSG_NOSIGNAL | MSG_DONTWAIT) < 0 &&
                    errno != EAGAIN)
                    break;
                (void)::recv(remote, sink, sizeof sink, MSG_DONTWAIT);
            }
        });
        CallRecord record = TestRecord(c.direction, line.second.Get(), callbacks);
        EXPECT_EQ(Transfer(record), TransferResult::Failure);
        done = true;
        talker.join();
    }
}

// A sender that keeps the receiver busy with empty data, so that nothing ever fails, still ends
// when no file data moved for the stall limit.
TEST(Scripted, BatchWithoutProgressEndsAtTheStallLimit)
{
    ScratchDir dir;
    DirectoryCallbacks callbacks(dir.Path());
    LinePair line = OpenSocketPair();
    std::atomic<bool> done = false;
    int remote = line.first.Get();
    std::thread talker([&] {
        Script offer;
        offer.Binary(FrameType::Zfile).Data(FileInfo("100"));
        Script empty;
        empty.Binary(FrameType::Zdata, 0).Data("", FrameEnd::Zcrcw);
        (void)::send(remote, offer.Bytes().data(), offer.Bytes().size(), MSG_NOSIGNAL);
        char sink[4096];
        while (!done) {
            if (::send(remote, empty.Bytes().data(), empty.Bytes().size(),
                       MSG_NOSIGNAL | MSG_DONTWAIT) < 0 &&
                errno != EAGAIN)
                break;
            (void)::recv(remote, sink, sizeof sink, MSG_DONTWAIT);
        }
    });
    CallRecord record = TestRecord(Direction::Receive, line.second.Get(), callbacks);
    record.stallLimitMs = 1500;
    EXPECT_EQ(Transfer(record), TransferResult::Failure);
    done = true;
    talker.join();
    EXPECT_TRUE(callbacks.Reported(StatusCode::Timeout));
    ASSERT_EQ(callbacks.Done().size(), 1u);
    EXPECT_FALSE(callbacks.Done()[0].success);
}

} // namespace

// ZFINs that answered our own earlier batch may still be on a slow line when we begin to receive:
// with more following them, they are not the end of the remote's batch; and a remote that begins
// a batch after we took a ZFIN as its end shows that the ZFIN was old.
TEST(ScriptedReceiver, OldZfinIsNotTheEndOfTheBatch)
{
    const std::string offer = std::string("late.txt") + '\0' + "4" + '\0';
    struct {
        const char* name;
        Script script;
        TransferResult want;
        std::vector<std::string> offered;
    } cases[] = {
        {"old ZFINs before the batch",
         Script()
             .Hex(FrameType::Zfin)
             .Hex(FrameType::Zfin)
             .Hex(FrameType::Zrqinit)
             .Flags(FrameType::Zfile, 1)
             .Data(offer)
             .Binary(FrameType::Zdata, 0)
             .Data("late", FrameEnd::Zcrce)
             .Binary(FrameType::Zeof, 4)
             .Hex(FrameType::Zfin)
             .Raw("OO"),
         TransferResult::Success,
         {"late.txt"}},
        {"a batch with nothing to send",
         Script().Hex(FrameType::Zfin).Raw("OO"),
         TransferResult::Success,
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir dir;
        DirectoryCallbacks callbacks(dir.Path());
        EXPECT_EQ(RunScript(Direction::Receive, c.script, callbacks), c.want);
        EXPECT_EQ(callbacks.Offered(), c.offered);
    }
}

// The old ZFIN came alone and the remote's batch begins only after our answer to it: the batch
// we ended is no success.
TEST(ScriptedReceiver, BatchBegunAfterOurZfinIsNoSuccess)
{
    ScratchDir dir;
    DirectoryCallbacks callbacks(dir.Path());
    LinePair line = OpenSocketPair();
    Script zfin;
    zfin.Hex(FrameType::Zfin);
    Script offer;
    offer.Hex(FrameType::Zrqinit);
    CallRecord record = TestRecord(Direction::Receive, line.second.Get(), callbacks);
    record.finalWaitMs = 2000;
    std::thread remote([&] {
        EXPECT_TRUE(::write(line.first.Get(), zfin.Bytes().data(), zfin.Bytes().size()) > 0);
        // After the look behind the ZFIN and within the wait for "OO".
        std::this_thread::sleep_for(std::chrono::milliseconds(3000));
        EXPECT_TRUE(::write(line.first.Get(), offer.Bytes().data(), offer.Bytes().size()) > 0);
    });
    EXPECT_EQ(Transfer(record), TransferResult::Failure);
    remote.join();
}

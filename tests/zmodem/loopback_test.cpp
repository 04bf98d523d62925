// Our sender against our receiver, in threads over a socketpair or a pty.

#include <chrono>
#include <dlfcn.h>
#include <filesystem>
#include <future>
#include <sys/socket.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>
#include <utime.h>

#include <gtest/gtest.h>

#include "batch.h"
#include "directory_callbacks.h"
#include "line.h"
#include "scratch_dir.h"
#include "zmodem.h"

namespace {

using zmodem::Direction;
using zmodem::StatusCode;
using zmodem::TransferResult;

struct Outcome {
    TransferResult sent;
    TransferResult received;
};

// Runs one batch: sender on the first end, receiver on the second, each with its own record.
Outcome RunBatch(LinePair& line, DirectoryCallbacks& sender, DirectoryCallbacks& receiver,
                 const zmodem::CallRecord& senderBase = {},
                 const zmodem::CallRecord& receiverBase = {})
{
    zmodem::CallRecord sendRecord = TestRecord(Direction::Send, line.first.Get(), sender);
    sendRecord.escapeControl = senderBase.escapeControl;
    zmodem::CallRecord receiveRecord = TestRecord(Direction::Receive, line.second.Get(), receiver);
    receiveRecord.escapeControl = receiverBase.escapeControl;
    auto received = std::async(std::launch::async, [&] { return zmodem::Transfer(receiveRecord); });
    TransferResult sent = zmodem::Transfer(sendRecord);
    return {sent, received.get()};
}

void ExpectBatchArrived(const std::string& directory)
{
    for (const BatchFile& file : StandardBatch()) {
        SCOPED_TRACE(file.name);
        EXPECT_TRUE(ReadWholeFile(directory + "/" + file.name) == file.content);
    }
}

// A pty whose slave strips the eighth bit, maps CR to NL and obeys XON/XOFF.
LinePair OpenStrippingPtyPair()
{
    LinePair line = OpenPtyPair();
    termios settings{};
    ::tcgetattr(line.second.Get(), &settings);
    settings.c_iflag |= ICRNL | ISTRIP | IXON;
    settings.c_oflag |= OPOST | ONLCR;
    ::tcsetattr(line.second.Get(), TCSANOW, &settings);
    return line;
}

struct LineCase {
    const char* name;
    LinePair (*open)();
    bool senderEscapes;
    bool receiverEscapes;
};

class LoopbackBatch : public testing::TestWithParam<LineCase> {};

TEST_P(LoopbackBatch, MovesEveryFileIntact)
{
    const LineCase& c = GetParam();
    ScratchDir out;
    ScratchDir in;
    DirectoryCallbacks sender;
    for (const std::string& path : WriteBatch(out.Path(), StandardBatch()))
        sender.Send(path);
    ::utime((out.Path() + "/one.dat").c_str(), nullptr);
    DirectoryCallbacks receiver(in.Path());
    LinePair line = c.open();
    zmodem::CallRecord senderBase;
    senderBase.escapeControl = c.senderEscapes;
    zmodem::CallRecord receiverBase;
    receiverBase.escapeControl = c.receiverEscapes;
    termios before{};
    bool terminal = ::tcgetattr(line.second.Get(), &before) == 0;
    Outcome outcome = RunBatch(line, sender, receiver, senderBase, receiverBase);
    if (terminal) { // the line's own settings are back
        termios after{};
        ::tcgetattr(line.second.Get(), &after);
        EXPECT_EQ(after.c_iflag, before.c_iflag);
        EXPECT_EQ(after.c_oflag, before.c_oflag);
        EXPECT_EQ(after.c_lflag, before.c_lflag);
    }
    EXPECT_EQ(outcome.sent, TransferResult::Success);
    EXPECT_EQ(outcome.received, TransferResult::Success);
    ExpectBatchArrived(in.Path());
    ASSERT_EQ(receiver.Done().size(), StandardBatch().size());
    for (const auto& done : receiver.Done())
        EXPECT_TRUE(done.success) << done.name;
    EXPECT_TRUE(sender.Reported(StatusCode::ReceiverCapabilities));
    EXPECT_TRUE(receiver.Reported(StatusCode::TransferDone));
    EXPECT_FALSE(receiver.Reported(StatusCode::UnescapedControl));
    struct stat original {};
    struct stat copy {};
    ::stat((out.Path() + "/random.bin").c_str(), &original);
    ::stat((in.Path() + "/random.bin").c_str(), &copy);
    EXPECT_EQ(copy.st_mtime, original.st_mtime);
}

INSTANTIATE_TEST_SUITE_P(
    Lines, LoopbackBatch,
    testing::Values(LineCase{"socketpair", OpenSocketPair, false, false},
                    LineCase{"pty", OpenPtyPair, false, false},
                    LineCase{"strippingPty", OpenStrippingPtyPair, false, false},
                    LineCase{"receiverEscapes", OpenSocketPair, false, true},
                    LineCase{"senderEscapes", OpenPtyPair, true, false}),
    [](const testing::TestParamInfo<LineCase>& param) { return param.param.name; });

TEST(Loopback, SkippedFileIsLeftOutAndReportedOnBothSides)
{
    ScratchDir out;
    ScratchDir in;
    DirectoryCallbacks sender;
    for (const std::string& path : WriteBatch(out.Path(), StandardBatch()))
        sender.Send(path);
    DirectoryCallbacks receiver(in.Path());
    receiver.Skip("random.bin");
    LinePair line = OpenSocketPair();
    Outcome outcome = RunBatch(line, sender, receiver);
    EXPECT_EQ(outcome.sent, TransferResult::Success);
    EXPECT_EQ(outcome.received, TransferResult::Success);
    EXPECT_FALSE(std::filesystem::exists(in.Path() + "/random.bin"));
    EXPECT_TRUE(ReadWholeFile(in.Path() + "/every.bin") == StandardBatch()[3].content);
    EXPECT_TRUE(sender.Reported(StatusCode::FileSkipped));
    EXPECT_TRUE(receiver.Reported(StatusCode::FileSkipped));
    ASSERT_EQ(sender.Done().size(), StandardBatch().size());
    EXPECT_FALSE(sender.Done()[2].success);
    EXPECT_EQ(receiver.Done().size(), StandardBatch().size() - 1);
}

TEST(Loopback, ResumesAPartialFileAtItsEnd)
{
    ScratchDir out;
    ScratchDir in;
    std::string content = RandomBytes(300000, 11);
    WriteWholeFile(out.File("big.bin"), content);
    WriteWholeFile(in.File("big.bin"), content.substr(0, 123457));
    DirectoryCallbacks sender;
    sender.Send(out.File("big.bin"));
    DirectoryCallbacks receiver(in.Path());
    receiver.ResumeExisting();
    LinePair line = OpenSocketPair();
    Outcome outcome = RunBatch(line, sender, receiver);
    EXPECT_EQ(outcome.sent, TransferResult::Success);
    EXPECT_EQ(outcome.received, TransferResult::Success);
    EXPECT_TRUE(ReadWholeFile(in.File("big.bin")) == content);
    ASSERT_EQ(receiver.Done().size(), 1u);
    EXPECT_EQ(receiver.Done()[0].bytes, 300000 - 123457);
    EXPECT_TRUE(sender.Reported(StatusCode::CrashRecovery));
    EXPECT_TRUE(receiver.Reported(StatusCode::CrashRecovery));
}

// Damaged bytes at chosen places one way, or random bit errors both ways at one in a hundred
// thousand, with the program's own time-outs: the batch completes by retransmission and no
// damaged stretch waits out a whole time-out.
TEST(Loopback, NoiseOnTheLineIsRepairedWithoutLongWaits)
{
    struct NoiseCase {
        const char* name;
        std::set<std::uint64_t> corrupt;
        double bitErrorRate;
    };
    const NoiseCase cases[] = {
        {"chosen bytes", {1500, 100000, 250001, 250002, 400000}, 0},
        {"random bits", {}, 1e-5},
    };
    for (const NoiseCase& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir out;
        ScratchDir in;
        std::string content = RandomBytes(1024 * 1024, 5);
        WriteWholeFile(out.File("noisy.bin"), content);
        DirectoryCallbacks sender;
        sender.Send(out.File("noisy.bin"));
        DirectoryCallbacks receiver(in.Path());
        LinePair senderSide = OpenSocketPair();
        LinePair receiverSide = OpenSocketPair();
        Relay relay(std::move(senderSide.second), std::move(receiverSide.first), c.corrupt, 0,
                    c.bitErrorRate, 18);
        zmodem::CallRecord sendRecord;
        sendRecord.direction = Direction::Send;
        sendRecord.portFd = senderSide.first.Get();
        sendRecord.callbacks = &sender;
        zmodem::CallRecord receiveRecord = sendRecord;
        receiveRecord.direction = Direction::Receive;
        receiveRecord.portFd = receiverSide.second.Get();
        receiveRecord.callbacks = &receiver;
        auto received =
            std::async(std::launch::async, [&] { return zmodem::Transfer(receiveRecord); });
        EXPECT_EQ(zmodem::Transfer(sendRecord), TransferResult::Success);
        EXPECT_EQ(received.get(), TransferResult::Success);
        EXPECT_TRUE(ReadWholeFile(in.File("noisy.bin")) == content);
        EXPECT_TRUE(receiver.Reported(StatusCode::ChecksumError) ||
                    receiver.Reported(StatusCode::InvalidEscape));
        EXPECT_LT(LongestTimeout(sender), 10);
        EXPECT_LT(LongestTimeout(receiver), 10);
        ASSERT_EQ(sender.Done().size(), 1u);
        EXPECT_GT(sender.Done()[0].retransmissions, 0);
    }
}

struct SilentCase {
    const char* name;
    Direction direction;
};

class SilentPeer : public testing::TestWithParam<SilentCase> {};

TEST_P(SilentPeer, FailsAfterItsRetries)
{
    ScratchDir dir;
    WriteWholeFile(dir.File("a.txt"), "abc");
    DirectoryCallbacks callbacks(dir.Path());
    callbacks.Send(dir.File("a.txt"));
    LinePair line = OpenPtyPair(); // the slave stays open and never says a word
    zmodem::CallRecord record = TestRecord(GetParam().direction, line.first.Get(), callbacks);
    record.timeoutMs = 200;
    record.retryLimit = 2;
    EXPECT_EQ(zmodem::Transfer(record), TransferResult::Failure);
    EXPECT_TRUE(callbacks.Reported(StatusCode::Timeout));
    EXPECT_FALSE(callbacks.Reported(StatusCode::CarrierLost));
}

INSTANTIATE_TEST_SUITE_P(Directions, SilentPeer,
                         testing::Values(SilentCase{"send", Direction::Send},
                                         SilentCase{"receive", Direction::Receive}),
                         [](const testing::TestParamInfo<SilentCase>& param) {
                             return param.param.name;
                         });

TEST(Loopback, HangUpMidFileEndsAtOnceAndKeepsThePartialFile)
{
    ScratchDir out;
    ScratchDir in;
    std::string content = RandomBytes(4 * 1024 * 1024, 3);
    WriteWholeFile(out.File("long.bin"), content);
    DirectoryCallbacks sender;
    sender.Send(out.File("long.bin"));
    DirectoryCallbacks receiver(in.Path());
    LinePair line = OpenSocketPair();
    // The receiver hangs up once part of the file is in.
    int receiverFd = line.second.Get();
    receiver.onWrite = [receiverFd](std::int64_t written) {
        if (written > 500000)
            ::shutdown(receiverFd, SHUT_RDWR);
    };
    auto start = std::chrono::steady_clock::now();
    Outcome outcome = RunBatch(line, sender, receiver);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
    EXPECT_EQ(outcome.sent, TransferResult::Failure);
    EXPECT_EQ(outcome.received, TransferResult::Failure);
    EXPECT_TRUE(sender.Reported(StatusCode::CarrierLost));
    ASSERT_EQ(sender.Done().size(), 1u);
    EXPECT_FALSE(sender.Done()[0].success);
    ASSERT_EQ(receiver.Done().size(), 1u);
    EXPECT_FALSE(receiver.Done()[0].success);
    std::string partial = ReadWholeFile(in.File("long.bin"));
    EXPECT_GT(partial.size(), 500000u);
    EXPECT_EQ(partial, content.substr(0, partial.size()));
}

TEST(Module, RunsABatchThroughItsEntry)
{
    void* module = ::dlopen(TW_ZMODEM_MODULE, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(module, nullptr) << ::dlerror();
    auto entry = reinterpret_cast<zmodem::TransferEntry>(::dlsym(module, zmodem::kEntryName));
    ASSERT_NE(entry, nullptr);
    ScratchDir out;
    ScratchDir in;
    WriteWholeFile(out.File("m.txt"), "through the module");
    DirectoryCallbacks sender;
    sender.Send(out.File("m.txt"));
    DirectoryCallbacks receiver(in.Path());
    LinePair line = OpenSocketPair();
    zmodem::CallRecord receiveRecord = TestRecord(Direction::Receive, line.second.Get(), receiver);
    auto received = std::async(std::launch::async, [&] { return entry(&receiveRecord); });
    zmodem::CallRecord sendRecord = TestRecord(Direction::Send, line.first.Get(), sender);
    EXPECT_EQ(entry(&sendRecord), 0);
    EXPECT_EQ(received.get(), 0);
    EXPECT_NE(entry(nullptr), 0);
    EXPECT_TRUE(ReadWholeFile(in.File("m.txt")) == "through the module");
    ::dlclose(module);
}

} // namespace

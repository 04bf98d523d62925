// Our engine against sz and rz from lrzsz, each on the slave of a pseudo-terminal.

#include <chrono>
#include <csignal>
#include <filesystem>
#include <memory>

#include <gtest/gtest.h>

#include "batch.h"
#include "directory_callbacks.h"
#include "line.h"
#include "scratch_dir.h"
#include "zmodem.h"

namespace {

using namespace std::chrono_literals;
using zmodem::Direction;
using zmodem::StatusCode;
using zmodem::TransferResult;

enum class Noise { None, FromPeer, ToPeer, Random };

// A peer program on a pty; our end is the master, or a socket behind a noisy relay.
class Peer {
public:
    // corrupt: offsets damaged in one direction; bitErrorRate: random bit errors both ways.
    Peer(const std::vector<std::string>& argv, const std::string& directory,
         Noise noise = Noise::None, std::set<std::uint64_t> corrupt = {}, double bitErrorRate = 0)
        : log_(directory + "/../peer-" + std::to_string(::getpid()) + ".log")
    {
        LinePair pty = OpenPtyPair();
        child_ = std::make_unique<ChildProcess>(argv, pty.second.Get(), directory, log_);
        pty.second.Reset(); // only the peer holds the slave, so its exit drops our carrier
        if (noise == Noise::None) {
            ours_ = std::move(pty.first);
            return;
        }
        LinePair socket = OpenSocketPair();
        ours_ = std::move(socket.second);
        if (noise == Noise::Random)
            relay_ = std::make_unique<Relay>(std::move(pty.first), std::move(socket.first),
                                             std::set<std::uint64_t>{}, 0, bitErrorRate, 18);
        else if (noise == Noise::FromPeer)
            relay_ =
                std::make_unique<Relay>(std::move(pty.first), std::move(socket.first), corrupt);
        else
            relay_ =
                std::make_unique<Relay>(std::move(socket.first), std::move(pty.first), corrupt);
    }
    ~Peer() { std::filesystem::remove(log_); }

    int Fd() const { return ours_.Get(); }
    // The peer's exit code once it ended, -1 when it did not end in time.
    int Exit()
    {
        int status = -1;
        if (!child_->Wait(20s, status))
            return -1;
        return status;
    }
    void Kill() { child_->Kill(SIGKILL); }
    std::string Log() const { return ReadWholeFile(log_); }

private:
    std::string log_;
    std::unique_ptr<ChildProcess> child_;
    ::Fd ours_;
    std::unique_ptr<Relay> relay_;
};

std::vector<std::string> Command(std::vector<std::string> words,
                                 const std::vector<std::string>& files = {})
{
    words.insert(words.end(), files.begin(), files.end());
    return words;
}

void ExpectBatch(const std::string& directory)
{
    for (const BatchFile& file : StandardBatch()) {
        SCOPED_TRACE(file.name);
        EXPECT_TRUE(ReadWholeFile(directory + "/" + file.name) == file.content);
    }
}

struct PeerCase {
    const char* name;
    std::vector<std::string> options;
};

class FromSz : public testing::TestWithParam<PeerCase> {};

TEST_P(FromSz, ReceivesTheWholeBatch)
{
    ScratchDir out;
    ScratchDir in;
    std::vector<std::string> paths = WriteBatch(out.Path(), StandardBatch());
    Peer sz(Command(GetParam().options, paths), out.Path());
    DirectoryCallbacks receiver(in.Path());
    zmodem::CallRecord record = TestRecord(Direction::Receive, sz.Fd(), receiver);
    EXPECT_EQ(zmodem::Transfer(record), TransferResult::Success);
    EXPECT_EQ(sz.Exit(), 0) << sz.Log();
    ExpectBatch(in.Path());
    EXPECT_EQ(receiver.Done().size(), StandardBatch().size());
}

INSTANTIATE_TEST_SUITE_P(Options, FromSz,
                         testing::Values(PeerCase{"plain", {"sz", "-q", "-b"}},
                                         PeerCase{"escapeAll", {"sz", "-q", "-b", "-e"}},
                                         PeerCase{"blocks8k", {"sz", "-q", "-b", "-8"}},
                                         PeerCase{"crc16", {"sz", "-q", "-b", "-o"}}),
                         [](const testing::TestParamInfo<PeerCase>& param) {
                             return param.param.name;
                         });

class ToRz : public testing::TestWithParam<PeerCase> {};

TEST_P(ToRz, SendsTheWholeBatch)
{
    ScratchDir out;
    ScratchDir in;
    DirectoryCallbacks sender;
    for (const std::string& path : WriteBatch(out.Path(), StandardBatch()))
        sender.Send(path);
    Peer rz(GetParam().options, in.Path());
    zmodem::CallRecord record = TestRecord(Direction::Send, rz.Fd(), sender);
    EXPECT_EQ(zmodem::Transfer(record), TransferResult::Success);
    EXPECT_EQ(rz.Exit(), 0) << rz.Log();
    ExpectBatch(in.Path());
    ASSERT_EQ(sender.Done().size(), StandardBatch().size());
    for (const auto& done : sender.Done())
        EXPECT_TRUE(done.success) << done.name;
}

INSTANTIATE_TEST_SUITE_P(Options, ToRz,
                         testing::Values(PeerCase{"plain", {"rz", "-q", "-b", "-y"}},
                                         PeerCase{"escapeAll", {"rz", "-q", "-b", "-y", "-e"}}),
                         [](const testing::TestParamInfo<PeerCase>& param) {
                             return param.param.name;
                         });

TEST(ToRz, EscapesControlCharactersWhenRzAsks)
{
    ScratchDir out;
    ScratchDir in;
    WriteWholeFile(out.File("ctl.bin"), StandardBatch()[3].content);
    DirectoryCallbacks sender;
    sender.Send(out.File("ctl.bin"));
    Peer rz({"rz", "-q", "-b", "-y", "-e"}, in.Path());
    zmodem::CallRecord record = TestRecord(Direction::Send, rz.Fd(), sender);
    EXPECT_EQ(zmodem::Transfer(record), TransferResult::Success);
    EXPECT_EQ(rz.Exit(), 0);
    EXPECT_TRUE(ReadWholeFile(in.File("ctl.bin")) == StandardBatch()[3].content);
    bool asked = false;
    for (const auto& status : sender.Statuses())
        if (status.code == StatusCode::ReceiverCapabilities)
            asked = (status.values.at(0) & 0x40) != 0;
    EXPECT_TRUE(asked);
}

TEST(FromSz, ResumesAPartialFile)
{
    ScratchDir out;
    ScratchDir in;
    std::string content = RandomBytes(400000, 21);
    WriteWholeFile(out.File("part.bin"), content);
    WriteWholeFile(in.File("part.bin"), content.substr(0, 150000));
    Peer sz({"sz", "-q", "-b", out.File("part.bin")}, out.Path());
    DirectoryCallbacks receiver(in.Path());
    receiver.ResumeExisting();
    zmodem::CallRecord record = TestRecord(Direction::Receive, sz.Fd(), receiver);
    EXPECT_EQ(zmodem::Transfer(record), TransferResult::Success);
    EXPECT_EQ(sz.Exit(), 0);
    EXPECT_TRUE(ReadWholeFile(in.File("part.bin")) == content);
    ASSERT_EQ(receiver.Done().size(), 1u);
    EXPECT_EQ(receiver.Done()[0].bytes, 400000 - 150000);
    EXPECT_TRUE(receiver.Reported(StatusCode::CrashRecovery));
}

TEST(ToRz, ResumesWhereRzHasThePartialFile)
{
    ScratchDir out;
    ScratchDir in;
    std::string content = RandomBytes(400000, 22);
    WriteWholeFile(out.File("part.bin"), content);
    WriteWholeFile(in.File("part.bin"), content.substr(0, 150000));
    DirectoryCallbacks sender;
    sender.Send(out.File("part.bin"));
    Peer rz({"rz", "-q", "-b", "-r"}, in.Path());
    zmodem::CallRecord record = TestRecord(Direction::Send, rz.Fd(), sender);
    EXPECT_EQ(zmodem::Transfer(record), TransferResult::Success);
    EXPECT_EQ(rz.Exit(), 0);
    EXPECT_TRUE(ReadWholeFile(in.File("part.bin")) == content);
    EXPECT_TRUE(sender.Reported(StatusCode::CrashRecovery));
    ASSERT_EQ(sender.Done().size(), 1u);
    EXPECT_LT(sender.Done()[0].bytes, 400000);
}

TEST(FromSz, SkipsAFileTheCallbackDeclines)
{
    ScratchDir out;
    ScratchDir in;
    std::vector<std::string> paths = WriteBatch(out.Path(), StandardBatch());
    Peer sz(Command({"sz", "-q", "-b"}, paths), out.Path());
    DirectoryCallbacks receiver(in.Path());
    receiver.Skip("random.bin");
    zmodem::CallRecord record = TestRecord(Direction::Receive, sz.Fd(), receiver);
    EXPECT_EQ(zmodem::Transfer(record), TransferResult::Success);
    EXPECT_EQ(sz.Exit(), 0);
    EXPECT_FALSE(std::filesystem::exists(in.File("random.bin")));
    EXPECT_TRUE(ReadWholeFile(in.File("every.bin")) == StandardBatch()[3].content);
    EXPECT_TRUE(ReadWholeFile(in.File("name with space.txt")) == StandardBatch()[4].content);
    EXPECT_TRUE(receiver.Reported(StatusCode::FileSkipped));
}

TEST(FromSz, AFileThatCannotBeStoredFailsTheBatchSoSzKeepsIt)
{
    ScratchDir out;
    ScratchDir in;
    std::vector<std::string> paths = WriteBatch(out.Path(), StandardBatch());
    Peer sz(Command({"sz", "-q", "-b"}, paths), out.Path());
    DirectoryCallbacks receiver(in.File("missing"));
    zmodem::CallRecord record = TestRecord(Direction::Receive, sz.Fd(), receiver);
    EXPECT_EQ(zmodem::Transfer(record), TransferResult::Failure);
    EXPECT_NE(sz.Exit(), 0); // a skip would have told sz the file was dealt with
    EXPECT_FALSE(receiver.Reported(StatusCode::FileSkipped));
}

TEST(ToRz, GoesOnWhenRzSkipsAFileItHas)
{
    ScratchDir out;
    ScratchDir in;
    DirectoryCallbacks sender;
    for (const std::string& path : WriteBatch(out.Path(), StandardBatch()))
        sender.Send(path);
    WriteWholeFile(in.File("random.bin"), "already here");
    Peer rz({"rz", "-q", "-b"}, in.Path()); // without -y rz protects existing files
    zmodem::CallRecord record = TestRecord(Direction::Send, rz.Fd(), sender);
    EXPECT_EQ(zmodem::Transfer(record), TransferResult::Success);
    EXPECT_EQ(rz.Exit(), 0);
    EXPECT_TRUE(ReadWholeFile(in.File("random.bin")) == "already here");
    EXPECT_TRUE(ReadWholeFile(in.File("every.bin")) == StandardBatch()[3].content);
    EXPECT_TRUE(sender.Reported(StatusCode::FileSkipped));
    ASSERT_EQ(sender.Done().size(), StandardBatch().size());
    EXPECT_FALSE(sender.Done()[2].success);
    EXPECT_TRUE(sender.Done()[3].success);
}

// Offsets in the middle of the 1 MiB file, and one in its ZDATA header.
const std::set<std::uint64_t> kNoise = {300000, 300001, 520000, 777777};

TEST(FromSz, NoiseOnTheLineIsRepaired)
{
    ScratchDir out;
    ScratchDir in;
    std::vector<std::string> paths = WriteBatch(out.Path(), StandardBatch());
    Peer sz(Command({"sz", "-q", "-b"}, paths), out.Path(), Noise::FromPeer, kNoise);
    DirectoryCallbacks receiver(in.Path());
    zmodem::CallRecord record = TestRecord(Direction::Receive, sz.Fd(), receiver);
    EXPECT_EQ(zmodem::Transfer(record), TransferResult::Success);
    EXPECT_EQ(sz.Exit(), 0);
    ExpectBatch(in.Path());
    EXPECT_TRUE(receiver.Reported(StatusCode::ChecksumError) ||
                receiver.Reported(StatusCode::InvalidEscape));
}

TEST(ToRz, NoiseOnTheLineIsRepaired)
{
    ScratchDir out;
    ScratchDir in;
    DirectoryCallbacks sender;
    for (const std::string& path : WriteBatch(out.Path(), StandardBatch()))
        sender.Send(path);
    Peer rz({"rz", "-q", "-b", "-y"}, in.Path(), Noise::ToPeer, kNoise);
    zmodem::CallRecord record = TestRecord(Direction::Send, rz.Fd(), sender);
    EXPECT_EQ(zmodem::Transfer(record), TransferResult::Success);
    EXPECT_EQ(rz.Exit(), 0);
    ExpectBatch(in.Path());
    ASSERT_EQ(sender.Done().size(), StandardBatch().size());
    EXPECT_GT(sender.Done()[2].retransmissions, 0);
}

// Random bit errors both ways at one in a million, with the program's own time-outs: every
// damaged stretch is repaired without waiting out a whole time-out.
constexpr double kOneInAMillion = 1e-6;

TEST(FromSz, RandomBitErrorsAreRepairedWithoutLongWaits)
{
    ScratchDir out;
    ScratchDir in;
    std::vector<std::string> paths = WriteBatch(out.Path(), StandardBatch());
    Peer sz(Command({"sz", "-q", "-b"}, paths), out.Path(), Noise::Random, {}, kOneInAMillion);
    DirectoryCallbacks receiver(in.Path());
    zmodem::CallRecord record;
    record.direction = Direction::Receive;
    record.portFd = sz.Fd();
    record.callbacks = &receiver;
    EXPECT_EQ(zmodem::Transfer(record), TransferResult::Success);
    EXPECT_EQ(sz.Exit(), 0);
    ExpectBatch(in.Path());
    EXPECT_LT(LongestTimeout(receiver), 10);
}

TEST(ToRz, RandomBitErrorsAreRepairedWithoutLongWaits)
{
    ScratchDir out;
    ScratchDir in;
    DirectoryCallbacks sender;
    for (const std::string& path : WriteBatch(out.Path(), StandardBatch()))
        sender.Send(path);
    Peer rz({"rz", "-q", "-b", "-y"}, in.Path(), Noise::Random, {}, kOneInAMillion);
    zmodem::CallRecord record;
    record.direction = Direction::Send;
    record.portFd = rz.Fd();
    record.callbacks = &sender;
    EXPECT_EQ(zmodem::Transfer(record), TransferResult::Success);
    EXPECT_EQ(rz.Exit(), 0);
    ExpectBatch(in.Path());
    EXPECT_LT(LongestTimeout(sender), 10);
}

TEST(FromSz, KilledSenderEndsTheBatchAndLeavesThePartialFile)
{
    ScratchDir out;
    ScratchDir in;
    std::string content = RandomBytes(8 * 1024 * 1024, 9);
    WriteWholeFile(out.File("big.bin"), content);
    Peer sz({"sz", "-q", "-b", out.File("big.bin")}, out.Path());
    DirectoryCallbacks receiver(in.Path());
    bool killed = false;
    receiver.onWrite = [&](std::int64_t written) {
        if (written > 400000 && !killed) {
            sz.Kill();
            killed = true;
        }
    };
    zmodem::CallRecord record = TestRecord(Direction::Receive, sz.Fd(), receiver);
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(zmodem::Transfer(record), TransferResult::Failure);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
    EXPECT_TRUE(receiver.Reported(StatusCode::CarrierLost));
    ASSERT_EQ(receiver.Done().size(), 1u);
    EXPECT_FALSE(receiver.Done()[0].success);
    std::string partial = ReadWholeFile(in.File("big.bin"));
    EXPECT_GT(partial.size(), 400000u);
    EXPECT_LT(partial.size(), content.size());
    EXPECT_EQ(partial, content.substr(0, partial.size()));
}

TEST(ToRz, KilledReceiverEndsTheBatch)
{
    ScratchDir out;
    ScratchDir in;
    WriteWholeFile(out.File("big.bin"), RandomBytes(8 * 1024 * 1024, 10));
    DirectoryCallbacks sender;
    sender.Send(out.File("big.bin"));
    Peer rz({"rz", "-q", "-b", "-y"}, in.Path());
    bool killed = false;
    sender.onRead = [&](std::int64_t read) {
        if (read > 1000000 && !killed) {
            rz.Kill();
            killed = true;
        }
    };
    zmodem::CallRecord record = TestRecord(Direction::Send, rz.Fd(), sender);
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(zmodem::Transfer(record), TransferResult::Failure);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
    EXPECT_TRUE(sender.Reported(StatusCode::CarrierLost));
    ASSERT_EQ(sender.Done().size(), 1u);
    EXPECT_FALSE(sender.Done()[0].success);
}

TEST(FromSz, SilentLineFailsWithinTheTimeout)
{
    ScratchDir dir;
    Peer silent({"sleep", "30"}, dir.Path());
    DirectoryCallbacks receiver(dir.Path());
    zmodem::CallRecord record = TestRecord(Direction::Receive, silent.Fd(), receiver);
    record.timeoutMs = 300;
    record.retryLimit = 2;
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(zmodem::Transfer(record), TransferResult::Failure);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 3s);
    EXPECT_TRUE(receiver.Reported(StatusCode::Timeout));
}

} // namespace

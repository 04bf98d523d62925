#include <filesystem>

#include "core/transfer_status.h"
#include "platform/clock.h"
#include "session/inbound_file.h"
#include "session/transfer_driver.h"
#include "session_fixture.h"

namespace {

constexpr std::time_t kRemoteTime = 1700000000; // a whole minute plus 20 s

std::span<const std::uint8_t> Bytes(const std::string& text)
{
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

} // namespace

class TransferDriverTest : public SessionTest {
protected:
    TransferDriverTest()
    {
        incoming_ = scratch_.File("in") + "/";
        std::filesystem::create_directory(incoming_);
        settings_.configuration.dirIncoming = incoming_;
    }

    // Offers a file as the engine would, writes data into it when taken and ends it.
    zmodem::ReceiveFileResult Receive(TransferDriver& driver, std::string& name,
                                      const std::string& data, std::int64_t& offset,
                                      std::int64_t size = -1)
    {
        offset = 0;
        zmodem::ReceiveFileResult result = driver.ReceiveFileCallback(
            name, size < 0 ? static_cast<std::int64_t>(data.size()) : size, kRemoteTime, 1, 0, {},
            offset);
        if (result == zmodem::ReceiveFileResult::Take && !name.empty()) {
            EXPECT_EQ(driver.WriteCallback(Bytes(data.substr(static_cast<std::size_t>(offset)))),
                      zmodem::WriteResult::Written);
            EXPECT_EQ(driver.FileDoneCallback(name, kRemoteTime, 0, true,
                                              static_cast<std::int64_t>(data.size())),
                      0);
        }
        return result;
    }

    std::string incoming_;
    RecordList<SendListEntry> sendList_;
};

TEST_F(TransferDriverTest, NeverOverwritesAnInboundFile)
{
    struct Case {
        const char* name;
        std::time_t localTime;
        std::string local;
        std::string remote;
        std::string message;
        std::string storedAs; // empty: skipped
        std::int64_t offset;
    };
    const std::string full = "0123456789";
    const Case cases[] = {
        {"older local", kRemoteTime - 3600, "old", full,
         "Local file is older, receiving as " + incoming_ + "FILE.1.PKT", "FILE.1.PKT", 0},
        {"newer local", kRemoteTime + 3600, "new", full,
         "Remote file is older, receiving as " + incoming_ + "FILE.1.PKT", "FILE.1.PKT", 0},
        {"same date and size", kRemoteTime, "abcdefghij", full,
         "Local and remote file have the same date/time and size, skipping", "", 0},
        // Taken for the same file, it would be confirmed and lost at the remote.
        {"same size, same minute, other second", kRemoteTime - 20, "abcdefghij", full,
         "Local file is older, receiving as " + incoming_ + "FILE.1.PKT", "FILE.1.PKT", 0},
        {"same date, local shorter", kRemoteTime, "01234", full,
         "Local and remote file have the same date/time, local file is smaller, receiving as " +
             incoming_ + "FILE.1.PKT",
         "FILE.1.PKT", 0},
        {"same date, local longer", kRemoteTime, full + "xx", full,
         "Local and remote file have the same date/time, remote file is smaller, receiving as " +
             incoming_ + "FILE.1.PKT",
         "FILE.1.PKT", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        windows_.Clear();
        std::filesystem::remove_all(incoming_);
        std::filesystem::create_directory(incoming_);
        WriteWholeFile(incoming_ + "FILE.PKT", c.local);
        ASSERT_TRUE(SetModified(incoming_ + "FILE.PKT", c.localTime));
        TransferDriver driver(settings_.configuration, sendList_);
        std::string name = "FILE.PKT";
        std::int64_t offset = 0;
        EXPECT_EQ(Receive(driver, name, c.remote, offset), zmodem::ReceiveFileResult::Take);
        EXPECT_TRUE(Logged("File FILE.PKT already exists"));
        EXPECT_TRUE(Logged(c.message)) << c.message;
        EXPECT_EQ(offset, c.offset);
        EXPECT_TRUE(name.empty()); // released when skipped and at the end of the file
        if (c.storedAs.empty()) {
            EXPECT_EQ(ReadWholeFile(incoming_ + "FILE.PKT"), c.local);
            continue;
        }
        EXPECT_EQ(ReadWholeFile(incoming_ + c.storedAs), c.remote);
        if (c.storedAs != "FILE.PKT") {
            EXPECT_EQ(ReadWholeFile(incoming_ + "FILE.PKT"), c.local); // untouched
        }
        EXPECT_EQ(QueryFileStatus(incoming_ + c.storedAs)->modified, kRemoteTime);
    }
}

TEST_F(TransferDriverTest, KeepsRemoteNamesInsideIncoming)
{
    struct Case {
        std::string remoteName;
        std::string storedAs; // empty: refused
    };
    const Case cases[] = {
        {"../escape.pkt", "escape.pkt"},
        {"/etc/passwd", "passwd"},
        {"..\\..\\windows.pkt", "windows.pkt"},
        {"sub/dir/../../x", "x"},
        {"bad\x01\x1bname", "bad__name"},
        {"..", ""},
        {".", ""},
        {"", ""},
        {"dir/", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.remoteName);
        windows_.Clear();
        TransferDriver driver(settings_.configuration, sendList_);
        std::string name = c.remoteName;
        std::int64_t offset = 0;
        EXPECT_EQ(Receive(driver, name, "data", offset), zmodem::ReceiveFileResult::Take);
        if (c.storedAs.empty()) {
            EXPECT_TRUE(name.empty());
            continue;
        }
        EXPECT_EQ(ReadWholeFile(incoming_ + c.storedAs), "data");
        EXPECT_TRUE(Logged("Receiving " + incoming_ + c.storedAs + ", 4 bytes"));
    }
    // Nothing was written anywhere but in dirIncoming.
    std::size_t outside = 0;
    for (const auto& entry : std::filesystem::directory_iterator(scratch_.Path()))
        outside += entry.path().filename() != "in" && entry.path().filename() != "tw.log";
    for (const auto& entry : std::filesystem::recursive_directory_iterator(incoming_))
        outside += entry.is_directory() && entry.path().filename() != ".partial";
    EXPECT_EQ(outside, 0u);
}

TEST_F(TransferDriverTest, AFileThatCannotBeStoredIsRefusedSoTheRemoteKeepsIt)
{
    settings_.configuration.dirIncoming = scratch_.File("missing") + "/";
    TransferDriver driver(settings_.configuration, sendList_);
    std::string name = "FILE.PKT";
    std::int64_t offset = 0;
    EXPECT_EQ(driver.ReceiveFileCallback(name, 10, kRemoteTime, 1, 0, {}, offset),
              zmodem::ReceiveFileResult::CannotOpen);
    EXPECT_TRUE(name.empty());
    EXPECT_TRUE(Logged("Unable to create " + scratch_.File("missing") +
                       "/.partial/ (No such file or directory), file not received"));
}

// However long the offered name, its partial file has a name the file system takes, and only
// the same name resumes it.
TEST_F(TransferDriverTest, TheLongestNamesAreReceivedAndResumed)
{
    const std::string longName = std::string(250, 'n') + ".bin";
    const std::string sibling = std::string(250, 'n') + ".bim";
    TransferDriver first(settings_.configuration, sendList_);
    std::string name = longName;
    std::int64_t offset = 0;
    ASSERT_EQ(first.ReceiveFileCallback(name, 20, kRemoteTime, 1, 0, {}, offset),
              zmodem::ReceiveFileResult::Take);
    EXPECT_EQ(first.WriteCallback(Bytes("0123456789")), zmodem::WriteResult::Written);
    (void)first.FileDoneCallback(name, kRemoteTime, 0, false, 10); // the line broke

    TransferDriver other(settings_.configuration, sendList_);
    name = sibling;
    EXPECT_EQ(Receive(other, name, "another file of twenty", offset),
              zmodem::ReceiveFileResult::Take);
    EXPECT_EQ(offset, 0);

    TransferDriver second(settings_.configuration, sendList_);
    name = longName;
    ASSERT_EQ(second.ReceiveFileCallback(name, 20, kRemoteTime, 1, 0, {}, offset),
              zmodem::ReceiveFileResult::Take);
    EXPECT_EQ(offset, 10);
    EXPECT_EQ(second.SeekCallback(offset), 0);
    EXPECT_EQ(second.WriteCallback(Bytes("abcdefghij")), zmodem::WriteResult::Written);
    EXPECT_EQ(second.FileDoneCallback(name, kRemoteTime, 0, true, 10), 0);
    EXPECT_EQ(ReadWholeFile(incoming_ + longName), "0123456789abcdefghij");
    EXPECT_EQ(ReadWholeFile(incoming_ + sibling), "another file of twenty");
}

TEST_F(TransferDriverTest, PartialFilesLeftAloneForDaysAreRemoved)
{
    const std::string partials = incoming_ + kPartialDirectory;
    std::filesystem::create_directory(partials);
    WriteWholeFile(partials + "10.1700000000.RENAMED.PKT", "0123");
    std::filesystem::create_directory(partials + "a directory");
    WriteWholeFile(incoming_ + "WHOLE.PKT", "whole");
    const std::time_t now = CurrentTime();

    EXPECT_EQ(RemoveStalePartials(incoming_, now + kStalePartialAge - 60), 0);
    EXPECT_TRUE(std::filesystem::exists(partials + "10.1700000000.RENAMED.PKT"));
    EXPECT_EQ(RemoveStalePartials(incoming_, now + kStalePartialAge + 60), 1);
    EXPECT_FALSE(std::filesystem::exists(partials + "10.1700000000.RENAMED.PKT"));
    EXPECT_TRUE(Logged("Removed " + partials +
                       "10.1700000000.RENAMED.PKT, a partial file untouched for 5 days"));
    EXPECT_TRUE(std::filesystem::exists(partials + "a directory"));
    EXPECT_TRUE(std::filesystem::exists(incoming_ + "WHOLE.PKT"));
    EXPECT_EQ(RemoveStalePartials(scratch_.File("missing") + "/", now), 0);
}

TEST_F(TransferDriverTest, AFileAppearsInIncomingOnlyWhenWholeAndACutOneIsResumed)
{
    const std::string data = "0123456789abcdefghij";
    TransferDriver first(settings_.configuration, sendList_);
    std::string name = "BUNDLE.SU0";
    std::int64_t offset = 0;
    ASSERT_EQ(first.ReceiveFileCallback(name, 20, kRemoteTime, 1, 0, {}, offset),
              zmodem::ReceiveFileResult::Take);
    EXPECT_EQ(first.WriteCallback(Bytes(data.substr(0, 8))), zmodem::WriteResult::Written);
    EXPECT_FALSE(std::filesystem::exists(incoming_ + "BUNDLE.SU0")); // not while it arrives
    (void)first.FileDoneCallback(name, kRemoteTime, 0, false, 8);    // the line broke
    EXPECT_FALSE(std::filesystem::exists(incoming_ + "BUNDLE.SU0"));

    // Another file of the same name does not resume it.
    TransferDriver other(settings_.configuration, sendList_);
    name = "BUNDLE.SU0";
    ASSERT_EQ(other.ReceiveFileCallback(name, 30, kRemoteTime, 1, 0, {}, offset),
              zmodem::ReceiveFileResult::Take);
    EXPECT_EQ(offset, 0);
    (void)other.FileDoneCallback(name, kRemoteTime, 0, false, 0);

    TransferDriver second(settings_.configuration, sendList_);
    name = "BUNDLE.SU0";
    ASSERT_EQ(second.ReceiveFileCallback(name, 20, kRemoteTime, 1, 0, {}, offset),
              zmodem::ReceiveFileResult::Take);
    EXPECT_EQ(offset, 8);
    EXPECT_TRUE(Logged("Resuming BUNDLE.SU0 at 8 bytes"));
    // The status page counts the rate from there: the first 8 bytes came in an earlier call.
    EXPECT_EQ(TransferStatusSnapshot().startOffset, 8u);
    EXPECT_EQ(TransferStatusSnapshot().bytesDone, 8u);
    EXPECT_EQ(second.SeekCallback(offset), 0);
    EXPECT_EQ(second.WriteCallback(Bytes(data.substr(8))), zmodem::WriteResult::Written);
    EXPECT_EQ(second.FileDoneCallback(name, kRemoteTime, 0, true, 12), 0);
    EXPECT_EQ(ReadWholeFile(incoming_ + "BUNDLE.SU0"), data);
    EXPECT_EQ(QueryFileStatus(incoming_ + "BUNDLE.SU0")->modified, kRemoteTime);
    std::size_t partials = 0;
    for ([[maybe_unused]] const auto& entry :
         std::filesystem::directory_iterator(incoming_ + kPartialDirectory))
        ++partials;
    EXPECT_EQ(partials, 1u); // only the other file's partial is left
}

std::size_t OpenDescriptors()
{
    std::size_t count = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd"))
        ++count;
    return count;
}

// Large files have their write-back started from a thread of their own while they arrive.
TEST_F(TransferDriverTest, ALargeFileArrivesWholeAndLeavesNoDescriptorBehind)
{
    std::string data(9 * 1024 * 1024 + 123, '\0');
    for (std::size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<char>(i * 7 + i / 4096);
    const std::size_t before = OpenDescriptors();
    for (bool whole : {false, true}) {
        TransferDriver driver(settings_.configuration, sendList_);
        std::string name = "BIG.ZIP";
        std::int64_t offset = 0;
        ASSERT_EQ(driver.ReceiveFileCallback(name, static_cast<std::int64_t>(data.size()),
                                             kRemoteTime, 1, 0, {}, offset),
                  zmodem::ReceiveFileResult::Take);
        const std::size_t end = whole ? data.size() : 5 * 1024 * 1024 + 7;
        for (auto at = static_cast<std::size_t>(offset); at < end; at += 32768)
            ASSERT_EQ(driver.WriteCallback(
                          Bytes(data.substr(at, std::min<std::size_t>(32768, end - at)))),
                      zmodem::WriteResult::Written);
        (void)driver.FileDoneCallback(name, kRemoteTime, 0, whole,
                                      static_cast<std::int64_t>(end) - offset);
        EXPECT_EQ(OpenDescriptors(), before);
    }
    EXPECT_TRUE(Logged("Resuming BIG.ZIP at 5242887 bytes"));
    EXPECT_EQ(ReadWholeFile(incoming_ + "BIG.ZIP"), data);
}

TEST_F(TransferDriverTest, ANameTakenWhileTheFileArrivesGivesAnAlternativeOfItsKind)
{
    TransferDriver driver(settings_.configuration, sendList_);
    std::string name = "0118abcd.pkt";
    std::int64_t offset = 0;
    ASSERT_EQ(driver.ReceiveFileCallback(name, 4, kRemoteTime, 1, 0, {}, offset),
              zmodem::ReceiveFileResult::Take);
    EXPECT_EQ(driver.WriteCallback(Bytes("mail")), zmodem::WriteResult::Written);
    WriteWholeFile(incoming_ + "0118abcd.pkt", "another packet");
    EXPECT_EQ(driver.FileDoneCallback(name, kRemoteTime, 0, true, 4), 0);
    EXPECT_EQ(ReadWholeFile(incoming_ + "0118abce.pkt"), "mail");
    EXPECT_EQ(ReadWholeFile(incoming_ + "0118abcd.pkt"), "another packet");
    EXPECT_TRUE(Logged(incoming_ + "0118abcd.pkt appeared meanwhile, receiving as " + incoming_ +
                       "0118abce.pkt"));
}

TEST_F(TransferDriverTest, AFileThatChangesWhileItIsSentIsNotMarkedSent)
{
    const std::string content(kOfferedFileSize, 'S');
    for (const ChangedFileCase& c : ChangedFileCases()) {
        SCOPED_TRACE(c.what);
        const std::string path = scratch_.File("attach.txt");
        WriteWholeFile(path, content);
        ASSERT_TRUE(SetModified(path, kRemoteTime));
        sendList_.DeleteAll();
        SendListEntry entry{};
        entry.path = path;
        SendListEntry* added = sendList_.Add(entry);
        TransferDriver driver(settings_.configuration, sendList_);
        std::string name;
        std::int64_t size = 0, fileTime = 0, filesLeft = 0, bytesLeft = 0;
        std::uint32_t mode = 0;
        zmodem::FileOptions options;
        ASSERT_EQ(
            driver.NextFileCallback(name, size, fileTime, mode, filesLeft, bytesLeft, options), 0);
        ASSERT_EQ(name, "attach.txt");
        WriteWholeFile(path, c.contentAfterOffer);
        ASSERT_TRUE(SetModified(path, c.changeDate ? kRemoteTime + 60 : kRemoteTime));
        std::vector<std::uint8_t> buffer(1024);
        std::size_t count = 0;
        std::int64_t sent = 0;
        do {
            ASSERT_EQ(driver.ReadCallback(buffer, count), 0);
            sent += static_cast<std::int64_t>(count);
        } while (count != 0 && sent < size);
        EXPECT_EQ(driver.FileDoneCallback(name, fileTime, 0, true, sent), 0);
        EXPECT_EQ(added->sent, c.markedSent ? 1u : 0u);
        EXPECT_EQ(Logged(path + " changed while it was sent, not marked as sent"), !c.markedSent);
    }
}

TEST_F(TransferDriverTest, ShowsSizesInBytes)
{
    struct Case {
        std::int64_t size;
        std::int64_t bytesLeft;
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        {1, 0, {"Receving a1, size 1 bytes"}},
        {512000, 4000, {"Receving a2, size 512000 bytes", "1 files left in 4000 bytes"}},
    };
    int n = 0;
    for (const Case& c : cases) {
        TransferDriver driver(settings_.configuration, sendList_);
        std::string name = "a" + std::to_string(++n);
        std::int64_t offset = 0;
        (void)driver.ReceiveFileCallback(name, c.size, kRemoteTime, 1, c.bytesLeft, {}, offset);
        for (const std::string& line : c.lines)
            EXPECT_TRUE(Logged(line)) << line;
        const std::string shown = name;
        (void)driver.FileDoneCallback(name, 0, 0, true, c.size);
        EXPECT_TRUE(Logged("Unable to reset filedate for " + shown));
        EXPECT_EQ(TransferStatusSnapshot().bytesDone, static_cast<std::uint32_t>(c.size));
    }
    EXPECT_TRUE(Logged("received 1 bytes, 1 cps")); // done within its second
}

TEST_F(TransferDriverTest, OffersTheSendListInOrder)
{
    const std::string first = scratch_.File("first.pkt");
    const std::string third = scratch_.File("third.fil");
    WriteWholeFile(first, "1");
    WriteWholeFile(third, "333");
    for (const std::string& path :
         {scratch_.File("offered"), first, scratch_.File("missing"), third}) {
        SendListEntry entry{};
        entry.path = path;
        sendList_.Add(entry);
    }
    sendList_.First()->offered = 1;
    TransferDriver driver(settings_.configuration, sendList_);
    ProtocolLibrary notLoaded;
    EXPECT_NE(driver.SendFiles(notLoaded, -1), 0); // a send batch from here on
    EXPECT_TRUE(Logged("ZModem sending is being initiated"));
    std::string name;
    std::int64_t size = 0, time = 0, filesLeft = 0, bytesLeft = 0;
    std::uint32_t mode = 0;
    zmodem::FileOptions options;
    ASSERT_EQ(driver.NextFileCallback(name, size, time, mode, filesLeft, bytesLeft, options), 0);
    EXPECT_EQ(name, "first.pkt");
    EXPECT_EQ(size, 1);
    EXPECT_EQ(filesLeft, 3);
    std::uint8_t buffer[16];
    std::size_t count = 0;
    EXPECT_EQ(driver.ReadCallback(buffer, count), 0);
    EXPECT_EQ(count, 1u);
    EXPECT_EQ(driver.FileDoneCallback(name, time, 2, true, 1), 0);
    EXPECT_TRUE(Logged("Sent 1 bytes, 1 cps, 2 retransmits"));

    ASSERT_EQ(driver.NextFileCallback(name, size, time, mode, filesLeft, bytesLeft, options), 0);
    EXPECT_TRUE(Logged("Unable to find " + scratch_.File("missing") + ", skipping"));
    EXPECT_EQ(name, "third.fil");
    EXPECT_EQ(filesLeft, 1);
    // The receiver holds its first 2 bytes from an earlier call; a later step back for a resent
    // block moves the start no more.
    EXPECT_EQ(driver.SeekCallback(2), 0);
    EXPECT_EQ(TransferStatusSnapshot().startOffset, 2u);
    EXPECT_EQ(driver.ReadCallback(buffer, count), 0);
    EXPECT_EQ(count, 1u);
    EXPECT_EQ(driver.SeekCallback(1), 0);
    EXPECT_EQ(TransferStatusSnapshot().startOffset, 2u);
    EXPECT_EQ(driver.FileDoneCallback(name, time, 0, false, 0), 0);
    EXPECT_TRUE(Logged("Failed to send third.fil, sent 0 bytes, 0 cps, 0 retransmits"));

    name = "unchanged";
    ASSERT_EQ(driver.NextFileCallback(name, size, time, mode, filesLeft, bytesLeft, options), 0);
    EXPECT_EQ(name, ""); // FileDoneCallback released it; nothing more was given
    std::vector<std::uint32_t> sent;
    for (SendListEntry* e = sendList_.First(); e != nullptr; e = sendList_.Next(e))
        sent.push_back(e->sent);
    EXPECT_EQ(sent, (std::vector<std::uint32_t>{0, 1, 0, 0}));
}

TEST_F(TransferDriverTest, StatusReports)
{
    struct Case {
        zmodem::StatusCode code;
        std::vector<std::int64_t> values;
        bool debug;
        std::vector<std::string> lines; // empty: nothing shown
    };
    using S = zmodem::StatusCode;
    const Case cases[] = {
        {S::EngineError, {1, 2, 3, 4}, false, {"Error in P.DLL 1:2@3:4"}},
        {S::Timeout, {10}, false, {"Timeout (for 10 seconds)"}},
        {S::Timeout, {0}, false, {"Timeout"}},
        {static_cast<S>(13), {}, false, {"Unknown error at this moment (0xD)"}},
        {static_cast<S>(40), {}, false, {"Unknown error at this moment (0x28)"}},
        {S::CheckMethod, {3}, false, {}},
        {S::CheckMethod, {3}, true, {"CRC32 checking will be used"}},
        {S::ChecksumError, {1}, false, {"Checksum error"}},
        {S::ChecksumError, {7}, false, {}},
        {S::HeaderReceived, {2, 5}, false, {}},
        {S::HeaderReceived, {2, 5}, true, {"Received ZModem ZRINIT header (5)"}},
        {S::HeaderReceived, {99, 0}, true, {"Received ZModem unknown header (0)"}},
        {S::InfoFrameEnd, {4}, true, {"Received ZModem ZCRCW frame"}},
        {S::UnescapedControl,
         {0x80},
         false,
         {"Received non-escaped control character (0xFFFFFF80)"}},
        {S::ReceiverCapabilities,
         {0x21},
         true,
         {"Receiver is capable of true full duplex transfer", "Receiver can do CRC32 checking"}},
        {S::ReceiverCapabilities, {0x21}, false, {}},
        {S::SerialNumber, {0xbeef}, false, {"Received serial number: beef"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.code));
        windows_.Clear();
        settings_.configuration.optionDebugZModem = c.debug;
        TransferDriver driver(settings_.configuration, sendList_);
        EXPECT_EQ(driver.StatusCallback(c.code, c.values, ""), 0);
        EXPECT_EQ(Log(), c.lines);
    }
}

TEST(ProtocolLibraryTest, LoadsOnlyAModuleWithTheEntry)
{
    ProtocolLibrary library;
    EXPECT_FALSE(library.Load("/nonexistent/libtwzmodem.so"));
    EXPECT_FALSE(library.Load("libc.so.6")); // loads, but has no p_transfer
    EXPECT_FALSE(library.IsLoaded());
    EXPECT_TRUE(library.Load(TW_ZMODEM_MODULE));
    EXPECT_NE(library.Transfer(zmodem::CallRecord{}), 0); // no line, no callbacks: a failed batch
    library.Unload();
    EXPECT_FALSE(library.IsLoaded());
}

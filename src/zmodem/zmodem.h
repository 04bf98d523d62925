#pragma once

// The ZModem engine: one batch of files per call, sent or received on a file descriptor (serial
// line, pseudo-terminal or socket). The engine does no file or screen work itself; it calls back
// into its user for every message, for each file and for every seek, read and write.
//
// Linked in (tests, tools):
//     zmodem::CallRecord record;
//     record.direction = zmodem::Direction::Send;
//     record.portFd = lineFd;
//     record.callbacks = &myCallbacks;
//     bool ok = zmodem::Transfer(record) == zmodem::TransferResult::Success;
//
// Loaded at run time (the transfer driver), so that a missing module stays a handled case:
//     void* module = dlopen(zmodem::kModuleFileName, RTLD_NOW | RTLD_LOCAL);
//     auto entry = reinterpret_cast<zmodem::TransferEntry>(dlsym(module, zmodem::kEntryName));
//     int result = entry(&record); // 0 = the batch succeeded
//     dlclose(module);
//
// All callbacks run on the calling thread, in this order: for a send batch NextFileCallback until
// it gives an empty name, and for each file it gave Seek/Read calls and then FileDoneCallback; for
// a receive batch ReceiveFileCallback once per offered file before its data, then Write calls and
// FileDoneCallback for each file taken. StatusCallback may come at any time. The descriptor is
// switched to non-blocking mode during the call and restored afterwards; SIGPIPE is held off for
// the calling thread while the engine writes.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace zmodem {

// What StatusCallback reports; the numbers are fixed (the program's message table uses them).
enum class StatusCode : std::int32_t {
    EngineError = 0, // x1..x4: where, what, position, detail
    CarrierLost = 1,
    Timeout = 2,      // x1: seconds waited (0: unknown)
    TransferDone = 3, // the current file is complete
    Progress = 4,     // x1: bytes of the current file done
    CannotSendBlock = 5,
    CheckMethod = 6, // x1: 1 checksum, 2 CRC-16, 3 CRC-32
    InvalidFileInfo = 7,
    NonStandardFileInfo = 8,
    Crc16InitFailed = 9, // never reported: CRC-16 is always available
    ChecksumError = 10,  // x1: as CheckMethod
    RemoteAborted = 11,
    HeaderReceived = 15,   // x1: frame type + 1 (0 = time-out), x2: position field
    UnexpectedHeader = 16, // as HeaderReceived
    DataFrameEnd = 17,     // x1: 1 ZCRCE, 2 ZCRCG, 3 ZCRCQ, 4 ZCRCW
    InfoFrameEnd = 18,     // as DataFrameEnd, for file and init information
    PhonyEof = 19,
    TooManyHeaders = 20,   // too many headers other than ZDATA while data was due
    InvalidPacket = 21,    // x1: file position of the damaged subpacket
    CommandIgnored = 22,   // text: the command
    UnescapedControl = 23, // x1: the character
    InvalidEscape = 24,
    HeaderCrcError = 25, // x1: as CheckMethod
    InvalidHexHeader = 26,
    SubpacketTooLong = 27,     // x1: length
    CrashRecovery = 28,        // x1: offset the file resumes at
    ReceiverCapabilities = 29, // x1: the receiver's ZRINIT flags
    WindowSize = 30,           // x1: bytes
    SenderEscapes = 31,        // x1: the sender's ZSINIT flags
    FileSkipped = 33,
    SerialNumber = 34, // x1: the sender's serial number
};

enum class Direction : std::uint32_t { Receive = 1, Send = 2 };

enum class TransferResult : int { Success = 0, Failure = 1 };

enum class ReceiveFileResult : int { Take = 0, CannotOpen = 1 }; // Take with an empty name skips

enum class WriteResult : int { Written = 0, NotWritten = 1 };

// The three option bytes of a ZFILE header (conversion, management, transport).
struct FileOptions {
    std::uint8_t conversion = 0;
    std::uint8_t management = 0;
    std::uint8_t transport = 0;
};

// Implemented by the user of the engine. Results documented as "0" are ignored except that a
// non-zero result of SeekCallback or ReadCallback fails the current file.
class TransferCallbacks {
public:
    virtual ~TransferCallbacks() = default;

    // values holds up to 10 numbers (see StatusCode); text is only set for CommandIgnored.
    virtual int StatusCallback(StatusCode code, std::span<const std::int64_t> values,
                               std::string_view text) = 0;
    // name is the remote's name, unchecked. Set offset to resume a partial file there; clear
    // name (and give Take) to skip the file. CannotOpen aborts the batch, so the sender keeps
    // the file: a skip would tell it the file was dealt with.
    virtual ReceiveFileResult ReceiveFileCallback(std::string& name, std::int64_t size,
                                                  std::int64_t fileTime, std::int64_t filesLeft,
                                                  std::int64_t bytesLeft,
                                                  const FileOptions& options,
                                                  std::int64_t& offset) = 0;
    // Leave name empty when no file is left to send. Times are seconds since 1970.
    virtual int NextFileCallback(std::string& name, std::int64_t& size, std::int64_t& fileTime,
                                 std::uint32_t& fileMode, std::int64_t& filesLeft,
                                 std::int64_t& bytesLeft, FileOptions& options) = 0;
    // Called once for each file taken or handed over; bytes counts this call's transfer only.
    // A receiver given non-zero for a file that arrived whole aborts the batch before it
    // acknowledges the file, so the sender keeps it.
    virtual int FileDoneCallback(std::string& name, std::int64_t fileTime,
                                 std::int64_t retransmissions, bool success,
                                 std::int64_t bytes) = 0;
    virtual int SeekCallback(std::int64_t offset) = 0;
    // count := bytes placed in buffer, 0 at the end of the file.
    virtual int ReadCallback(std::span<std::uint8_t> buffer, std::size_t& count) = 0;
    virtual WriteResult WriteCallback(std::span<const std::uint8_t> data) = 0;
};

// One batch. The defaults are the values the program passes; tests shorten the time-outs.
struct CallRecord {
    Direction direction = Direction::Receive;
    int portFd = -1;
    std::uint32_t blockSize = 1024;        // first data subpacket length of a file
    std::uint32_t retryBlockSize = 1024;   // subpacket length again after a retransmission
    std::uint32_t maxBlockSize = 8192;     // the length grows to this while the line is clean
    std::uint32_t windowSize = 128 * 1024; // bytes sent ahead of the receiver's last ZACK
    bool escapeControl = false;            // ask the other side to escape every control character
    int timeoutMs = 10000;                 // silence on the line before a retry
    int retryLimit = 10;                   // time-outs or errors in a row before the batch fails
    int finalWaitMs = 500;                 // how long a receiver waits for the sender's "OO"
    int stallLimitMs = 120000;             // the batch fails when no new file data moves this long
    int cutFd = -1; // readable once the call is to end: the batch then fails as on carrier loss
    TransferCallbacks* callbacks = nullptr;
};

[[nodiscard]] TransferResult Transfer(const CallRecord& record);

inline constexpr char kModuleFileName[] = "libtwzmodem.so";
inline constexpr char kEntryName[] = "p_transfer";
using TransferEntry = int (*)(const CallRecord* record);

} // namespace zmodem

// The module's entry: 0 when the batch succeeded, non-zero otherwise (also for a null record).
extern "C" int p_transfer(const zmodem::CallRecord* record);

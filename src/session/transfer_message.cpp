#include "session/transfer_message.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <string>

#include "core/fixed_text.h"
#include "core/log.h"
#include "core/transfer_status.h"
#include "platform/window_port.h"

static std::atomic<TransferEcho> transferEcho{TransferEcho::StandardOutput};

void SetTransferEcho(TransferEcho echo) { transferEcho = echo; }

void TransferMessage(const char* format, ...)
{
    char text[kMaxTransferMessage + 1];
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(text, sizeof text, format, arguments);
    va_end(arguments);
    if (transferEcho == TransferEcho::StandardOutput) {
        std::printf("%s\n", text);
        std::fflush(stdout);
    }
    WriteLog("%s", text);
    ShowStatusText(text);
}

void ShowStatusText(std::string_view text)
{
    UpdateTransferStatus([&](TransferStatus& status) { SetField(status.statusText, text); });
    Windows().Send(Window::StatusPage, WMP_STATUS_TEXT);
}

void LogAndShowStatus(std::string_view text)
{
    WriteLog("%.*s", static_cast<int>(text.size()), text.data());
    ShowStatusText(text);
}

namespace {

const char* const kHeaderNames[] = {
    "TIMEOUT", "ZRQINIT",    "ZRINIT", "ZSINIT", "ZACK",     "ZFILE",    "ZSKIP",
    "ZNAK",    "ZABORT",     "ZFIN",   "ZRPOS",  "ZDATA",    "ZEOF",     "ZFERR",
    "ZCRC",    "ZCHALLENGE", "ZCOMPL", "ZCAN",   "ZFREECNT", "ZCOMMAND", "ZSTDERR",
};
const char* const kFrameEndNames[] = {"TIMEOUT", "ZCRCE",  "ZCRCG", "ZCRCQ",
                                      "ZCRCW",   "ZERROR", "ZCAN"};

// A name from a table; an index outside it names nothing.
template <std::size_t N> const char* NameAt(const char* const (&names)[N], std::int64_t index)
{
    return index >= 0 && static_cast<std::size_t>(index) < N ? names[index] : "unknown";
}

// The line for checking methods 1 to 3; none for other values.
const char* CheckLine(std::int64_t method, const char* const (&lines)[3])
{
    return method >= 1 && method <= 3 ? lines[method - 1] : nullptr;
}

void ShowIf(const char* line)
{
    if (line != nullptr)
        TransferMessage("%s", line);
}

void ShowProgress(std::uint32_t bytesDone)
{
    UpdateTransferStatus([&](TransferStatus& status) { status.bytesDone = bytesDone; });
    Windows().Send(Window::StatusPage, WMP_STATUS_PROGRESS);
}

void ShowCapabilities(std::int64_t flags, const char* const (&lines)[8])
{
    for (int bit = 0; bit < 8; ++bit) {
        if (lines[bit] != nullptr && (flags & (1 << bit)) != 0)
            TransferMessage("%s", lines[bit]);
    }
}

} // namespace

void ReportTransferStatus(zmodem::StatusCode code, std::span<const std::int64_t> values,
                          std::string_view text, bool debug)
{
    std::int64_t x[10] = {};
    for (std::size_t i = 0; i < values.size() && i < 10; ++i)
        x[i] = values[i];
    using zmodem::StatusCode;
    switch (code) {
    case StatusCode::EngineError:
        TransferMessage("Error in P.DLL %lu:%lu@%lu:%lu", static_cast<unsigned long>(x[0]),
                        static_cast<unsigned long>(x[1]), static_cast<unsigned long>(x[2]),
                        static_cast<unsigned long>(x[3]));
        return;
    case StatusCode::CarrierLost: TransferMessage("Carrier lost"); return;
    case StatusCode::Timeout:
        if (x[0] != 0)
            TransferMessage("Timeout (for %lu seconds)", static_cast<unsigned long>(x[0]));
        else
            TransferMessage("Timeout");
        return;
    case StatusCode::TransferDone:
        ShowProgress(TransferStatusSnapshot().currentSize);
        TransferMessage("Transfer done");
        return;
    case StatusCode::Progress: ShowProgress(static_cast<std::uint32_t>(x[0])); return;
    case StatusCode::CannotSendBlock: TransferMessage("Cannot send block"); return;
    case StatusCode::CheckMethod:
        if (debug)
            ShowIf(CheckLine(x[0], {"Checksum checking will be used", "CRC16 checking will be used",
                                    "CRC32 checking will be used"}));
        return;
    case StatusCode::InvalidFileInfo: TransferMessage("Received invalid file information"); return;
    case StatusCode::NonStandardFileInfo:
        TransferMessage("Received non-standard file information");
        return;
    case StatusCode::Crc16InitFailed:
        TransferMessage("Failed to initialize CRC16, checksum checking will be used");
        return;
    case StatusCode::ChecksumError:
        ShowIf(CheckLine(x[0], {"Checksum error", "CRC16 error", "CRC32 error"}));
        return;
    case StatusCode::RemoteAborted: TransferMessage("Remote aborted"); return;
    case StatusCode::HeaderReceived:
        if (debug)
            TransferMessage("Received ZModem %s header (%ld)", NameAt(kHeaderNames, x[0]),
                            static_cast<long>(x[1]));
        return;
    case StatusCode::UnexpectedHeader:
        if (debug)
            TransferMessage("Received unexpected ZModem %s header (%ld)",
                            NameAt(kHeaderNames, x[0]), static_cast<long>(x[1]));
        return;
    case StatusCode::DataFrameEnd:
    case StatusCode::InfoFrameEnd:
        if (debug)
            TransferMessage("Received ZModem %s frame", NameAt(kFrameEndNames, x[0]));
        return;
    case StatusCode::PhonyEof: TransferMessage("Received phony ZEOF header"); return;
    case StatusCode::TooManyHeaders: TransferMessage("Received too much non-ZDATA headers"); return;
    case StatusCode::InvalidPacket:
        TransferMessage("Received invalid packet at %ld", static_cast<long>(x[0]));
        return;
    case StatusCode::CommandIgnored:
        TransferMessage("Received a ZCOMMAND header but ignored (command was: \"%s\")",
                        std::string(text).c_str());
        return;
    case StatusCode::UnescapedControl:
        TransferMessage("Received non-escaped control character (0x%X)",
                        static_cast<unsigned>(static_cast<int>(static_cast<signed char>(x[0]))));
        return;
    case StatusCode::InvalidEscape:
        TransferMessage("Received invalid ZDLE escape sequence");
        return;
    case StatusCode::HeaderCrcError:
        ShowIf(CheckLine(x[0], {"ZModem header checksum error", "ZModem header CRC16 error",
                                "ZModem header CRC32 error"}));
        return;
    case StatusCode::InvalidHexHeader:
        TransferMessage("Received invalid hexadecimal header");
        return;
    case StatusCode::SubpacketTooLong:
        TransferMessage("Received too long ZModem subpacket (%ld bytes)", static_cast<long>(x[0]));
        return;
    case StatusCode::CrashRecovery:
        TransferMessage("Crash recovery at %ld", static_cast<long>(x[0]));
        return;
    case StatusCode::ReceiverCapabilities:
        if (debug)
            ShowCapabilities(x[0], {"Receiver is capable of true full duplex transfer",
                                    "Receiver can receive data during disk I/O",
                                    "Receiver can send a break signal", "Receiver can decrypt",
                                    "Receiver can uncompress", "Receiver can do CRC32 checking",
                                    "Receiver wants control characters to be escaped",
                                    "Receiveer wants high-byte characters to be escaped"});
        return;
    case StatusCode::WindowSize:
        if (debug)
            TransferMessage("Used window size: %ld bytes", static_cast<long>(x[0]));
        return;
    case StatusCode::SenderEscapes:
        if (debug)
            ShowCapabilities(x[0], {nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                    "Sender wants control characters to be escaped",
                                    "Sender wants high-ascii characters to be escaped"});
        return;
    case StatusCode::FileSkipped: TransferMessage("File skipped"); return;
    case StatusCode::SerialNumber:
        TransferMessage("Received serial number: %lx", static_cast<unsigned long>(x[0]));
        return;
    }
    TransferMessage("Unknown error at this moment (0x%X)", static_cast<unsigned>(code));
}

void ListZModemOptions(const zmodem::FileOptions& options, bool debug)
{
    static const char* const conversions[] = {
        "CONVERSION: Receiving as binary or text", "CONVERSION: Receiving as binary",
        "CONVERSION: Receiving as text", "CONVERSION: Resuming transfer"};
    static const char* const managements[] = {
        "MANAGEMENT: No special management option given",
        "MANAGEMENT: Already existing files should be replaced only if the new file is longer or "
        "newer",
        "MANAGEMENT: Unused option (Z_MAMAGEMENT_COMPARE)",
        "MANAGEMENT: If files already exist new data will be appended to the old files",
        "MANAGEMENT: Already existing files will be replaced",
        "MANAGEMENT: Already existing files will be replaced if the new file is newer",
        "MANAGEMENT: Already existing files will be replaced if the date or length of the new and "
        "old file differ",
        "MANAGEMENT: Already existing files will not be replaced under any circumstances",
        "MANAGEMENT: If file already exists it will be written with another name"};
    if (!debug)
        return;
    if (options.conversion < std::size(conversions))
        TransferMessage("%s", conversions[options.conversion]);
    if (options.management < std::size(managements))
        TransferMessage("%s", managements[options.management]);
}

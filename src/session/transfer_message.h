#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "zmodem/zmodem.h"

inline constexpr std::size_t kMaxTransferMessage = 1000;

// Formats one message (at most 1000 characters) and shows it everywhere: standard output, the log
// and the status line.
void TransferMessage(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Puts text on the status line; the second also writes it to the log.
void ShowStatusText(std::string_view text);
void LogAndShowStatus(std::string_view text);

// Whether TransferMessage also prints to standard output. A program that prints every log line
// itself turns that off, so that each line appears once.
enum class TransferEcho { StandardOutput, LogOnly };
void SetTransferEcho(TransferEcho echo);

// The lines for one status report of the ZModem engine; lines marked debug appear only with
// debug set.
void ReportTransferStatus(zmodem::StatusCode code, std::span<const std::int64_t> values,
                          std::string_view text, bool debug);

// Shows the conversion and management options of an offered file (debug only).
void ListZModemOptions(const zmodem::FileOptions& options, bool debug);

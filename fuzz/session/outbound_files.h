#pragma once

#include <cstdint>
#include <string>

#include "core/record_list.h"
#include "core/send_list.h"
#include "platform/recording_window_port.h"

// The files of ours a fuzzed exchange offers, made once in directory/out/ with fixed names, sizes
// and date, so that a remote's answers in the corpus name them: "mail.pkt" (60 bytes),
// "empty.txt" (0) and "files.zip" (40000, more than one binkp data frame), all dated 1700000000.
inline constexpr std::int64_t kOutboundTime = 1700000000;
inline constexpr int kOutboundFiles = 3;

void MakeOutboundFiles(const std::string& directory);
// The first count of them, not yet offered.
void FillSendList(RecordList<SendListEntry>& list, const std::string& directory, int count);

// Once per process: a fresh working directory named after pattern ("/tmp/NAME-XXXXXX") with our
// files made in it, the log kept in windows; given back. Each run then gets an empty directory/in/.
[[nodiscard]] std::string StartExchangeRun(const char* pattern, RecordingWindowPort& windows);

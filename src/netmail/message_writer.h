#pragma once

#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>
#include <vector>

#include "address/net_address.h"
#include "core/configuration.h"
#include "netmail/stored_message.h"

inline constexpr std::uint16_t kFileRequestAttribute = 0x0983;
inline constexpr std::uint16_t kFileSendAttribute = 0x0193;
inline constexpr std::uint16_t kManagerAttribute = 0x0181;

// One more than the largest number leading a "*.MSG" name in dirNetmail; 1 when there is none.
[[nodiscard]] unsigned NextMsgNumber(const Configuration& configuration);

// "05 Jan 03  13:45:07": the date of a stored message.
[[nodiscard]] std::string FormatMsgDate(const std::tm& local);

// Writes one file request or file send from the first line of fileList (lines end in CR LF) and
// removes that line; the caller repeats until the list is empty. shortName gets "%d.msg". On
// failure the list is emptied: "Cannot open %s. Aborting" when the file cannot be created,
// "Cannot write %s. Aborting" when the message did not reach it whole (the file is removed).
// Main thread.
[[nodiscard]] bool WriteFileMsg(const Configuration& configuration, std::string_view toUserName,
                                const NetAddress& origin, const NetAddress& destination,
                                std::string& fileList, std::uint16_t attribute,
                                std::string& shortName);

// Queues stored messages the program wrote itself for destination and rewrites the outbound
// files. While a scan of dirNetmail runs, it may or may not see the new files and replaces the
// queue when it ends, so a new scan is started instead: it waits for the running one and then
// queues each message once. Main thread.
void QueueComposedMail(const Settings& settings, const std::vector<std::string>& msgNames,
                       const BossInfo& destination, MailKind kind);

// Writes a request to the boss's "AreaMgr" or "FileMgr" with the commands as typed, queues it for
// the boss and rewrites the outbound files. False, with the warning of WriteFileMsg and nothing
// queued, when the message could not be written. Main thread.
[[nodiscard]] bool WriteManagerMsg(const Settings& settings, const BossInfo& boss,
                                   std::string_view managerName, std::string_view commands);

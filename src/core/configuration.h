#pragma once

#include <array>
#include <cstdint>
#include <ctime>
#include <string>

#include "address/net_address.h"
#include "core/log.h"

inline constexpr std::size_t kMaxBosses = 10;
// Settings that hold paths, commands, device names, phone numbers or host names are strings of at
// most this many characters (PATH_MAX less the terminator); the other texts keep their widths.
inline constexpr std::size_t kMaxSettingText = 4095;

// What startupAutoPoll asks for after the first scan of a day; any other value does nothing.
enum class AutoPoll : std::uint16_t {
    Nothing = 0,
    AllBosses = 1,
    AllMail = 2,
    BossesWithMail = 3,
};

// How optionCallOrder chooses between binkp and the modem for a system that is no boss; any other
// value is taken as InternetFirst.
enum class CallOrder : std::uint16_t {
    InternetFirst = 0,
    ModemFirst = 1,
    InternetOnly = 2,
    ModemOnly = 3,
};

// The settings, one field per profile key and named after it. Fixed text fields hold their
// terminator.
struct Configuration {
    std::string dirNetmail;
    std::string dirNodelist;
    std::string dirIncoming;
    std::string dirTemp;
    std::string dirOutbound;       // the tosser's outbound; empty when there is none
    std::uint16_t dirOutboundZone; // the zone its root holds; 0 for boss 1's
    char modemDialPrefix[33];
    char modemInitStrings[100];
    char modemBaudrateString[33];
    std::string modemComportString;
    char modemConnect[33];
    char modemOk[33];
    char modemNoCarrier[33];
    char modemNoDialtone[33];
    char modemBusy[33];
    std::uint32_t modemBaudrate;
    std::uint16_t modemRetryDelay;
    std::uint16_t modemRetryMax;
    char nodeName[33];
    char nodeUser[33];
    std::string nodePhone;
    char nodeLocation[33];
    std::string miscTossCommand;
    std::uint32_t soundEnabled;
    std::string soundAbout;
    std::string soundFinished;
    std::string soundAborted;
    std::uint16_t optionDisplayEmsi;
    std::uint16_t optionEmsiCRCCheck;
    std::uint16_t optionDebugEmsi;
    std::uint16_t optionDebugZModem;
    std::uint16_t optionTossAfterCall;
    std::uint16_t optionCallOrder; // a CallOrder
    std::uint16_t startupAutoPoll; // an AutoPoll
    std::uint16_t startupPollDelay;
    std::uint16_t schedulePollEvery; // minutes between the polls of the open program; 0: none
    std::string schedulePollTimes;   // times of day of its polls ("07:00 19:30")
    std::uint32_t autotruncateEnabled;
    std::uint32_t autotruncateSize;
    std::uint16_t autotruncateMinKb;
    std::uint16_t autotruncateMaxKb;
    std::uint16_t autotruncateMinDays;
    std::uint16_t autotruncateMaxDays;
    // Derived at load from dirNodelist.
    std::string sysopIndexPath;
    std::string nodeIndexPath;
    std::string nodeDataPath;
    std::string nodeFlagsPath;

    bool operator==(const Configuration&) const = default;
};

// How the session password goes to a boss over binkp.
enum class BossAuthentication : std::uint8_t {
    CramWhenOffered = 0, // the CRAM-MD5 answer when the boss offers a challenge, else in clear
    PlainOnly = 1,       // always in clear, for a boss that refuses CRAM-MD5 answers
    CramRequired = 2,    // never in clear: a boss that offers no challenge is refused
};
inline constexpr std::uint8_t kBossAuthenticationCount = 3;

struct BossInfo {
    char bossName[33];     // empty marks a free slot
    std::string bossPhone; // "|"-separated numbers or host names
    char bossAddressString[33];
    char pointAddressString[33];
    NetAddress bossAddress;
    NetAddress pointAddress;
    char routeTo[100];
    char passwordSession[33];
    char passwordPacket[33];
    char passwordAreamgr[33];
    char passwordFilemgr[33];
    // The SHA-256 fingerprint of the certificate accepted for binkps, in hex (colons and case as
    // typed); empty: the certificate must be trusted by the system and name the host.
    char certificatePin[100];
    BossAuthentication authentication = BossAuthentication::CramWhenOffered;

    bool operator==(const BossInfo&) const = default;
    [[nodiscard]] bool InUse() const { return bossName[0] != '\0'; }
};

using BossTable = std::array<BossInfo, kMaxBosses>; // slots 1 to 10 are indexes 0 to 9

// The settings as one value. Workers take a snapshot for each job; only the GUI thread replaces
// them, whole, so no reader ever sees a field half-written.
struct Settings {
    Configuration configuration;
    BossTable bossTable;
    bool operator==(const Settings&) const = default;
};

[[nodiscard]] Settings SettingsSnapshot();
void ReplaceSettings(const Settings& settings);

// The AutoTruncate settings as the log takes them.
[[nodiscard]] LogTruncation LogTruncationOf(const Configuration& configuration);

inline constexpr const char* kProfileName = "TW.INI";
inline constexpr const char* kMainSection = "Osgrave Tidewell";

// Loads the settings from "TW.INI" in the working directory, reporting each missing or refused
// key in the log and, when any was, with one warning box that names them. Optional texts left
// empty (toss command, sounds, route, packet and manager passwords) are not missing. Plain
// passwords found are sealed at once. Called once at start-up. False, after a warning box, when the
// profile cannot be read or the working directory cannot be written.
[[nodiscard]] bool ConfigurationLoad();
// As ConfigurationLoad, but the warning that names the fields not entered is given to the caller
// (empty when there is none) instead of shown, so that a start need not wait for it.
[[nodiscard]] bool ConfigurationLoad(std::string& missingWarning);
// Writes the settings back to "TW.INI" and confirms with "Information saved".
void ConfigurationSave();
// True for the first check of a calendar day (or the first ever); stores now as "LastStart".
[[nodiscard]] bool CheckFirstStartToday(std::time_t now);
[[nodiscard]] bool CheckFirstStartToday();

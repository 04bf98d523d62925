#include "core/configuration.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <mutex>
#include <shared_mutex>
#include <span>

#include "core/fixed_text.h"
#include "core/log.h"
#include "core/profile_access.h"
#include "core/secret_box.h"
#include "nodelist/nodelist_files.h"
#include "platform/clock.h"

namespace {

std::shared_mutex& SettingsLock()
{
    static std::shared_mutex lock;
    return lock;
}

Settings& CurrentSettings()
{
    static Settings settings{};
    return settings;
}

struct NumberField {
    std::uint16_t* narrow;
    std::uint32_t* wide;
};

// One profile key of the Configuration: a text with its default, or a number of 16 or 32 bits.
struct ConfigurationKey {
    const char* section;
    const char* key;
    const char* fallback;
    std::span<char> (*text)(Configuration&);
    NumberField (*number)(Configuration&);
};

template <auto Member> std::span<char> TextOf(Configuration& c) { return c.*Member; }

template <auto Member> NumberField NumberOf(Configuration& c)
{
    if constexpr (sizeof(c.*Member) == 2)
        return {&(c.*Member), nullptr};
    else
        return {nullptr, &(c.*Member)};
}

template <auto Member>
constexpr ConfigurationKey Text(const char* section, const char* key, const char* fallback = "")
{
    return {section, key, fallback, &TextOf<Member>, nullptr};
}

template <auto Member> constexpr ConfigurationKey Number(const char* section, const char* key)
{
    return {section, key, "", nullptr, &NumberOf<Member>};
}

using C = Configuration;

// In load and save order.
constexpr ConfigurationKey kConfigurationKeys[] = {
    Text<&C::dirNetmail>("Directory", "dirNetmail"),
    Text<&C::dirNodelist>("Directory", "dirNodelist"),
    Text<&C::dirIncoming>("Directory", "dirIncoming"),
    Text<&C::dirTemp>("Directory", "dirTemp"),
    Text<&C::modemDialPrefix>("Modem", "modemDialPrefix", "ATDT"),
    Text<&C::modemInitStrings>("Modem", "modemInitStrings", "ATZ"),
    Text<&C::modemBaudrateString>("Modem", "modemBaudrateString", "2400"),
    Text<&C::modemComportString>("Modem", "modemComportString", "2"),
    Text<&C::modemConnect>("Modem", "modemConnect", "CONNECT"),
    Text<&C::modemOk>("Modem", "modemOk", "OK"),
    Text<&C::modemNoCarrier>("Modem", "modemNoCarrier", "NO CARRIER"),
    Text<&C::modemNoDialtone>("Modem", "modemNoDialtone", "NO DIAL"),
    Text<&C::modemBusy>("Modem", "modemBusy", "BUSY"),
    Number<&C::modemBaudrate>("Modem", "modemBaudrate"),
    Number<&C::modemRetryDelay>("Modem", "modemRetryDelay"),
    Number<&C::modemRetryMax>("Modem", "modemRetryMax"),
    Text<&C::nodeName>("Node", "nodeName", "using Osgrave Tidewell/2"),
    Text<&C::nodeUser>("Node", "nodeUser", "John A. Doe"),
    Text<&C::nodePhone>("Node", "nodePhone", "-Unpublished-"),
    Text<&C::nodeLocation>("Node", "nodeLocation", "Cyberspace"),
    Text<&C::miscTossCommand>("Misc", "miscTossCommand"),
    Text<&C::soundAbout>("Sound", "soundAbout"),
    Text<&C::soundFinished>("Sound", "soundFinished"),
    Text<&C::soundAborted>("Sound", "soundAborted"),
    Number<&C::soundEnabled>("Sound", "soundEnabled"),
    Number<&C::optionDisplayEmsi>("Option", "optionDisplayEmsi"),
    Number<&C::optionDebugEmsi>("Option", "optionDebugEmsi"),
    Number<&C::optionEmsiCRCCheck>("Option", "optionEmsiCRCCheck"),
    Number<&C::optionDebugZModem>("Option", "optionDebugZModem"),
    Number<&C::startupAutoPoll>("Startup", "startupAutoPoll"),
    Number<&C::startupPollDelay>("Startup", "startupPollDelay"),
    Number<&C::autotruncateEnabled>("AutoTruncate", "autotruncateEnabled"),
    Number<&C::autotruncateSize>("AutoTruncate", "autotruncateSize"),
    Number<&C::autotruncateMinKb>("AutoTruncate", "autotruncateMinKb"),
    Number<&C::autotruncateMaxKb>("AutoTruncate", "autotruncateMaxKb"),
    Number<&C::autotruncateMinDays>("AutoTruncate", "autotruncateMinDays"),
    Number<&C::autotruncateMaxDays>("AutoTruncate", "autotruncateMaxDays"),
};

enum class Secret { No, Yes };

struct BossTextKey {
    const char* key;
    std::span<char> (*field)(BossInfo&);
    Secret secret;
};

template <auto Member> std::span<char> BossTextOf(BossInfo& b) { return b.*Member; }

constexpr BossTextKey kBossTextKeys[] = {
    {"bossPhone", &BossTextOf<&BossInfo::bossPhone>, Secret::No},
    {"bossAddressString", &BossTextOf<&BossInfo::bossAddressString>, Secret::No},
    {"pointAddressString", &BossTextOf<&BossInfo::pointAddressString>, Secret::No},
    {"routeTo", &BossTextOf<&BossInfo::routeTo>, Secret::No},
    {"passwordSession", &BossTextOf<&BossInfo::passwordSession>, Secret::Yes},
    {"passwordPacket", &BossTextOf<&BossInfo::passwordPacket>, Secret::Yes},
    {"passwordAreamgr", &BossTextOf<&BossInfo::passwordAreamgr>, Secret::Yes},
    {"passwordFilemgr", &BossTextOf<&BossInfo::passwordFilemgr>, Secret::Yes},
};

void CopyCut(std::span<char> field, std::string_view text)
{
    std::size_t length = std::min(text.size(), field.size() - 1);
    std::fill(field.begin(), field.end(), '\0');
    std::copy_n(text.begin(), length, field.begin());
}

std::string_view TextIn(std::span<char> field)
{
    return {field.data(), ::strnlen(field.data(), field.size())};
}

void ReportMissing(const char* section, const char* key)
{
    WriteLog(">>> Configuration Initialisation: Not found `%s' `%s'", section, key);
}

std::optional<std::uint32_t> ReadNumber(const ProfileFile& profile, const char* section,
                                        const char* key)
{
    std::optional<std::string> text = profile.QueryString(section, key);
    if (!text)
        return std::nullopt;
    std::uint64_t value = 0;
    auto [end, error] = std::from_chars(text->data(), text->data() + text->size(), value);
    if (error != std::errc() || end != text->data() + text->size())
        return std::nullopt;
    return static_cast<std::uint32_t>(value);
}

std::string BossSection(std::size_t slot) { return "BossInfo" + std::to_string(slot + 1); }

// Reads one text key into field, cut to its capacity; true when the result is not empty.
bool LoadText(const ProfileFile& profile, const char* section, const char* key,
              const char* fallback, std::span<char> field, Secret secret)
{
    std::string value = profile.QueryString(section, key).value_or(fallback);
    if (secret == Secret::Yes) {
        std::optional<std::string> plain = OpenSecret(value, kSecretKeyName);
        if (!plain)
            WriteLog(">>> Configuration Initialisation: Unable to decrypt `%s' `%s'", section, key);
        value = plain.value_or("");
    }
    CopyCut(field, value);
    return field[0] != '\0';
}

bool LoadBossSlot(const ProfileFile& profile, std::size_t slot, BossInfo& boss)
{
    std::string section = BossSection(slot);
    boss = BossInfo{};
    if (!LoadText(profile, section.c_str(), "bossName", "", boss.bossName, Secret::No))
        return true;
    bool complete = true;
    for (const BossTextKey& key : kBossTextKeys) {
        if (!LoadText(profile, section.c_str(), key.key, "", key.field(boss), key.secret)) {
            ReportMissing(section.c_str(), key.key);
            complete = false;
        }
    }
    std::pair<const char*, NetAddress*> addresses[] = {{"bossAddress", &boss.bossAddress},
                                                       {"pointAddress", &boss.pointAddress}};
    for (auto& [key, address] : addresses) {
        std::optional<std::string> text = profile.QueryString(section, key);
        if (!text || !ParseNetAddress(*text, *address)) {
            ReportMissing(section.c_str(), key);
            complete = false;
        }
    }
    return complete;
}

// Built once here, so a changed dirNodelist takes effect at the next start.
void SetNodelistPaths(Configuration& configuration)
{
    NodelistPaths paths = FindNodelistFiles(std::string(FieldText(configuration.dirNodelist)));
    configuration.sysopIndexPath = paths.sysopIndexPath;
    configuration.nodeIndexPath = paths.nodeIndexPath;
    configuration.nodeDataPath = paths.nodeDataPath;
}

} // namespace

Settings SettingsSnapshot()
{
    std::shared_lock hold(SettingsLock());
    return CurrentSettings();
}

void ReplaceSettings(const Settings& settings)
{
    std::unique_lock hold(SettingsLock());
    CurrentSettings() = settings;
}

void ConfigurationLoad()
{
    Settings settings = SettingsSnapshot();
    settings.configuration = Configuration{};
    Configuration& configuration = settings.configuration;
    std::optional<ProfileFile> profile = OpenProfile();
    if (!profile) {
        SetNodelistPaths(configuration);
        ReplaceSettings(settings);
        return;
    }
    bool complete = true;
    for (const ConfigurationKey& key : kConfigurationKeys) {
        if (key.text != nullptr) {
            if (!LoadText(*profile, key.section, key.key, key.fallback, key.text(configuration),
                          Secret::No)) {
                ReportMissing(key.section, key.key);
                complete = false;
            }
            continue;
        }
        std::optional<std::uint32_t> value = ReadNumber(*profile, key.section, key.key);
        if (!value) {
            ReportMissing(key.section, key.key);
            complete = false;
            continue;
        }
        NumberField number = key.number(configuration);
        if (number.narrow != nullptr)
            *number.narrow = static_cast<std::uint16_t>(*value);
        else
            *number.wide = *value;
    }
    for (std::size_t slot = 0; slot < kMaxBosses; ++slot)
        complete = LoadBossSlot(*profile, slot, settings.bossTable[slot]) && complete;
    SetNodelistPaths(configuration);
    ReplaceSettings(settings);
    if (!complete)
        ShowWarning("One or more fields in the settings notebook are not entered. See TW.LOG for "
                    "more information.");
}

void ConfigurationSave()
{
    std::optional<ProfileFile> profile = OpenProfile();
    if (!profile)
        return;
    Settings settings = SettingsSnapshot();
    for (const ConfigurationKey& key : kConfigurationKeys) {
        if (key.text != nullptr) {
            profile->WriteString(key.section, key.key, TextIn(key.text(settings.configuration)));
            continue;
        }
        NumberField number = key.number(settings.configuration);
        std::uint32_t value = number.narrow != nullptr ? *number.narrow : *number.wide;
        profile->WriteString(key.section, key.key, std::to_string(value));
    }
    for (std::size_t slot = 0; slot < kMaxBosses; ++slot) {
        BossInfo& boss = settings.bossTable[slot];
        std::string section = BossSection(slot);
        profile->WriteString(section, "bossName", FieldText(boss.bossName));
        for (const BossTextKey& key : kBossTextKeys) {
            std::string_view value = TextIn(key.field(boss));
            if (key.secret == Secret::No || value.empty()) {
                profile->WriteString(section, key.key, value);
                continue;
            }
            std::optional<std::string> sealed = SealSecret(value, kSecretKeyName);
            if (!sealed) {
                // Never fall back to storing the password in the clear.
                ShowWarning("Unable to create TW.KEY, settings not saved");
                return;
            }
            profile->WriteString(section, key.key, *sealed);
        }
        profile->WriteString(section, "bossAddress", FormatNetAddress(boss.bossAddress));
        profile->WriteString(section, "pointAddress", FormatNetAddress(boss.pointAddress));
    }
    if (!profile->Save()) {
        ShowWarning("Unable to write TW.INI");
        return;
    }
    ShowInformation("Information saved");
}

bool CheckFirstStartToday(std::time_t now)
{
    std::optional<ProfileFile> profile = OpenProfile();
    if (!profile)
        return false;
    bool first = true;
    if (std::optional<std::uint32_t> last = ReadNumber(*profile, kMainSection, "LastStart")) {
        std::tm then = LocalTime(static_cast<std::time_t>(*last));
        std::tm today = LocalTime(now);
        first = then.tm_mday != today.tm_mday || then.tm_mon != today.tm_mon ||
                then.tm_year != today.tm_year;
    }
    profile->WriteString(kMainSection, "LastStart",
                         std::to_string(static_cast<std::uint32_t>(now)));
    (void)profile->Save(); // a lost time stamp only repeats the autopoll
    return first;
}

bool CheckFirstStartToday() { return CheckFirstStartToday(CurrentTime()); }

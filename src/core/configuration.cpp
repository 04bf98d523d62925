#include "core/configuration.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <mutex>
#include <shared_mutex>
#include <span>
#include <unistd.h>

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

// A text setting: a fixed field of a record, or a string that holds a whole path or command.
class TextSetting {
public:
    template <std::size_t N>
    TextSetting(char (&field)[N])
        : fixed_(field)
    {
    }
    TextSetting(std::string& text)
        : flexible_(&text)
    {
    }
    // How many characters it holds.
    [[nodiscard]] std::size_t Capacity() const
    {
        return flexible_ != nullptr ? kMaxSettingText : fixed_.size() - 1;
    }
    [[nodiscard]] std::string_view Text() const
    {
        if (flexible_ != nullptr)
            return *flexible_;
        return {fixed_.data(), ::strnlen(fixed_.data(), fixed_.size())};
    }
    // The text must fit.
    void Assign(std::string_view text)
    {
        if (flexible_ != nullptr) {
            flexible_->assign(text);
            return;
        }
        std::fill(fixed_.begin(), fixed_.end(), '\0');
        std::copy(text.begin(), text.end(), fixed_.begin());
    }

private:
    std::span<char> fixed_;
    std::string* flexible_ = nullptr;
};

// One profile key of the Configuration: a text with its default, or a number of 16 or 32 bits.
// Whether leaving a text empty is a choice (no toss command, no sound, no manager password) or
// a field still to be entered.
enum class Need { Required, Optional };

struct ConfigurationKey {
    const char* section;
    const char* key;
    const char* fallback;
    TextSetting (*text)(Configuration&);
    NumberField (*number)(Configuration&);
    Need need = Need::Required;
};

template <auto Member> TextSetting TextOf(Configuration& c) { return c.*Member; }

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

template <auto Member> constexpr ConfigurationKey OptionalText(const char* section, const char* key)
{
    return {section, key, "", &TextOf<Member>, nullptr, Need::Optional};
}

template <auto Member>
constexpr ConfigurationKey Number(const char* section, const char* key, Need need = Need::Required)
{
    return {section, key, "", nullptr, &NumberOf<Member>, need};
}

using C = Configuration;

// In load and save order.
constexpr ConfigurationKey kConfigurationKeys[] = {
    Text<&C::dirNetmail>("Directory", "dirNetmail"),
    Text<&C::dirNodelist>("Directory", "dirNodelist"),
    Text<&C::dirIncoming>("Directory", "dirIncoming"),
    Text<&C::dirTemp>("Directory", "dirTemp"),
    OptionalText<&C::dirOutbound>("Directory", "dirOutbound"),
    Number<&C::dirOutboundZone>("Directory", "dirOutboundZone", Need::Optional),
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
    OptionalText<&C::miscTossCommand>("Misc", "miscTossCommand"),
    OptionalText<&C::soundAbout>("Sound", "soundAbout"),
    OptionalText<&C::soundFinished>("Sound", "soundFinished"),
    OptionalText<&C::soundAborted>("Sound", "soundAborted"),
    Number<&C::soundEnabled>("Sound", "soundEnabled"),
    Number<&C::optionDisplayEmsi>("Option", "optionDisplayEmsi"),
    Number<&C::optionDebugEmsi>("Option", "optionDebugEmsi"),
    Number<&C::optionEmsiCRCCheck>("Option", "optionEmsiCRCCheck"),
    Number<&C::optionDebugZModem>("Option", "optionDebugZModem"),
    Number<&C::optionTossAfterCall>("Option", "optionTossAfterCall", Need::Optional),
    Number<&C::optionCallOrder>("Option", "optionCallOrder", Need::Optional),
    Number<&C::startupAutoPoll>("Startup", "startupAutoPoll"),
    Number<&C::startupPollDelay>("Startup", "startupPollDelay"),
    Number<&C::schedulePollEvery>("Startup", "schedulePollEvery", Need::Optional),
    OptionalText<&C::schedulePollTimes>("Startup", "schedulePollTimes"),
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
    TextSetting (*field)(BossInfo&);
    Secret secret;
    Need need;
};

template <auto Member> TextSetting BossTextOf(BossInfo& b) { return b.*Member; }

constexpr BossTextKey kBossTextKeys[] = {
    {"bossPhone", &BossTextOf<&BossInfo::bossPhone>, Secret::No, Need::Required},
    {"bossAddressString", &BossTextOf<&BossInfo::bossAddressString>, Secret::No, Need::Required},
    {"pointAddressString", &BossTextOf<&BossInfo::pointAddressString>, Secret::No, Need::Required},
    {"routeTo", &BossTextOf<&BossInfo::routeTo>, Secret::No, Need::Optional},
    {"passwordSession", &BossTextOf<&BossInfo::passwordSession>, Secret::Yes, Need::Required},
    {"passwordPacket", &BossTextOf<&BossInfo::passwordPacket>, Secret::Yes, Need::Optional},
    {"passwordAreamgr", &BossTextOf<&BossInfo::passwordAreamgr>, Secret::Yes, Need::Optional},
    {"passwordFilemgr", &BossTextOf<&BossInfo::passwordFilemgr>, Secret::Yes, Need::Optional},
    {"certificatePin", &BossTextOf<&BossInfo::certificatePin>, Secret::No, Need::Optional},
};
constexpr const char* kAuthenticationKey = "authentication";

// The fields a load found missing or refused, each logged as it is found and named in the one
// warning at the end.
class MissingFields {
public:
    void NotFound(std::string_view section, const char* key)
    {
        WriteLog(">>> Configuration Initialisation: Not found `%.*s' `%s'",
                 static_cast<int>(section.size()), section.data(), key);
        Refused(section, key);
    }
    void Refused(std::string_view section, const char* key)
    {
        names_ += names_.empty() ? "" : ", ";
        names_ += std::string(section) + " " + key;
    }
    [[nodiscard]] std::string Warning() const
    {
        if (names_.empty())
            return {};
        return "One or more fields in the settings notebook are not entered: " + names_ +
               ". See tw.log for more information.";
    }

private:
    std::string names_;
};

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

// The stored value of a text key as the settings would hold it: a password opened. None when
// the key is missing or a sealed value cannot be opened.
std::optional<std::string> StoredText(const ProfileFile& profile, const char* section,
                                      const char* key, Secret secret)
{
    std::optional<std::string> value = profile.QueryString(section, key);
    if (!value || secret == Secret::No)
        return value;
    return OpenSecret(*value, kSecretKeyName);
}

enum class TextLoad { Loaded, Empty, Refused };

// Reads one text key into setting. A value longer than the setting holds is refused and
// reported, never cut: a cut path names another file.
TextLoad LoadText(const ProfileFile& profile, const char* section, const char* key,
                  const char* fallback, TextSetting setting, Secret secret)
{
    std::optional<std::string> value = StoredText(profile, section, key, secret);
    if (!value && secret == Secret::Yes && profile.QueryString(section, key))
        WriteLog(">>> Configuration Initialisation: Unable to decrypt `%s' `%s'", section, key);
    std::string text = value.value_or(fallback);
    if (text.size() > setting.Capacity()) {
        WriteLog(">>> Configuration Initialisation: Too long `%s' `%s' (%zu characters, at most "
                 "%zu), not used",
                 section, key, text.size(), setting.Capacity());
        setting.Assign(fallback);
        return TextLoad::Refused;
    }
    setting.Assign(text);
    return text.empty() ? TextLoad::Empty : TextLoad::Loaded;
}

// True when the stored value was refused at load and the setting still holds what load left:
// a save keeps that value in the file until the user gives a new one.
bool KeepsRefusedValue(const ProfileFile& profile, const char* section, const char* key,
                       const char* fallback, TextSetting setting, Secret secret)
{
    std::optional<std::string> stored = StoredText(profile, section, key, secret);
    return stored && stored->size() > setting.Capacity() && setting.Text() == fallback;
}

// Address texts are compared as written, so "2:280/1" is kept as the "2:280/1.0" that remote
// addresses and packets use.
void NormaliseAddressText(TextSetting setting)
{
    NetAddress address;
    if (ParseUserAddress(setting.Text(), address))
        setting.Assign(FormatNetAddress(address));
}

std::optional<BossAuthentication> StoredAuthentication(const ProfileFile& profile,
                                                       const std::string& section)
{
    std::optional<std::uint32_t> value = ReadNumber(profile, section.c_str(), kAuthenticationKey);
    if (!value || *value >= kBossAuthenticationCount)
        return std::nullopt;
    return static_cast<BossAuthentication>(*value);
}

void LoadBossSlot(const ProfileFile& profile, std::size_t slot, BossInfo& boss,
                  MissingFields& missing)
{
    std::string section = BossSection(slot);
    boss = BossInfo{};
    TextLoad name = LoadText(profile, section.c_str(), "bossName", "", boss.bossName, Secret::No);
    if (name == TextLoad::Refused)
        missing.Refused(section, "bossName");
    if (name != TextLoad::Loaded)
        return;
    for (const BossTextKey& key : kBossTextKeys) {
        TextLoad loaded =
            LoadText(profile, section.c_str(), key.key, "", key.field(boss), key.secret);
        if (loaded == TextLoad::Empty && key.need == Need::Required)
            missing.NotFound(section, key.key);
        else if (loaded == TextLoad::Refused)
            missing.Refused(section, key.key);
    }
    NormaliseAddressText(boss.bossAddressString);
    NormaliseAddressText(boss.pointAddressString);
    std::pair<const char*, NetAddress*> addresses[] = {{"bossAddress", &boss.bossAddress},
                                                       {"pointAddress", &boss.pointAddress}};
    for (auto& [key, address] : addresses) {
        std::optional<std::string> text = profile.QueryString(section, key);
        if (!text || !ParseUserAddress(*text, *address))
            missing.NotFound(section, key);
    }
    // Missing in profiles written before it existed: the default.
    if (!profile.QueryString(section, kAuthenticationKey))
        return;
    if (std::optional<BossAuthentication> authentication = StoredAuthentication(profile, section)) {
        boss.authentication = *authentication;
        return;
    }
    WriteLog(">>> Configuration Initialisation: Unknown `%s' `%s', not used", section.c_str(),
             kAuthenticationKey);
    missing.Refused(section, kAuthenticationKey);
}

// File names are appended to the directories, so each ends with "/".
void CloseDirectories(Configuration& configuration)
{
    for (std::string* directory :
         {&configuration.dirNetmail, &configuration.dirNodelist, &configuration.dirIncoming,
          &configuration.dirTemp, &configuration.dirOutbound}) {
        if (!directory->empty() && directory->back() != '/')
            *directory += '/';
    }
}

// Built once here, so a changed dirNodelist takes effect at the next start.
void SetNodelistPaths(Configuration& configuration)
{
    NodelistPaths paths = FindNodelistFiles(configuration.dirNodelist);
    configuration.sysopIndexPath = paths.sysopIndexPath;
    configuration.nodeIndexPath = paths.nodeIndexPath;
    configuration.nodeDataPath = paths.nodeDataPath;
    configuration.nodeFlagsPath = paths.nodeFlagsPath;
}

bool HasPlainPassword(const ProfileFile& profile, const BossTable& bossTable)
{
    for (std::size_t slot = 0; slot < kMaxBosses; ++slot) {
        if (!bossTable[slot].InUse())
            continue;
        for (const BossTextKey& key : kBossTextKeys) {
            std::optional<std::string> stored = profile.QueryString(BossSection(slot), key.key);
            if (key.secret == Secret::Yes && stored && !stored->empty() && !IsSealed(*stored))
                return true;
        }
    }
    return false;
}

enum class SaveResult { Saved, NoKey, NotWritten };

// Writes the settings into profile; values that load refused stay as they are.
SaveResult WriteSettings(ProfileFile& profile, Settings settings)
{
    for (const ConfigurationKey& key : kConfigurationKeys) {
        if (key.text != nullptr) {
            TextSetting setting = key.text(settings.configuration);
            if (!KeepsRefusedValue(profile, key.section, key.key, key.fallback, setting,
                                   Secret::No))
                profile.WriteString(key.section, key.key, setting.Text());
            continue;
        }
        NumberField number = key.number(settings.configuration);
        std::uint32_t value = number.narrow != nullptr ? *number.narrow : *number.wide;
        profile.WriteString(key.section, key.key, std::to_string(value));
    }
    for (std::size_t slot = 0; slot < kMaxBosses; ++slot) {
        BossInfo& boss = settings.bossTable[slot];
        std::string section = BossSection(slot);
        // A slot whose name could not be held was never loaded: leave it as it stands.
        if (KeepsRefusedValue(profile, section.c_str(), "bossName", "", boss.bossName, Secret::No))
            continue;
        profile.WriteString(section, "bossName", FieldText(boss.bossName));
        for (const BossTextKey& key : kBossTextKeys) {
            TextSetting setting = key.field(boss);
            if (KeepsRefusedValue(profile, section.c_str(), key.key, "", setting, key.secret))
                continue;
            std::string_view value = setting.Text();
            if (key.secret == Secret::No || value.empty()) {
                profile.WriteString(section, key.key, value);
                continue;
            }
            std::optional<std::string> sealed = SealSecret(value, kSecretKeyName);
            if (!sealed)
                return SaveResult::NoKey; // never fall back to storing the password in the clear
            profile.WriteString(section, key.key, *sealed);
        }
        profile.WriteString(section, "bossAddress", FormatNetAddress(boss.bossAddress));
        profile.WriteString(section, "pointAddress", FormatNetAddress(boss.pointAddress));
        const bool refused = profile.QueryString(section, kAuthenticationKey) &&
                             !StoredAuthentication(profile, section) &&
                             boss.authentication == BossAuthentication::CramWhenOffered;
        if (!refused)
            profile.WriteString(section, kAuthenticationKey,
                                std::to_string(static_cast<unsigned>(boss.authentication)));
    }
    return profile.Save() ? SaveResult::Saved : SaveResult::NotWritten;
}

// Passwords typed in clear are sealed as soon as they are read, not at some later save.
void SealPlainPasswords(ProfileFile& profile, const Settings& settings)
{
    if (!HasPlainPassword(profile, settings.bossTable))
        return;
    switch (WriteSettings(profile, settings)) {
    case SaveResult::Saved: WriteLog("Plain passwords in TW.INI have been sealed"); return;
    case SaveResult::NoKey:
        WriteLog("Unable to create TW.KEY, plain passwords in TW.INI not sealed");
        return;
    case SaveResult::NotWritten:
        WriteLog("Unable to write TW.INI, plain passwords in TW.INI not sealed");
        return;
    }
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

LogTruncation LogTruncationOf(const Configuration& configuration)
{
    return {configuration.autotruncateEnabled != 0, configuration.autotruncateSize != 0,
            configuration.autotruncateMinKb,        configuration.autotruncateMaxKb,
            configuration.autotruncateMinDays,      configuration.autotruncateMaxDays};
}

bool ConfigurationLoad()
{
    std::string missingWarning;
    bool loaded = ConfigurationLoad(missingWarning);
    if (!missingWarning.empty())
        ShowWarning(missingWarning);
    return loaded;
}

bool ConfigurationLoad(std::string& missingWarning)
{
    missingWarning.clear();
    Settings settings = SettingsSnapshot();
    settings.configuration = Configuration{};
    Configuration& configuration = settings.configuration;
    bool directoryWritable = ::access(".", W_OK) == 0;
    if (!directoryWritable)
        ShowWarning("Unable to write in the working directory: no log is kept and no setting is "
                    "saved");
    std::optional<ProfileFile> profile = OpenProfile();
    if (!profile) {
        SetNodelistPaths(configuration);
        ReplaceSettings(settings);
        return false;
    }
    MissingFields missing;
    for (const ConfigurationKey& key : kConfigurationKeys) {
        if (key.text != nullptr) {
            TextLoad loaded = LoadText(*profile, key.section, key.key, key.fallback,
                                       key.text(configuration), Secret::No);
            if (loaded == TextLoad::Empty && key.need == Need::Required)
                missing.NotFound(key.section, key.key);
            else if (loaded == TextLoad::Refused)
                missing.Refused(key.section, key.key);
            continue;
        }
        std::optional<std::uint32_t> value = ReadNumber(*profile, key.section, key.key);
        if (!value && key.need == Need::Optional)
            continue;
        if (!value) {
            missing.NotFound(key.section, key.key);
            continue;
        }
        NumberField number = key.number(configuration);
        if (number.narrow != nullptr)
            *number.narrow = static_cast<std::uint16_t>(*value);
        else
            *number.wide = *value;
    }
    for (std::size_t slot = 0; slot < kMaxBosses; ++slot)
        LoadBossSlot(*profile, slot, settings.bossTable[slot], missing);
    CloseDirectories(configuration);
    SetNodelistPaths(configuration);
    ReplaceSettings(settings);
    SealPlainPasswords(*profile, settings);
    missingWarning = missing.Warning();
    return directoryWritable;
}

void ConfigurationSave()
{
    std::optional<ProfileFile> profile = OpenProfile();
    if (!profile)
        return;
    switch (WriteSettings(*profile, SettingsSnapshot())) {
    case SaveResult::Saved: ShowInformation("Information saved"); return;
    case SaveResult::NoKey: ShowWarning("Unable to create TW.KEY, settings not saved"); return;
    case SaveResult::NotWritten: ShowWarning("Unable to write TW.INI"); return;
    }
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

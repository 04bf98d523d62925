#include "settings/settings_values.h"

#include <vector>

#include "core/log.h"
#include "platform/serial_line.h"

std::uint32_t ParseSettingNumber(std::string_view text)
{
    std::size_t position = 0;
    while (position < text.size() && (text[position] == ' ' || text[position] == '\t'))
        ++position;
    bool negative = false;
    if (position < text.size() && (text[position] == '-' || text[position] == '+')) {
        negative = text[position] == '-';
        ++position;
    }
    std::uint32_t value = 0;
    for (; position < text.size() && text[position] >= '0' && text[position] <= '9'; ++position)
        value = value * 10 + static_cast<std::uint32_t>(text[position] - '0');
    return negative ? 0u - value : value;
}

void ToUpperCase(std::string& text)
{
    for (char& c : text) {
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    }
}

std::string AsDirectory(std::string directory)
{
    if (!directory.empty() && directory.back() != '/')
        directory += '/';
    return directory;
}

void CorrectTruncationLimits(Configuration& configuration)
{
    std::uint16_t& maxKb = configuration.autotruncateMaxKb;
    std::uint16_t& minKb = configuration.autotruncateMinKb;
    if (maxKb <= minKb) {
        ShowWarning("KbMin is set to be smaller than KbMax");
        minKb = static_cast<std::uint16_t>(maxKb - 11);
    }
    // Compared as signed numbers: a minimum that wrapped above the maximum is corrected too.
    if (static_cast<int>(maxKb) - static_cast<int>(minKb) < 10) {
        ShowWarning("KbMin is set to be 10 Kb smaller than KbMax");
        minKb = static_cast<std::uint16_t>(maxKb - 11);
    }
    if (maxKb < 20) {
        ShowWarning("KbMax is set to be at least 20 Kb");
        maxKb = 20;
        minKb = 9;
    }
    if (configuration.autotruncateMaxDays <= configuration.autotruncateMinDays) {
        ShowWarning("DayMin is set to one day less than MaxDays");
        configuration.autotruncateMinDays =
            static_cast<std::uint16_t>(configuration.autotruncateMaxDays - 1);
    }
}

void CompactBossTable(BossTable& table)
{
    std::vector<BossInfo> inUse;
    for (const BossInfo& boss : table) {
        if (boss.InUse())
            inUse.push_back(boss);
    }
    table = BossTable{};
    for (std::size_t slot = 0; slot < inUse.size(); ++slot)
        table[slot] = inUse[slot];
}

std::optional<TypedAddress> ReadTypedAddress(std::string_view typed)
{
    if (typed.find_first_not_of(" \t") == std::string_view::npos)
        return TypedAddress{};
    NetAddress address;
    if (!ParseUserAddress(typed, address))
        return std::nullopt;
    return TypedAddress{FormatNetAddress(address), address};
}

bool IsPortSetting(std::string_view text)
{
    return text.empty() || !SerialDevicePath(text).empty();
}

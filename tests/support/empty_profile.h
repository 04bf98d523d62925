#pragma once

#include <string>
#include <utility>
#include <vector>

// The keys an empty profile lacks that have no default, in load order; optional texts left empty
// (the toss command, the sound files) are not among them.
inline std::vector<std::pair<std::string, std::string>> EmptyProfileMissingKeys()
{
    return {
        {"Directory", "dirNetmail"},
        {"Directory", "dirNodelist"},
        {"Directory", "dirIncoming"},
        {"Directory", "dirTemp"},
        {"Modem", "modemBaudrate"},
        {"Modem", "modemRetryDelay"},
        {"Modem", "modemRetryMax"},
        {"Sound", "soundEnabled"},
        {"Option", "optionDisplayEmsi"},
        {"Option", "optionDebugEmsi"},
        {"Option", "optionEmsiCRCCheck"},
        {"Option", "optionDebugZModem"},
        {"Startup", "startupAutoPoll"},
        {"Startup", "startupPollDelay"},
        {"AutoTruncate", "autotruncateEnabled"},
        {"AutoTruncate", "autotruncateSize"},
        {"AutoTruncate", "autotruncateMinKb"},
        {"AutoTruncate", "autotruncateMaxKb"},
        {"AutoTruncate", "autotruncateMinDays"},
        {"AutoTruncate", "autotruncateMaxDays"},
    };
}

// The log lines of a settings load from an empty TW.INI.
inline std::vector<std::string> EmptyProfileNotFoundLines()
{
    std::vector<std::string> lines;
    for (const auto& [section, key] : EmptyProfileMissingKeys())
        lines.push_back(">>> Configuration Initialisation: Not found `" + section + "' `" + key +
                        "'");
    return lines;
}

// The one warning of that load, naming the keys.
inline std::string EmptyProfileWarning()
{
    std::string names;
    for (const auto& [section, key] : EmptyProfileMissingKeys())
        names += (names.empty() ? "" : ", ") + section + " " + key;
    return "One or more fields in the settings notebook are not entered: " + names +
           ". See tw.log for more information.";
}

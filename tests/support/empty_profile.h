#pragma once

#include <string>
#include <vector>

// The log lines of a settings load from an empty TW.INI: every key without a default, in load
// order.
inline std::vector<std::string> EmptyProfileNotFoundLines()
{
    const char* const missing[][2] = {
        {"Directory", "dirNetmail"},
        {"Directory", "dirNodelist"},
        {"Directory", "dirIncoming"},
        {"Directory", "dirTemp"},
        {"Modem", "modemBaudrate"},
        {"Modem", "modemRetryDelay"},
        {"Modem", "modemRetryMax"},
        {"Misc", "miscTossCommand"},
        {"Sound", "soundAbout"},
        {"Sound", "soundFinished"},
        {"Sound", "soundAborted"},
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
    std::vector<std::string> lines;
    for (const auto& key : missing)
        lines.push_back(std::string(">>> Configuration Initialisation: Not found `") + key[0] +
                        "' `" + key[1] + "'");
    return lines;
}

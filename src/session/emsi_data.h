#pragma once

#include <cstddef>

inline constexpr std::size_t kEmsiFieldSize = 40;
inline constexpr std::size_t kEmsiAkaSlots = 40;
inline constexpr std::size_t kEmsiAkasFilled = 10;

// The remote system's EMSI data packet, parsed. Every field holds at most 39 characters.
struct EmsiData {
    char akas[kEmsiAkaSlots][kEmsiFieldSize];
    char password[kEmsiFieldSize];
    char linkCodes[kEmsiFieldSize];
    char compatibilityCodes[kEmsiFieldSize];
    char mailerProductCode[kEmsiFieldSize];
    char mailerName[kEmsiFieldSize];
    char mailerVersion[kEmsiFieldSize];
    char mailerSerial[kEmsiFieldSize];
    char identSystem[kEmsiFieldSize];
    char identCity[kEmsiFieldSize];
    char identSysop[kEmsiFieldSize];
    char identPhone[kEmsiFieldSize];
    char identBaud[kEmsiFieldSize];
    char identFlags[kEmsiFieldSize];
    char trxTime[kEmsiFieldSize];
};

#pragma once

#include <atomic>
#include <chrono>
#include <string_view>

#include "core/configuration.h"
#include "platform/serial_line.h"
#include "session/modem_options.h"

enum class DialOutcome { NoCarrier, Busy, NoDialtone, NoResponse, Connected, Unknown };

// Sends each command of modemInitStrings and expects modemOk after its echo. False on a missing or
// other answer, or when the user aborts.
[[nodiscard]] bool InitModem(SerialLine& line, const Configuration& config,
                             const std::atomic<bool>& abortFlag);

// Dials number after modemDialPrefix and classifies the modem's answer. The modem must echo.
[[nodiscard]] DialOutcome DialNumber(SerialLine& line, const Configuration& config,
                                     std::string_view number, const std::atomic<bool>& abortFlag,
                                     const DialLimits& limits = {});

// True once "**", CAN, "B" (the start of a ZModem hex header) arrived; false on time-out or loss
// of carrier.
[[nodiscard]] bool WaitForZModemStart(SerialLine& line,
                                      std::chrono::milliseconds limit = kZModemStartLimit);

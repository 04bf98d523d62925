#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "fault_injection.h"

// Three bytes of a fuzz input choose one failure: the operation (or none), what it hits (the
// line, a file in in/, a file in out/ or any call) and at which matching call.
inline constexpr std::size_t kFaultPlanBytes = 3;

// lineFd: our end of the connection, whose calls the first target means.
[[nodiscard]] std::optional<Fault>
FaultFromBytes(std::span<const std::uint8_t, kFaultPlanBytes> bytes, int lineFd);

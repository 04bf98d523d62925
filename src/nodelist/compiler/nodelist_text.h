#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The lines of a raw nodelist, nodediff or pointlist without their CR LF or LF; reading stops at
// the ^Z that may end the file.
std::vector<std::string_view> SplitNodelistLines(std::string_view content);

// CRC-16 (polynomial 0x1021, start 0) of every line after the first, each with CR LF, as the first
// line announces it. A list stored with LF only is checked as if its CRs were there.
std::uint16_t NodelistBodyCrc(const std::vector<std::string_view>& lines);

// The number after the last ':' of the first line, e.g. "... Day number 362 : 21696".
std::optional<std::uint16_t> AnnouncedCrc(std::string_view firstLine);

// Lines joined with CR LF and ended with ^Z, as lists are published.
std::string JoinNodelistLines(const std::vector<std::string_view>& lines);

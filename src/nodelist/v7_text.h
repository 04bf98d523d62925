#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// Base-40 text of the nodelist data file: three characters per little-endian 16-bit word, first
// character most significant. Only upper-case letters, digits, '-' and '\'' survive; every other
// byte comes back as a space.

// Two bytes per started group of three characters.
std::vector<std::uint8_t> PackV7Text(std::string_view text);

// Three characters per whole word; a trailing odd byte is ignored.
std::string UnpackV7Text(std::span<const std::uint8_t> packed);

// What unpacking gives back for text: upper case, unknown characters as spaces.
std::string V7TextForm(std::string_view text);

// Upper-case text as a reader shows it: "JANE O'EXAMPLE" -> "Jane O'Example".
std::string CapitalizeWords(std::string_view text);

#pragma once

#include <cstddef>
#include <cstring>
#include <string_view>

// Fixed-size text fields hold their terminator: a field of N characters keeps at most N - 1.

// Copies text into field, cut to fit, and fills the rest with zeros.
template <std::size_t N> void SetField(char (&field)[N], std::string_view text)
{
    std::size_t length = text.size() < N - 1 ? text.size() : N - 1;
    if (length != 0) // an empty view may have no data at all
        std::memcpy(field, text.data(), length);
    std::memset(field + length, 0, N - length);
}

// The text of a field; a field read from a file may lack its terminator.
template <std::size_t N> std::string_view FieldText(const char (&field)[N])
{
    return {field, ::strnlen(field, N)};
}

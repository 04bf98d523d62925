#include "platform/number_text.h"

bool ReadDecimal(std::string_view& text, std::uint32_t& value)
{
    std::size_t at = 0;
    value = 0;
    while (at < text.size() && text[at] >= '0' && text[at] <= '9')
        value = value * 10 + static_cast<std::uint32_t>(text[at++] - '0');
    text.remove_prefix(at);
    return at > 0;
}

#pragma once

#include <string_view>

#include <QVariant>

#include "address/net_address.h"

// Addresses sort by value, so 2:280/9 comes before 2:280/10.
[[nodiscard]] inline QVariant AddressSortKey(const NetAddress& address)
{
    return QVariant::fromValue<qulonglong>((qulonglong{address.zone} << 48) |
                                           (qulonglong{address.net} << 32) |
                                           (qulonglong{address.node} << 16) | address.point);
}

// One that cannot be read goes last.
[[nodiscard]] inline QVariant AddressSortKey(std::string_view text)
{
    NetAddress address;
    if (!ParseUserAddress(text, address))
        return QVariant::fromValue(~qulonglong{0});
    return AddressSortKey(address);
}

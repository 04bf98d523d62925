#pragma once

#include <cstddef>
#include <optional>

#include <QLineEdit>

#include "core/fixed_text.h"
#include "settings/settings_values.h"
#include "ui/kit/dialog_controls.h"

// Address fields of the settings: typed as "2:280/1", stored in full as the profile loader keeps
// them, so that the calls and queues compare the same texts.

// True when the entry holds an address; else false after a warning that names it by label.
[[nodiscard]] bool AddressReads(const QLineEdit* entry, const char* label);

// Stores the entry's address in text and address; an entry that does not read leaves them.
template <std::size_t N>
void StoreAddress(const QLineEdit* entry, char (&text)[N], NetAddress& address)
{
    if (std::optional<TypedAddress> typed = ReadTypedAddress(ToLatin1(entry->text()))) {
        SetField(text, typed->text);
        address = typed->address;
    }
}

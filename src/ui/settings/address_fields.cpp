#include "ui/settings/address_fields.h"

#include "core/format_text.h"
#include "core/log.h"

bool AddressReads(const QLineEdit* entry, const char* label)
{
    if (ReadTypedAddress(ToLatin1(entry->text())))
        return true;
    ShowWarning(FormatText("%s: %s is not an address such as 2:280/1 or 2:280/1.5. Nothing was "
                           "stored; please correct it.",
                           label, ToLatin1(entry->text()).c_str()));
    return false;
}

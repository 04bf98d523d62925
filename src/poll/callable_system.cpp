#include "poll/callable_system.h"

#include "core/fixed_text.h"
#include "session/nodelist_phone.h"

std::optional<std::string> ReasonNotToCall(const Settings& settings, std::string_view address)
{
    for (const BossInfo& boss : settings.bossTable) {
        if (!boss.InUse() || !SameWrittenAddress(FieldText(boss.bossAddressString), address))
            continue;
        if (boss.bossPhone.find_first_not_of(" |") == std::string::npos)
            return "no phone number or internet address for " + std::string(address);
        return std::nullopt;
    }
    switch (LookUpNodelistPhone(settings.configuration, address).lookup) {
    case NodelistLookup::Listed: return std::nullopt;
    case NodelistLookup::NotListed:
        return std::string(address) + " is neither a boss nor listed in the nodelist";
    case NodelistLookup::Unusable:
        return std::string(address) + " is no boss and the nodelist cannot be read";
    }
    return std::nullopt;
}

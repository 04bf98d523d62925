#include "poll/callable_system.h"

#include "core/fixed_text.h"
#include "session/nodelist_way.h"

std::optional<std::string> ReasonNotToCall(const Settings& settings, std::string_view address)
{
    for (const BossInfo& boss : settings.bossTable) {
        if (!boss.InUse() || !SameWrittenAddress(FieldText(boss.bossAddressString), address))
            continue;
        if (boss.bossPhone.find_first_not_of(" |") == std::string::npos)
            return "no phone number or internet address for " + std::string(address);
        return std::nullopt;
    }
    NodelistWayChoice choice = ChooseNodelistWay(settings.configuration, address);
    if (choice.way)
        return std::nullopt;
    return std::move(choice.reasonNotToCall);
}

#include "address/binkp_domain_name.h"

std::string BinkpDomainName(const NetAddress& address)
{
    std::string name;
    if (address.point != 0) {
        name = "p" + std::to_string(address.point) + ".";
    }
    name += "f" + std::to_string(address.node) + ".n" + std::to_string(address.net) + ".z" +
            std::to_string(address.zone) + ".binkp.net";
    return name;
}

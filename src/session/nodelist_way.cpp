#include "session/nodelist_way.h"

#include "nodelist/flags_file.h"
#include "nodelist/internet_flags.h"
#include "nodelist/nodelist_search.h"

namespace {
// What the nodelist offers for one system.
struct ListedWays {
    std::optional<BinkpHost> binkp;
    std::string phone; // empty when none can be dialled
};

NodelistLookup LookUp(const Configuration& config, std::string_view address, ListedWays& ways)
{
    NodelistSearch search;
    SearchResult opened = OpenNodelistSearch(search, address, config.nodeIndexPath,
                                             config.nodeDataPath, SearchMode::ByAddress);
    if (opened != SearchResult::Found && opened != SearchResult::NoMatch)
        return NodelistLookup::Unusable;
    NodelistEntry entry;
    const bool found = NodelistSearchNext(search, entry) == SearchResult::Found;
    CloseNodelistSearch(search);
    if (!found)
        return NodelistLookup::NotListed;
    if (IsDialablePhone(entry.phone))
        ways.phone = entry.phone;
    // A list compiled before the flags file existed has none: the system is then reached by phone.
    const NetAddress listed{entry.zone, entry.net, entry.node, entry.point};
    FlagsRecord record;
    if (FindFlagsRecord(config.nodeFlagsPath, listed, record) == FlagsLookup::Found)
        ways.binkp = BinkpHostOf(listed, record.systemName, record.flags);
    return NodelistLookup::Listed;
}

NodelistWay Internet(std::string_view address, const BinkpHost& binkp, std::string_view more)
{
    const std::string where = FormatBinkpHost(binkp);
    // A name under binkp.net may give its port in an SRV record, so the default is not written.
    const bool srvMayTell = binkp.source == BinkpHostSource::Dns && binkp.port == kBinkpPort;
    return {true, "binkp:" + (srvMayTell ? binkp.host : where),
            std::string(address) + ": binkp " + where + " (" +
                std::string(DescribeSource(binkp.source)) + std::string(more) + ")"};
}

NodelistWay Modem(std::string_view address, const std::string& phone, std::string_view why)
{
    return {false, phone,
            std::string(address) + ": modem " + phone + " (" + std::string(why) + ")"};
}

NodelistWayChoice Choose(CallOrder order, std::string_view address, const ListedWays& ways)
{
    NodelistWayChoice choice{NodelistLookup::Listed, std::nullopt, {}};
    const bool dial = !ways.phone.empty();
    switch (order) {
    case CallOrder::ModemFirst:
        if (dial)
            choice.way = Modem(address, ways.phone, "the call order is modem first");
        else if (ways.binkp)
            choice.way = Internet(address, *ways.binkp, "; no phone to dial");
        break;
    case CallOrder::InternetOnly:
        if (ways.binkp)
            choice.way = Internet(address, *ways.binkp, "");
        else
            choice.reasonNotToCall = std::string(address) +
                                     " lists no binkp in the nodelist and the call order is "
                                     "internet only";
        break;
    case CallOrder::ModemOnly:
        if (dial)
            choice.way = Modem(address, ways.phone, "the call order is modem only");
        else
            choice.reasonNotToCall = std::string(address) +
                                     " can't be called since it's phonenumber is unpublished "
                                     "and the call order is modem only";
        break;
    case CallOrder::InternetFirst:
    default:
        if (ways.binkp)
            choice.way = Internet(address, *ways.binkp, "");
        else if (dial)
            choice.way = Modem(address, ways.phone, "no binkp in the nodelist");
        break;
    }
    if (!choice.way && choice.reasonNotToCall.empty())
        choice.reasonNotToCall =
            std::string(address) + " can't be called since it's phonenumber is unpublished";
    return choice;
}
} // namespace

NodelistWayChoice ChooseNodelistWay(const Configuration& config, std::string_view address)
{
    ListedWays ways;
    switch (LookUp(config, address, ways)) {
    case NodelistLookup::Listed:
        return Choose(static_cast<CallOrder>(config.optionCallOrder), address, ways);
    case NodelistLookup::NotListed:
        return {NodelistLookup::NotListed, std::nullopt,
                std::string(address) + " is neither a boss nor listed in the nodelist"};
    case NodelistLookup::Unusable: break;
    }
    return {NodelistLookup::Unusable, std::nullopt,
            std::string(address) + " is no boss and the nodelist cannot be read"};
}

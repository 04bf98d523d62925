#include "session/nodelist_phone.h"

#include "nodelist/nodelist_search.h"

NodelistPhone LookUpNodelistPhone(const Configuration& config, std::string_view address)
{
    NodelistSearch search;
    SearchResult opened = OpenNodelistSearch(search, address, config.nodeIndexPath,
                                             config.nodeDataPath, SearchMode::ByAddress);
    if (opened != SearchResult::Found && opened != SearchResult::NoMatch)
        return {};
    NodelistPhone found{NodelistLookup::NotListed, {}};
    NodelistEntry entry;
    if (NodelistSearchNext(search, entry) == SearchResult::Found)
        found = {NodelistLookup::Listed, entry.phone};
    CloseNodelistSearch(search);
    return found;
}

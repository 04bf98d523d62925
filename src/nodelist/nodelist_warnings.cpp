#include "nodelist/nodelist_warnings.h"

std::string_view FirstResultWarning(SearchResult result)
{
    switch (result) {
    case SearchResult::Found: return {};
    case SearchResult::IndexUnreadable:
    case SearchResult::DataUnreadable:
    case SearchResult::IndexDamaged:
    case SearchResult::DataDamaged: return "Unable to access the nodelists";
    case SearchResult::NoMatch: return "Unable to find user";
    case SearchResult::InvalidMode: return "Internal nodelist error";
    }
    return "Internal nodelist error";
}

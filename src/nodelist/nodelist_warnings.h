#pragma once

#include <string_view>

#include "nodelist/nodelist_search.h"

// The warning the nodelist dialogs show for the first result of a search; empty for a record.
[[nodiscard]] std::string_view FirstResultWarning(SearchResult result);

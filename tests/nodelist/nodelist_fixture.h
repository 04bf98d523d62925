#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "nodelist/nodelist_files.h"
#include "nodelist/nodelist_search.h"

// A file of tests/nodelist/data.
std::string FixturePath(const std::string& name);

// Compiles the inputs into directory and gives the paths of the three files; the test fails on a
// compiler error or warning.
NodelistPaths CompileFixture(const std::string& directory, const std::vector<std::string>& inputs);

// A raw nodelist of nets x nodes systems, large enough for trees of several levels. Node n of net
// k has sysop "First<n>_Common" for every third node (so one name fills many leaves), else
// "First<n>_Last<k>", and phone "1-555-<k>-<n>".
std::string SyntheticNodelist(int nets, int nodes);

// Every record one search delivers, and the result that ended it.
struct LookUpResult {
    std::vector<NodelistEntry> entries;
    SearchResult end = SearchResult::NoMatch;
};

// Fetches until the search gives anything but Found, at most limit times.
LookUpResult LookUp(const NodelistPaths& paths, const std::string& key, SearchMode mode,
                    std::size_t limit = 100000);

std::string AddressOf(const NodelistEntry& entry);

void PrintTo(const NodelistEntry& entry, std::ostream* out);
void PrintTo(SearchResult result, std::ostream* out);

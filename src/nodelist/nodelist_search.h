#pragma once

#include <compare>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "nodelist/nodelist_entry.h"
#include "nodelist/v7_index.h"
#include "platform/unique_fd.h"

enum class SearchMode : int {
    BySysopName = 0,
    ByAddress = 1,
};

enum class SearchResult : int {
    Found = 0,
    IndexUnreadable = 1, // the index file cannot be opened or read
    DataUnreadable = 2,  // the data file cannot be opened
    IndexDamaged = 3,    // the index file is not a usable tree
    DataDamaged = 4,     // a record in the data file is cut short or inconsistent
    NoMatch = 5,         // no (further) match
    InvalidMode = 6,
};

// One search through the nodelist. Open, fetch with NodelistSearchNext until it gives anything but
// Found, close. A handle whose open failed is still safe to use: fetching gives the open's failure.
class NodelistSearch {
public:
    NodelistSearch() = default;
    NodelistSearch(const NodelistSearch&) = delete;
    NodelistSearch& operator=(const NodelistSearch&) = delete;

    // Index blocks read since the open, the control block included.
    std::size_t BlockReads() const { return blockReads_; }

private:
    friend SearchResult OpenNodelistSearch(NodelistSearch&, std::string_view, const std::string&,
                                           const std::string&, SearchMode);
    friend SearchResult NodelistSearchNext(NodelistSearch&, NodelistEntry&);
    friend void CloseNodelistSearch(NodelistSearch&);

    [[nodiscard]] SearchResult OpenFiles(const std::string& indexPath, const std::string& dataPath);
    [[nodiscard]] SearchResult ReadNode(std::int32_t number, V7NodeBlock& block);
    [[nodiscard]] SearchResult DescendToLeaf();
    [[nodiscard]] SearchResult CompareWithWanted(std::span<const std::uint8_t> key,
                                                 std::weak_ordering& order) const;
    [[nodiscard]] SearchResult ReadRecord(std::int32_t offset, NodelistEntry& entry);
    [[nodiscard]] SearchResult NextMatch(NodelistEntry& entry);

    SearchResult state_ = SearchResult::IndexUnreadable;
    SearchMode mode_ = SearchMode::ByAddress;
    UniqueFd index_;
    UniqueFd data_;
    std::int32_t blockCount_ = 0;
    std::int32_t root_ = 0;
    NetAddress wantedAddress_;
    std::string wantedName_;
    V7NodeBlock block_; // where the walk is: a leaf once the open has succeeded
    std::size_t position_ = 0;
    std::int32_t leavesWalked_ = 0;
    std::size_t blockReads_ = 0;
};

// Mode ByAddress: key "zone:net/node.point" (".point" may be left out); at most one record.
// Mode BySysopName: every system whose sysop key "Last, First Middle" begins with the typed name,
// ignoring case. A typed "First Last" is looked up as "Last, First"; a typed name holding a comma
// is taken as it stands. So "exam" finds "Jane Example", and "Jane Example" finds only Jane.
// A key that cannot be an address opens fine and finds nothing.
// Gives Found (0) on success, else what NodelistSearchNext will give.
[[nodiscard]] SearchResult OpenNodelistSearch(NodelistSearch& search, std::string_view key,
                                              const std::string& indexPath,
                                              const std::string& dataPath, SearchMode mode);

// Found with the next match in entry, else NoMatch or the failure; entry is then left alone.
[[nodiscard]] SearchResult NodelistSearchNext(NodelistSearch& search, NodelistEntry& entry);

void CloseNodelistSearch(NodelistSearch& search);

// The sysop key a typed name is looked up by: "Jane Example" -> "Example, Jane".
std::string SysopSearchKey(std::string_view typed);

// "2:280/1.5" or "2:280/1"; false for anything else.
[[nodiscard]] bool ParseSearchAddress(std::string_view text, NetAddress& address);

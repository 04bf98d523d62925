#include "nodelist/nodelist_search.h"

#include <charconv>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "nodelist/v7_record.h"

// No real tree is this deep (62 keys a leaf); a deeper walk means the child links loop.
static constexpr int kMaxTreeDepth = 32;

static bool ReadAt(int fd, std::int64_t offset, std::span<std::uint8_t> buffer)
{
    std::size_t done = 0;
    while (done < buffer.size()) {
        const ssize_t got = ::pread(fd, buffer.data() + done, buffer.size() - done,
                                    static_cast<off_t>(offset + static_cast<std::int64_t>(done)));
        if (got <= 0)
            return false;
        done += static_cast<std::size_t>(got);
    }
    return true;
}

static std::string_view Trimmed(std::string_view text)
{
    const std::size_t begin = text.find_first_not_of(" \t");
    if (begin == std::string_view::npos)
        return {};
    return text.substr(begin, text.find_last_not_of(" \t") - begin + 1);
}

std::string SysopSearchKey(std::string_view typed)
{
    const std::string_view name = Trimmed(typed);
    const std::size_t split = name.rfind(' ');
    if (name.find(',') != std::string_view::npos || split == std::string_view::npos)
        return std::string(name);
    return std::string(name.substr(split + 1)) + ", " + std::string(Trimmed(name.substr(0, split)));
}

static bool ParseNumber(std::string_view& text, char terminator, std::uint16_t& number)
{
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, number);
    if (error != std::errc() || stop == text.data())
        return false;
    text.remove_prefix(static_cast<std::size_t>(stop - text.data()));
    if (terminator == '\0')
        return text.empty();
    if (text.empty() || text.front() != terminator)
        return false;
    text.remove_prefix(1);
    return true;
}

bool ParseSearchAddress(std::string_view text, NetAddress& address)
{
    NetAddress parsed;
    std::string_view rest = Trimmed(text);
    if (!ParseNumber(rest, ':', parsed.zone) || !ParseNumber(rest, '/', parsed.net))
        return false;
    if (rest.find('.') == std::string_view::npos) {
        if (!ParseNumber(rest, '\0', parsed.node))
            return false;
    } else if (!ParseNumber(rest, '.', parsed.node) || !ParseNumber(rest, '\0', parsed.point)) {
        return false;
    }
    address = parsed;
    return true;
}

SearchResult NodelistSearch::OpenFiles(const std::string& indexPath, const std::string& dataPath)
{
    index_ = UniqueFd(::open(indexPath.c_str(), O_RDONLY | O_CLOEXEC));
    if (!index_.IsValid())
        return SearchResult::IndexUnreadable;
    data_ = UniqueFd(::open(dataPath.c_str(), O_RDONLY | O_CLOEXEC));
    if (!data_.IsValid())
        return SearchResult::DataUnreadable;
    struct stat status {};
    if (::fstat(index_.Get(), &status) != 0)
        return SearchResult::IndexUnreadable;
    const std::int64_t blocks = status.st_size / static_cast<std::int64_t>(kV7BlockSize);
    if (blocks < 2)
        return SearchResult::IndexDamaged;
    blockCount_ = static_cast<std::int32_t>(std::min<std::int64_t>(blocks, INT32_MAX));

    V7Block bytes;
    if (!ReadAt(index_.Get(), 0, bytes))
        return SearchResult::IndexUnreadable;
    ++blockReads_;
    const V7ControlBlock control = DecodeV7ControlBlock(bytes);
    if (control.blockSize != kV7BlockSize)
        return SearchResult::IndexDamaged;
    root_ = control.root;
    return SearchResult::Found;
}

SearchResult NodelistSearch::ReadNode(std::int32_t number, V7NodeBlock& block)
{
    if (number < 1 || number >= blockCount_)
        return SearchResult::IndexDamaged;
    V7Block bytes;
    if (!ReadAt(index_.Get(), std::int64_t{number} * kV7BlockSize, bytes))
        return SearchResult::IndexUnreadable;
    ++blockReads_;
    return DecodeV7NodeBlock(bytes, block) ? SearchResult::Found : SearchResult::IndexDamaged;
}

SearchResult NodelistSearch::CompareWithWanted(std::span<const std::uint8_t> key,
                                               std::weak_ordering& order) const
{
    if (mode_ == SearchMode::BySysopName) {
        order = CompareFolded(key, wantedName_);
        return SearchResult::Found;
    }
    NetAddress address;
    if (!DecodeAddressKey(key, address))
        return SearchResult::IndexDamaged;
    order = address <=> wantedAddress_;
    return SearchResult::Found;
}

// Leaves the walk at the first leaf entry not below the wanted key. An address is unique, so its
// walk also descends on an equal separator and never needs the next leaf; names may repeat and may
// only begin with the wanted text, so their walk keeps left of equal separators.
SearchResult NodelistSearch::DescendToLeaf()
{
    std::int32_t number = root_;
    for (int depth = 0; depth < kMaxTreeDepth; ++depth) {
        if (const SearchResult read = ReadNode(number, block_); read != SearchResult::Found)
            return read;
        std::size_t below = 0;    // entries with keys below the wanted one
        std::size_t notAbove = 0; // entries with keys below or equal
        for (; notAbove < block_.entries.size(); ++notAbove) {
            std::weak_ordering order = std::weak_ordering::equivalent;
            if (const SearchResult compared = CompareWithWanted(block_.Key(notAbove), order);
                compared != SearchResult::Found)
                return compared;
            if (order > 0)
                break;
            below += order < 0 ? 1 : 0;
        }
        if (block_.IsLeaf()) {
            position_ = below;
            return SearchResult::Found;
        }
        const std::size_t taken = mode_ == SearchMode::ByAddress ? notAbove : below;
        // An empty index block still leads on through its first child.
        number = taken == 0 ? block_.first : block_.entries[taken - 1].child;
    }
    return SearchResult::IndexDamaged;
}

SearchResult NodelistSearch::ReadRecord(std::int32_t offset, NodelistEntry& entry)
{
    if (offset < 0)
        return SearchResult::DataDamaged;
    std::array<std::uint8_t, kV7RecordHeaderSize + kV7MaxRecordTail> bytes{};
    const std::span<std::uint8_t, kV7RecordHeaderSize> header =
        std::span(bytes).first<kV7RecordHeaderSize>();
    if (!ReadAt(data_.Get(), offset, header))
        return SearchResult::DataDamaged;
    const std::size_t size = DecodeV7RecordHeader(header).RecordSize();
    const std::span<std::uint8_t> record = std::span(bytes).first(size);
    if (!ReadAt(data_.Get(), offset, record))
        return SearchResult::DataDamaged;
    V7Record decoded;
    if (!DecodeV7Record(record, decoded))
        return SearchResult::DataDamaged;
    entry = NodelistEntryFromRecord(decoded);
    return SearchResult::Found;
}

SearchResult NodelistSearch::NextMatch(NodelistEntry& entry)
{
    while (position_ >= block_.entries.size()) {
        if (mode_ == SearchMode::ByAddress || block_.forwardLink == 0)
            return SearchResult::NoMatch;
        // Each step reads a further block; more steps than blocks means the links loop.
        if (++leavesWalked_ >= blockCount_)
            return SearchResult::IndexDamaged;
        if (const SearchResult read = ReadNode(block_.forwardLink, block_);
            read != SearchResult::Found)
            return read;
        if (!block_.IsLeaf())
            return SearchResult::IndexDamaged;
        position_ = 0;
    }
    const std::span<const std::uint8_t> key = block_.Key(position_);
    std::weak_ordering order = std::weak_ordering::equivalent;
    if (const SearchResult compared = CompareWithWanted(key, order);
        compared != SearchResult::Found)
        return compared;
    const bool matches =
        mode_ == SearchMode::ByAddress ? order == 0 : StartsWithFolded(key, wantedName_);
    if (!matches)
        return SearchResult::NoMatch;
    const std::int32_t offset = block_.entries[position_].dataOffset;
    ++position_;
    return ReadRecord(offset, entry);
}

SearchResult OpenNodelistSearch(NodelistSearch& search, std::string_view key,
                                const std::string& indexPath, const std::string& dataPath,
                                SearchMode mode)
{
    CloseNodelistSearch(search);
    if (mode != SearchMode::ByAddress && mode != SearchMode::BySysopName) {
        search.state_ = SearchResult::InvalidMode;
        return search.state_;
    }
    search.mode_ = mode;
    search.state_ = search.OpenFiles(indexPath, dataPath);
    if (search.state_ != SearchResult::Found)
        return search.state_;
    if (mode == SearchMode::ByAddress) {
        if (!ParseSearchAddress(key, search.wantedAddress_)) {
            search.state_ = SearchResult::NoMatch;
            return SearchResult::Found;
        }
    } else {
        search.wantedName_ = SysopSearchKey(key);
    }
    search.state_ = search.DescendToLeaf();
    return search.state_;
}

SearchResult NodelistSearchNext(NodelistSearch& search, NodelistEntry& entry)
{
    if (search.state_ != SearchResult::Found)
        return search.state_;
    // A failure or the end stays: later calls give the same answer without reading again.
    NodelistEntry found;
    const SearchResult result = search.NextMatch(found);
    if (result != SearchResult::Found) {
        search.state_ = result;
        return result;
    }
    entry = std::move(found);
    return result;
}

void CloseNodelistSearch(NodelistSearch& search)
{
    search.index_.Reset();
    search.data_.Reset();
    search.state_ = SearchResult::IndexUnreadable;
    search.blockCount_ = 0;
    search.root_ = 0;
    search.wantedAddress_ = {};
    search.wantedName_.clear();
    search.block_ = {};
    search.position_ = 0;
    search.leavesWalked_ = 0;
    search.blockReads_ = 0;
}

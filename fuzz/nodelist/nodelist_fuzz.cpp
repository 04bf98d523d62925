// Searches a nodelist whose three files come from the fuzz input:
//   byte 0     bit 0: 1 search by address, 0 by sysop name
//   byte 1     length k of the search key, then k bytes of key
//   4 bytes    length n of the address/sysop index (little-endian), then n bytes of index
//   the rest   the data file
// make-seeds.sh turns compiled lists into inputs of this form.

#include <cstdint>
#include <cstdlib>
#include <fcntl.h>
#include <span>
#include <string>
#include <unistd.h>

#include "nodelist/nodelist_search.h"

static void WriteFile(const std::string& path, std::span<const std::uint8_t> bytes)
{
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0)
        std::abort();
    if (!bytes.empty() &&
        ::write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size()))
        std::abort();
    ::close(fd);
}

static const std::string& Directory()
{
    static const std::string directory = [] {
        char pattern[] = "/tmp/tw-nodelist-fuzz-XXXXXX";
        if (::mkdtemp(pattern) == nullptr)
            std::abort();
        return std::string(pattern);
    }();
    return directory;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::span<const std::uint8_t> input(data, size);
    if (input.size() < 2)
        return 0;
    const SearchMode mode = (input[0] & 1) ? SearchMode::ByAddress : SearchMode::BySysopName;
    const std::size_t keyLength = input[1];
    input = input.subspan(2);
    if (input.size() < keyLength + 4)
        return 0;
    const std::string key(input.begin(), input.begin() + static_cast<std::ptrdiff_t>(keyLength));
    input = input.subspan(keyLength);
    const std::size_t indexLength =
        input[0] | input[1] << 8 | input[2] << 16 | static_cast<std::size_t>(input[3]) << 24;
    input = input.subspan(4);
    if (input.size() < indexLength)
        return 0;

    const std::string indexPath = Directory() + "/index";
    const std::string dataPath = Directory() + "/data";
    WriteFile(indexPath, input.first(indexLength));
    WriteFile(dataPath, input.subspan(indexLength));

    NodelistSearch search;
    (void)OpenNodelistSearch(search, key, indexPath, dataPath, mode);
    NodelistEntry entry;
    while (NodelistSearchNext(search, entry) == SearchResult::Found) {
    }
    CloseNodelistSearch(search);
    return 0;
}

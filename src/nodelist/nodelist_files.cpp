#include "nodelist/nodelist_files.h"

#include <dirent.h>
#include <memory>
#include <strings.h>

namespace {
struct DirectoryCloser {
    void operator()(DIR* listing) const { ::closedir(listing); }
};
} // namespace

static std::string WithSlash(const std::string& directory)
{
    if (directory.empty())
        return "./";
    return directory.back() == '/' ? directory : directory + "/";
}

NodelistPaths FindNodelistFiles(const std::string& dirNodelist)
{
    const std::string directory = WithSlash(dirNodelist);
    NodelistPaths paths{directory + kSysopIndexName, directory + kNodeIndexName,
                        directory + kNodeDataName};
    const std::unique_ptr<DIR, DirectoryCloser> listing(::opendir(directory.c_str()));
    if (!listing)
        return paths;
    for (const dirent* item = ::readdir(listing.get()); item; item = ::readdir(listing.get())) {
        const char* name = item->d_name;
        if (::strcasecmp(name, kSysopIndexName) == 0)
            paths.sysopIndexPath = directory + name;
        else if (::strcasecmp(name, kNodeIndexName) == 0)
            paths.nodeIndexPath = directory + name;
        else if (::strcasecmp(name, kNodeDataName) == 0)
            paths.nodeDataPath = directory + name;
    }
    return paths;
}

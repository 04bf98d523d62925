#include "nodelist/nodelist_files.h"

#include "platform/directory_search.h"

static std::string WithSlash(const std::string& directory)
{
    if (directory.empty())
        return "./";
    return directory.back() == '/' ? directory : directory + "/";
}

// The file of this name in directory whatever the case of its letters; its usual name when none.
static std::string FindIgnoringCase(const std::string& directory, const char* name)
{
    std::vector<std::string> found = FindPlainFiles(directory, name);
    return directory + (found.empty() ? std::string(name) : found.front());
}

NodelistPaths FindNodelistFiles(const std::string& dirNodelist)
{
    const std::string directory = WithSlash(dirNodelist);
    return {FindIgnoringCase(directory, kSysopIndexName),
            FindIgnoringCase(directory, kNodeIndexName),
            FindIgnoringCase(directory, kNodeDataName)};
}

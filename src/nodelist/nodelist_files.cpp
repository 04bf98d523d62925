#include "nodelist/nodelist_files.h"

#include <fstream>
#include <sstream>

#include "nodelist/flags_file.h"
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
            FindIgnoringCase(directory, kNodeIndexName), FindIgnoringCase(directory, kNodeDataName),
            FindIgnoringCase(directory, kNodeFlagsName)};
}

bool ReadFileContent(const std::string& path, std::string& content)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    std::ostringstream read;
    read << in.rdbuf();
    if (in.bad())
        return false;
    content = std::move(read).str();
    return true;
}

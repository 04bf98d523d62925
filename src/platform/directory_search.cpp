#include "platform/directory_search.h"

#include <algorithm>
#include <cctype>
#include <dirent.h>
#include <sys/stat.h>

static bool SameLetter(char a, char b)
{
    return std::tolower(static_cast<unsigned char>(a)) ==
           std::tolower(static_cast<unsigned char>(b));
}

bool MatchesPattern(std::string_view name, std::string_view pattern)
{
    // Iterative wildcard match with one backtrack point for the last "*".
    std::size_t n = 0, p = 0, starP = std::string_view::npos, starN = 0;
    while (n < name.size()) {
        if (p < pattern.size() && pattern[p] == '*') {
            starP = p++;
            starN = n;
            continue;
        }
        if (p < pattern.size() && (pattern[p] == '?' || SameLetter(pattern[p], name[n]))) {
            ++p;
            ++n;
            continue;
        }
        if (starP == std::string_view::npos)
            return false;
        p = starP + 1;
        n = ++starN;
    }
    while (p < pattern.size() && pattern[p] == '*')
        ++p;
    // The old "*.*" also matched names without a dot.
    if (pattern.substr(p) == ".*")
        return true;
    return p == pattern.size();
}

std::vector<std::string> FindPlainFiles(const std::string& directory, std::string_view pattern)
{
    std::vector<std::string> names;
    std::string base = directory.empty() ? "." : directory;
    DIR* dir = ::opendir(base.c_str());
    if (dir == nullptr)
        return names;
    while (const dirent* entry = ::readdir(dir)) {
        std::string_view name = entry->d_name;
        if (name.empty() || name.front() == '.' || !MatchesPattern(name, pattern))
            continue;
        struct stat status;
        std::string path = base + "/" + std::string(name);
        if (::stat(path.c_str(), &status) != 0 || !S_ISREG(status.st_mode))
            continue;
        names.emplace_back(name);
    }
    ::closedir(dir);
    std::sort(names.begin(), names.end());
    return names;
}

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

// The entry's type when the file system gives it; stat (which follows links) only when it does
// not or for a link, so a large directory costs no system call per file.
static bool IsPlainFile(const std::string& base, const dirent& entry)
{
    if (entry.d_type == DT_REG)
        return true;
    if (entry.d_type != DT_UNKNOWN && entry.d_type != DT_LNK)
        return false;
    struct stat status;
    std::string path = base + "/" + entry.d_name;
    return ::stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode);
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
        if (!IsPlainFile(base, *entry))
            continue;
        names.emplace_back(name);
    }
    ::closedir(dir);
    std::sort(names.begin(), names.end());
    return names;
}

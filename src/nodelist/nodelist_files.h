#pragma once

#include <string>

inline constexpr const char* kNodeDataName = "Nodex.Dat";
inline constexpr const char* kNodeIndexName = "Nodex.Ndx";
inline constexpr const char* kSysopIndexName = "Sysop.Ndx";

struct NodelistPaths {
    std::string sysopIndexPath;
    std::string nodeIndexPath;
    std::string nodeDataPath;
    std::string nodeFlagsPath; // the side file of flags fields (flags_file.h)
};

// The four files in dirNodelist, whatever the case of their names ("NODEX.DAT" is found as well as
// "Nodex.Dat"). A file that is not there gets its usual name, so opening it fails plainly.
NodelistPaths FindNodelistFiles(const std::string& dirNodelist);

// The whole content of a file; false when it cannot be read.
[[nodiscard]] bool ReadFileContent(const std::string& path, std::string& content);

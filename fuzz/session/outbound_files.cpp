#include "outbound_files.h"

#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

#include "session/transfer_message.h"

namespace {

struct OutboundFile {
    const char* name;
    std::size_t size;
};

constexpr OutboundFile kFiles[kOutboundFiles] = {
    {"mail.pkt", 60}, {"empty.txt", 0}, {"files.zip", 40000}};

} // namespace

void MakeOutboundFiles(const std::string& directory)
{
    std::filesystem::create_directories(directory + "/out");
    for (const OutboundFile& file : kFiles) {
        const std::string path = directory + "/out/" + file.name;
        std::ofstream(path, std::ios::binary) << std::string(file.size, 'x');
        const timespec times[2] = {{kOutboundTime, 0}, {kOutboundTime, 0}};
        if (::utimensat(AT_FDCWD, path.c_str(), times, 0) != 0)
            std::abort();
    }
}

void FillSendList(RecordList<SendListEntry>& list, const std::string& directory, int count)
{
    for (int i = 0; i < count && i < kOutboundFiles; ++i)
        list.Add({directory + "/out/" + kFiles[i].name, 0, 0});
}

std::string StartExchangeRun(const char* pattern, RecordingWindowPort& windows)
{
    static std::string directory = [pattern, &windows] {
        std::string made = pattern;
        if (::mkdtemp(made.data()) == nullptr || ::chdir(made.c_str()) != 0)
            std::abort();
        SetWindowPort(&windows);
        SetTransferEcho(TransferEcho::LogOnly);
        MakeOutboundFiles(made);
        return made;
    }();
    const std::string incoming = directory + "/in/";
    windows.Clear();
    ::unlink("tw.log");
    std::error_code ignored;
    std::filesystem::remove_all(incoming, ignored);
    std::filesystem::create_directories(incoming, ignored);
    return directory;
}

// Feeds arbitrary bytes as TW.INI to the settings load and the profile's save and reload.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

#include "core/configuration.h"
#include "platform/profile_file.h"
#include "platform/recording_window_port.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static RecordingWindowPort windows;
    static bool ready = [] {
        char pattern[] = "/tmp/tw-profile-fuzz-XXXXXX";
        if (::mkdtemp(pattern) == nullptr || ::chdir(pattern) != 0)
            std::abort();
        SetWindowPort(&windows);
        return true;
    }();
    (void)ready;
    windows.Clear();

    std::FILE* file = std::fopen(kProfileName, "wb");
    std::fwrite(data, 1, size, file);
    std::fclose(file);
    (void)ConfigurationLoad();

    std::string value(reinterpret_cast<const char*>(data), size < 64 ? size : 64);
    auto profile = ProfileFile::Open(kProfileName);
    if (!profile)
        std::abort();
    profile->WriteString("Fuzz", "key", value);
    if (!profile->Save())
        std::abort();
    auto again = ProfileFile::Open(kProfileName);
    if (!again || again->QueryString("Fuzz", "key") != value)
        std::abort();
    return 0;
}

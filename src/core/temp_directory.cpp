#include "core/temp_directory.h"

#include <unistd.h>

#include "core/configuration.h"
#include "core/fixed_text.h"
#include "core/log.h"
#include "platform/directory_search.h"

void ClearTempDirectory()
{
    std::string directory(SettingsSnapshot().configuration.dirTemp);
    if (directory.empty()) {
        WriteLog("Temp directory is not specified");
        return;
    }
    WriteLog("Clearing temp-directory");
    for (const std::string& name : FindPlainFiles(directory, "*.*"))
        ::unlink((directory + name).c_str());
}

#include "session/call_line.h"

#include <mutex>

#include "core/log.h"

namespace {

// Every call would find the same, so the log says it once (for each lock directory).
void ReportNoLockDirectory(const std::string& directory)
{
    static std::mutex mutex;
    static std::string reported;
    {
        std::scoped_lock hold(mutex);
        if (reported == directory)
            return;
        reported = directory;
    }
    WriteLog("Unable to create a lock file in %s, the port is kept from other programs by "
             "exclusive mode only",
             directory.c_str());
}

} // namespace

LineOpenResult CallLine::Open(const Configuration& config, const std::string& module,
                              const std::string& lockDirectory, std::unique_ptr<CallLine>& line,
                              std::string& failure)
{
    std::unique_ptr<CallLine> opening(new CallLine(lockDirectory));
    if (!opening->library_.Load(module))
        return LineOpenResult::NoProtocol;
    if (!opening->OpenPort(config, lockDirectory, failure))
        return LineOpenResult::PortUnusable;
    line = std::move(opening);
    return LineOpenResult::Opened;
}

bool CallLine::OpenPort(const Configuration& config, const std::string& lockDirectory,
                        std::string& failure)
{
    const std::string& portSetting = config.modemComportString;
    const std::string device = SerialDevicePath(portSetting);
    pid_t holder = 0;
    // A setting that names no device has nothing to lock; opening it fails below.
    const PortLockResult locked =
        device.empty() ? PortLockResult::Locked : portLock_.Take(device, holder);
    const std::string unusable = "Unable to open " + SerialPortName(portSetting);
    if (locked == PortLockResult::InUse) {
        failure = unusable + ", port in use";
        if (holder != 0)
            failure += " by process " + std::to_string(holder);
        failure += " (" + portLock_.Path() + ")";
        return false;
    }
    if (locked == PortLockResult::NoLockDirectory)
        ReportNoLockDirectory(lockDirectory);
    line_ = SerialLine::Open(device, config.modemBaudrate);
    if (!line_)
        failure = unusable;
    return line_.has_value();
}

#pragma once

#include <memory>
#include <optional>
#include <string>

#include "core/configuration.h"
#include "platform/port_lock.h"
#include "platform/serial_line.h"
#include "session/protocol_library.h"

enum class LineOpenResult { Opened, NoProtocol, PortUnusable };

// What a modem call holds while it lasts: the protocol module, the port's lock and the open line.
// Letting it go hangs up: the line is closed, then the lock released, then the module unloaded.
class CallLine {
public:
    // Loads module, then locks and opens the port of modemComportString. On PortUnusable, failure
    // says why (the text for the log and the box). Whatever was taken is given back on failure.
    [[nodiscard]] static LineOpenResult Open(const Configuration& config, const std::string& module,
                                             const std::string& lockDirectory,
                                             std::unique_ptr<CallLine>& line, std::string& failure);

    CallLine(const CallLine&) = delete;
    CallLine& operator=(const CallLine&) = delete;

    [[nodiscard]] SerialLine& Line() { return *line_; }
    [[nodiscard]] const ProtocolLibrary& Protocol() const { return library_; }

private:
    explicit CallLine(const std::string& lockDirectory)
        : portLock_(lockDirectory)
    {
    }
    [[nodiscard]] bool OpenPort(const Configuration& config, const std::string& lockDirectory,
                                std::string& failure);

    // In the order of taking: members go in reverse order, which is the order of hanging up.
    ProtocolLibrary library_;
    PortLock portLock_;
    std::optional<SerialLine> line_;
};

#pragma once

#include <string>

#include "zmodem/zmodem.h"

// The ZModem module, loaded for each call and unloaded when the call hangs up.
class ProtocolLibrary {
public:
    ProtocolLibrary() = default;
    ~ProtocolLibrary() { Unload(); }
    ProtocolLibrary(const ProtocolLibrary&) = delete;
    ProtocolLibrary& operator=(const ProtocolLibrary&) = delete;

    // True when the module was loaded and its entry "p_transfer" found. A name without "/" is
    // looked up as the dynamic loader does.
    [[nodiscard]] bool Load(const std::string& module = zmodem::kModuleFileName);
    void Unload();
    [[nodiscard]] bool IsLoaded() const { return entry_ != nullptr; }
    // Runs one batch; 0 when it succeeded.
    [[nodiscard]] int Transfer(const zmodem::CallRecord& record) const;

private:
    void* module_ = nullptr;
    zmodem::TransferEntry entry_ = nullptr;
};

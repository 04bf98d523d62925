#include "session/protocol_library.h"

#include <dlfcn.h>

bool ProtocolLibrary::Load(const std::string& module)
{
    Unload();
    module_ = ::dlopen(module.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (module_ == nullptr)
        return false;
    entry_ = reinterpret_cast<zmodem::TransferEntry>(::dlsym(module_, zmodem::kEntryName));
    return entry_ != nullptr;
}

void ProtocolLibrary::Unload()
{
    entry_ = nullptr;
    if (module_ != nullptr)
        ::dlclose(module_);
    module_ = nullptr;
}

int ProtocolLibrary::Transfer(const zmodem::CallRecord& record) const
{
    if (entry_ == nullptr)
        return static_cast<int>(zmodem::TransferResult::Failure);
    return entry_(&record);
}

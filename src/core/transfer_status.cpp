#include "core/transfer_status.h"

#include <mutex>

static std::mutex& StatusLock()
{
    static std::mutex lock;
    return lock;
}

static TransferStatus& SharedStatus()
{
    static TransferStatus status;
    return status;
}

TransferStatus& LockTransferStatus()
{
    StatusLock().lock();
    return SharedStatus();
}

void UnlockTransferStatus() { StatusLock().unlock(); }

TransferStatus TransferStatusSnapshot()
{
    std::scoped_lock hold(StatusLock());
    return SharedStatus();
}

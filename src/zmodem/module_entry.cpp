#include "zmodem.h"

extern "C" __attribute__((visibility("default"))) int p_transfer(const zmodem::CallRecord* record)
{
    if (record == nullptr)
        return static_cast<int>(zmodem::TransferResult::Failure);
    return static_cast<int>(zmodem::Transfer(*record));
}

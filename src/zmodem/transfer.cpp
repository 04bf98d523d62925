#include "receiver.h"
#include "sender.h"
#include "zmodem.h"

namespace zmodem {

TransferResult Transfer(const CallRecord& record)
{
    if (record.callbacks == nullptr || record.portFd < 0)
        return TransferResult::Failure;
    if (record.direction == Direction::Send)
        return Sender(record, *record.callbacks).Run();
    if (record.direction == Direction::Receive)
        return Receiver(record, *record.callbacks).Run();
    return TransferResult::Failure;
}

} // namespace zmodem

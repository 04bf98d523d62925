#include "session/binkp/transfer_progress.h"

#include "core/fixed_text.h"
#include "core/transfer_status.h"
#include "platform/window_port.h"

namespace binkp {

namespace {

constexpr std::chrono::milliseconds kProgressEvery(250);

} // namespace

void TransferProgress::Start(Direction direction, const std::string& name, std::int64_t size,
                             std::int64_t time, std::int64_t startOffset)
{
    shown_ = direction;
    last_ = Clock::now();
    UpdateTransferStatus([&](TransferStatus& status) {
        SetField(status.currentFile, name);
        status.currentSize = static_cast<std::uint32_t>(size);
        status.bytesDone = static_cast<std::uint32_t>(startOffset);
        status.startOffset = static_cast<std::uint32_t>(startOffset);
        status.currentFileTime = static_cast<std::int32_t>(time);
    });
    Windows().Send(Window::StatusPage, WMP_STATUS_NEWFILE);
}

void TransferProgress::Show(Direction direction, std::int64_t done, bool force)
{
    const Clock::time_point now = Clock::now();
    if (direction != shown_ || (!force && now - last_ < kProgressEvery))
        return;
    last_ = now;
    UpdateTransferStatus(
        [&](TransferStatus& status) { status.bytesDone = static_cast<std::uint32_t>(done); });
    Windows().Send(Window::StatusPage, WMP_STATUS_PROGRESS);
}

long long Cps(std::int64_t bytes, std::chrono::steady_clock::time_point start)
{
    auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(
                       std::chrono::steady_clock::now() - start)
                       .count();
    return elapsed <= 0 ? bytes : bytes * 1000 / elapsed;
}

} // namespace binkp

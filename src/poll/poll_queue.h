#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "core/poll_flags.h"
#include "core/record_list.h"

enum class PollState : std::int32_t { Calling = 0, Pending = 2 };

// A system to call, told apart from the others by its address text.
struct PollQueueEntry {
    char address[100];
    std::int32_t tries; // calls made so far; never reset
    PollState state;
    std::int32_t due; // 1 while still to be called in the current pass
};

using PollQueueList = RecordList<PollQueueEntry>;

// The queue of systems to call. Every walk and change takes ProcessLock() first.
[[nodiscard]] PollQueueList& PollQueue();

// Adds the address unless the same text is queued already. An entry added while a run is under
// way is due at once, so the current pass calls it.
void AddToPollQueue(std::string_view address);
struct BossInfo;
struct MailQueuePacket;

// For each mail-queue record in order that is not held, the bossAddressString of the first boss
// slot (in slot order, in use or not) that matches it; nothing for a record no slot matches. Takes
// the lock.
[[nodiscard]] std::vector<std::string>
BossesWithMail(const std::function<bool(const BossInfo&, const MailQueuePacket&)>& matches);
// The stored messages written since the last scan join the mail queue, so that a poll or send
// command of the user sees them; while a call sends the outbound files they are left alone.
void ScanBeforePolling();
// Queues every boss that is the destination of a mail-queue record not held, then requests a run.
void QueueBossesWithMail();
// Queues the destination of every mail-queue record not held, then requests a run.
void QueueAllMail();
// Queues every boss slot in use, in slot order, then requests a run.
void QueueAllBosses();
void ContinuePolling();
// Removes every entry that is not being called now.
void ClearPollQueue();
void StopPolling();
void AbortPolling();

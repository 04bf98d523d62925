#pragma once

#include <string>
#include <vector>

#include "netmail/mail_queue.h"
#include "outbound/outbound_scan.h"
#include "poll/poll_queue.h"
#include "shell/queue_pages.h"

// "st", "nd", "rd" or "th" for a count: "th" for 10 to 20, otherwise by the last decimal digit.
[[nodiscard]] const char* OrdinalEnding(int count);

// The line of the poll-queue page for one entry, "2:280/1.0 (calling, 2nd try)".
[[nodiscard]] std::string PollQueueLine(const PollQueueEntry& entry);
// The lines of every entry in queue order. The caller holds the lock of the queue.
[[nodiscard]] std::vector<std::string> PollQueueLines(const PollQueueList& queue);

// The rows of the mail-queue page: per destination its packet row, then one row per queued item.
// The caller holds the lock of the queue.
[[nodiscard]] std::vector<MailQueueRow> MailQueueRows(const MailQueueList& queue);
// The rows of the tosser's outbound: per destination a row for each packet and file request, and
// one for each file a flow file names, with its flavour ("packet (crash)"); the address heads the
// destination's first row.
[[nodiscard]] std::vector<MailQueueRow> OutboundRows(const std::vector<OutboundItem>& items);

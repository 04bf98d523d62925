#pragma once

#include "core/configuration.h"
#include "netmail/mail_queue.h"

// Routes every outgoing stored message of dirNetmail into queue, which the caller keeps private
// until it is complete. Shows its warnings and writes its log lines as it goes; holds no lock.
void BuildMailQueue(const Settings& settings, MailQueueList& queue);

// Rebuilds the mail queue from dirNetmail, swaps it in whole and rewrites the outbound files.
// Scans run one at a time: a scan started while an earlier one runs waits for it and then scans
// afresh. False, after its log line, when no netmail directory is set.
bool PackNetmail();
// The pack thread's body: PackNetmail, then WMP_PACK_FINISHED to the main window.
void MainPackNetmail();

// Starts MainPackNetmail on a thread of its own; the current queue stays visible until the new one
// replaces it. False (after "The thread could not be created (openPackNetmailThread)") when the
// thread could not be started.
bool openPackNetmailThread();

// Waits for every scan thread started so far to end. A scan is not cut short: it ends by itself.
void JoinPackNetmailThreads();

// True from openPackNetmailThread until that scan has finished. Scans start only on the main
// thread, so for a caller there none can begin between this answer and what it does next.
[[nodiscard]] bool IsPackNetmailRunning();

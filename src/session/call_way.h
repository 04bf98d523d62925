#pragma once

#include <string_view>

#include "core/record_list.h"
#include "core/send_list.h"
#include "session/call_result.h"
#include "session/remote_description.h"

// One way of making a call: over the serial line (modem, EMSI, ZModem) or over the internet
// (socket, binkp). The call driver owns the call and does everything the ways share: choosing the
// number, logging the remote system, collecting the files to send. Each way turns the outcomes of
// its protocol into CallResults; each step logs and shows why it failed. A way that goes away
// hangs up. Poll thread.
class CallWay {
public:
    virtual ~CallWay() = default;
    // Readies what the call needs before its number is chosen. Success, SetupFailed or
    // LineNotReady.
    [[nodiscard]] virtual CallResult Prepare() { return CallResult::Success; }
    // Success, NoConnection or UserAbort.
    [[nodiscard]] virtual CallResult Connect(std::string_view number) = 0;
    // Greets the remote and learns who it is. Success, HandshakeFailed, PasswordRefused,
    // WrongSystem or UserAbort.
    [[nodiscard]] virtual CallResult Handshake(RemoteDescription& remote) = 0;
    // Sends the entries of sendList not yet offered and takes the remote's files into
    // dirIncoming. Success, SendFailed, ReceiveFailed, TransferNotStarted or UserAbort.
    [[nodiscard]] virtual CallResult ExchangeFiles(RecordList<SendListEntry>& sendList) = 0;
    // Ends the call, then shows what made it fail where that waits for the user.
    virtual void HangUp() = 0;
};

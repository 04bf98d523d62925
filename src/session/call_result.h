#pragma once

#include <string>
#include <vector>

// The outcome of one call. The numbers are fixed: the poll thread acts on them.
enum class CallResult : int {
    Success = 0,            // both directions done
    SendFailed = 1,         // sending our files failed
    ReceiveFailed = 2,      // receiving the remote's files failed after ours went
    TransferNotStarted = 3, // the remote did not start the file transfer in time
    LineNotReady = 4,       // our line could not be made ready (the modem did not initialise)
    NoConnection = 5,       // no number, no usable nodelist, or the remote could not be reached
    SetupFailed = 6,        // the call could not be set up (protocol module, port, directories)
    HandshakeFailed = 7,    // the remote and we did not agree on a session
    UserAbort = 8,          // stopped by the user after the connection was made
    PasswordRefused = 9,    // the remote refused our session password: another try cannot help
    WrongSystem = 10,       // another system than the one called answered
};

// How a call ended and whom it reached.
struct CallEnd {
    CallResult result = CallResult::SetupFailed;
    // The addresses the remote presented, as the queues write them ("2:280/1.0"); empty when the
    // call ended before the remote was greeted.
    std::vector<std::string> remoteAddresses;
};

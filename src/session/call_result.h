#pragma once

// The outcome of one call. The numbers are fixed: the poll thread and the log know them.
enum class CallResult : int {
    Success = 0,         // both transfers done
    SendFailed = 1,      // the send batch failed
    ReceiveFailed = 2,   // the receive batch failed after the send batch succeeded
    ZModemTimeout = 3,   // the remote did not start ZModem in time
    ModemInitFailed = 4, // the modem could not be initialised
    NoConnection = 5,    // no number, no usable nodelist, or the dial failed
    SetupFailed = 6,     // the protocol module or the port cannot be used
    HandshakeFailed = 7, // the EMSI handshake failed
    UserAbort = 8,       // stopped by the user after the connection was made
};

#pragma once

#include <string>

#include "core/configuration.h"
#include "core/fixed_text.h"

// The modem settings that match what the fake modem answers, for a call on port.
inline void UseFakeModem(Configuration& c, const std::string& port)
{
    c.modemComportString = port;
    SetField(c.modemInitStrings, "ATZ");
    SetField(c.modemDialPrefix, "ATDT");
    SetField(c.modemOk, "OK");
    SetField(c.modemConnect, "CONNECT");
    SetField(c.modemBusy, "BUSY");
    SetField(c.modemNoCarrier, "NO CARRIER");
    SetField(c.modemNoDialtone, "NO DIAL");
    c.modemBaudrate = 38400;
}

#pragma once

#include <string>

#include "address/net_address.h"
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

// A boss slot with its addresses, the manager passwords AREAPW and FILEPW, and what is given.
inline void SetBoss(BossInfo& boss, const std::string& name, const NetAddress& bossAddress,
                    const NetAddress& pointAddress, const std::string& routeTo = "",
                    const std::string& packetPassword = "")
{
    boss = BossInfo{};
    SetField(boss.bossName, name);
    boss.bossAddress = bossAddress;
    boss.pointAddress = pointAddress;
    SetField(boss.bossAddressString, FormatNetAddress(bossAddress));
    SetField(boss.pointAddressString, FormatNetAddress(pointAddress));
    SetField(boss.routeTo, routeTo);
    SetField(boss.passwordPacket, packetPassword);
    SetField(boss.passwordAreamgr, "AREAPW");
    SetField(boss.passwordFilemgr, "FILEPW");
}

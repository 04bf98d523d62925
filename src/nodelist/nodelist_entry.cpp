#include "nodelist/nodelist_entry.h"

#include "nodelist/v7_text.h"

NodelistEntry NodelistEntryFromRecord(const V7Record& record)
{
    NodelistEntry entry;
    entry.zone = record.zone;
    entry.net = record.net;
    entry.node = record.node;
    entry.point = (record.nodeFlags & kV7FlagPoint) ? record.hubNode : 0;
    entry.sysop = CapitalizeWords(record.sysopName);
    entry.system = CapitalizeWords(record.systemName);
    entry.phone = record.phone;
    entry.location = CapitalizeWords(record.location);
    entry.baud = record.baudRate * 300;
    entry.zoneCoordinator = record.nodeFlags & kV7FlagZone;
    entry.regionCoordinator = record.nodeFlags & kV7FlagRegion;
    entry.host = record.nodeFlags & kV7FlagHost;
    entry.hub = record.nodeFlags & kV7FlagHub;
    entry.continuousMail = record.nodeFlags & kV7FlagContinuousMail;
    return entry;
}

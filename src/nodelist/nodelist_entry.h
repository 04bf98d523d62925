#pragma once

#include <cstdint>
#include <string>

#include "nodelist/v7_record.h"

// A nodelist system as the program reads it.
struct NodelistEntry {
    std::uint16_t zone = 0;
    std::uint16_t net = 0;
    std::uint16_t node = 0;
    std::uint16_t point = 0;
    std::string sysop;
    std::string system;
    std::string phone; // empty when the list publishes none
    std::string location;
    std::int32_t baud = 0;
    bool zoneCoordinator = false;
    bool regionCoordinator = false;
    bool host = false;
    bool hub = false;
    bool continuousMail = false;

    bool operator==(const NodelistEntry&) const = default;
};

// Texts come back capitalised word by word, since the data file keeps only upper case.
NodelistEntry NodelistEntryFromRecord(const V7Record& record);

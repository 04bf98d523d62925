/*
 * Turns the EMSI_DAT packet into text and back. On the way out BuildEmsiDat makes the whole packet
 * from the settings and SendEmsiDat puts it on the line. On the way in GetEmsiDat collects and
 * checks the remote's packet, and ParseEmsiDat then cuts that string into the EmsiData record. The
 * parsing helpers move the view they are given past what they return, so the order of the calls is
 * the order of the fields. Nothing is kept between calls.
 */
#include "session/emsi_packet.h"

#include <array>
#include <cctype>
#include <cstdio>
#include <cstring>

#include "address/net_address.h"
#include "core/fixed_text.h"
#include "core/log.h"
#include "core/program_version.h"
#include "platform/number_text.h"
#include "session/printable_text.h"
#include "zmodem/crc.h"

// The same CRC-16 as ZModem's headers.
std::uint16_t EmsiCrc16(std::string_view text)
{
    return zmodem::UpdateCrc16(
        0, std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

// Pads to four digits, as the length and CRC fields are read as exactly four characters: 41
// becomes "0029". A value above 0xFFFF would come out longer and shift what follows.
static std::string HexText(unsigned value)
{
    char text[16];
    std::snprintf(text, sizeof text, "%04X", value);
    return text;
}

std::string BuildEmsiDat(std::string_view calledAddress, const Settings& settings)
{
    std::string data = "{EMSI}{";
    const std::size_t addressStart = data.size();
    std::string password;
    for (const BossInfo& boss : settings.bossTable) {
        if (!boss.InUse())
            continue;
        // The search goes on after a match because the loop also gathers the addresses, so the
        // last matching boss gives the password. With no match the password field is sent empty.
        if (SameWrittenAddress(FieldText(boss.bossAddressString), calledAddress))
            password = FieldText(boss.passwordSession);
        // True once an address has been added, so spaces stand only between addresses.
        if (data.size() > addressStart)
            data += ' ';
        data += FieldText(boss.pointAddressString);
    }
    const Configuration& config = settings.configuration;
    char rest[512];
    // The leading brace closes the address field opened above. The temporary strings supply
    // terminated text for %s and live until the call returns.
    std::snprintf(rest, sizeof rest,
                  "}{%s}{8N1,PUA}{ZMO}{%d}{Osgrave Tidewell/2}{%d.%d}{Osgrave software}{IDENT}"
                  "{[%s][%s][%s][%s][%s][MO]}",
                  password.c_str(), 0, kProgramVersionMajor, kProgramVersionMinor,
                  std::string(FieldText(config.nodeName)).c_str(),
                  std::string(FieldText(config.nodeLocation)).c_str(),
                  std::string(FieldText(config.nodeUser)).c_str(),
                  std::string(config.nodePhone).c_str(),
                  std::string(FieldText(config.modemBaudrateString)).c_str());
    data += rest;
    // The length counts the data alone, so 300 characters give "012C". The CRC also covers
    // "EMSI_DAT" and the length, but not the two asterisks, which is why they are added last.
    std::string checked = "EMSI_DAT" + HexText(static_cast<unsigned>(data.size())) + data;
    return "**" + checked + HexText(EmsiCrc16(checked)) + "\r";
}

bool SendEmsiDat(SerialLine& line, std::string_view packet) { return line.PutString(packet); }

namespace {

enum class ReadOutcome { Read, CarrierLost, TimedOut };

// Reads count characters, waiting as long as the carrier holds and the deadline is not reached.
ReadOutcome ReadCharacters(SerialLine& line, std::size_t count,
                           std::chrono::steady_clock::time_point deadline, std::string& into)
{
    while (count > 0) {
        // Waiting in short steps lets a lost carrier or a passed deadline be noticed while the
        // line is silent. Both are looked at only when no character came, so characters already
        // received are still taken after the carrier drops.
        if (std::optional<unsigned char> character = line.GetChar(std::chrono::milliseconds(100))) {
            into += static_cast<char>(*character);
            --count;
            continue;
        }
        if (!line.HasCarrier()) {
            WriteLog("GetEmsiDat: Carrier lost");
            return ReadOutcome::CarrierLost;
        }
        if (std::chrono::steady_clock::now() >= deadline)
            return ReadOutcome::TimedOut;
    }
    return ReadOutcome::Read;
}

// Only for outcomes other than Read, which would be reported here as TimedOut.
EmsiDatResult ResultOf(ReadOutcome outcome)
{
    return outcome == ReadOutcome::CarrierLost ? EmsiDatResult::CarrierLost
                                               : EmsiDatResult::TimedOut;
}

// The value of the leading hexadecimal digits; the first other character ends the number.
std::size_t HexValue(std::string_view text)
{
    std::size_t value = 0;
    for (char c : text) {
        const int digit = HexDigitValue(c);
        if (digit < 0)
            break;
        // "012C" goes 0, 1, 18, 300. Text without a leading digit gives 0. Callers pass four
        // characters, so the value stays within 65535.
        value = value * 16 + static_cast<std::size_t>(digit);
    }
    return value;
}

bool SameTextIgnoringCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        // The casts matter: tolower is undefined for a negative char, and line noise can hold
        // bytes above 0x7F.
        if (std::tolower(static_cast<unsigned char>(a[i])) !=
            std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    }
    return true;
}

} // namespace

EmsiDatResult GetEmsiDat(SerialLine& line, bool checkCrc,
                         std::chrono::steady_clock::time_point deadline, std::string& packet)
{
    packet.clear();
    std::string lengthText;
    if (ReadOutcome outcome = ReadCharacters(line, 4, deadline, lengthText);
        outcome != ReadOutcome::Read)
        return ResultOf(outcome);
    // The limit is 2048 - 13 = 2035, so "07F3" is accepted and "07F4" refused, with packet still
    // empty.
    std::size_t length = HexValue(lengthText);
    // The remote chooses the length; never take in more than the buffer was made for.
    if (length > kEmsiMaxDataLength) {
        WriteLog("EMSI: EMSI_DAT of %zu characters is too long, refused", length);
        return EmsiDatResult::Corrupt;
    }
    // The length goes back in as it was received, since the CRC covers those very characters,
    // lower-case digits included.
    packet = "EMSI_DAT" + lengthText;
    if (ReadOutcome outcome = ReadCharacters(line, length, deadline, packet);
        outcome != ReadOutcome::Read)
        return ResultOf(outcome);
    // Read even when the CRC is not checked, so that its characters don't stay on the line as
    // later input.
    std::string receivedCrc;
    if (ReadOutcome outcome = ReadCharacters(line, 4, deadline, receivedCrc);
        outcome != ReadOutcome::Read)
        return ResultOf(outcome);
    if (!checkCrc)
        return EmsiDatResult::Received;
    std::string expected = HexText(EmsiCrc16(packet));
    if (SameTextIgnoringCase(receivedCrc, expected))
        return EmsiDatResult::Received;
    WriteLog("EMSI: CRC-error: Received %s, expected %s", Printable(receivedCrc).c_str(),
             expected.c_str());
    WriteLog("Emsi: The recieved EMSI_DAT is corrupt!!!!");
    return EmsiDatResult::Corrupt;
}

namespace {

// The next "{...}" field; the rest of the packet is left in packet.
std::string_view NextBraceField(std::string_view& packet)
{
    // Text before the brace is skipped. Without a brace the field is empty and packet stays as it
    // is, so missing fields simply read as empty.
    std::size_t open = packet.find('{');
    if (open == std::string_view::npos)
        return {};
    std::string_view rest = packet.substr(open + 1);
    std::size_t close = rest.find('}');
    if (close == std::string_view::npos) {
        // An unclosed field takes all that is left, and the emptied packet ends the caller's loop.
        packet = {};
        return rest;
    }
    packet = rest.substr(close + 1);
    return rest.substr(0, close);
}

// The next "[...]" field within a field's text; "[[" counts as one opening bracket.
std::string_view NextBracketField(std::string_view& text)
{
    std::size_t open = text.find('[');
    if (open == std::string_view::npos)
        return {};
    // "[[Moon][Base]" gives "Moon", then "Base".
    std::string_view rest = text.substr(open + 1);
    if (!rest.empty() && rest.front() == '[')
        rest.remove_prefix(1);
    std::size_t close = rest.find(']');
    if (close == std::string_view::npos) {
        text = {};
        return rest;
    }
    text = rest.substr(close + 1);
    return rest.substr(0, close);
}

void SplitAddresses(std::string_view list, EmsiData& data)
{
    std::size_t slot = 0;
    for (;;) {
        // Only one space is consumed between addresses; a second one starts the next address.
        std::size_t space = list.empty() ? std::string_view::npos : list.find(' ', 1);
        // The search starts at the second character, so "A  B" gives "A" and " B". Addresses
        // beyond the last slot to fill are dropped.
        SetField(data.akas[slot], list.substr(0, space));
        if (space == std::string_view::npos || slot + 1 == kEmsiAkasFilled)
            return;
        list.remove_prefix(space + 1);
        ++slot;
    }
}

void ReadIdent(std::string_view value, EmsiData& data)
{
    // Listed in the order they stand in the packet. Pointers to whole arrays keep each field's
    // size in the type.
    char(*fields[])[kEmsiFieldSize] = {&data.identSystem, &data.identCity, &data.identSysop,
                                       &data.identPhone,  &data.identBaud, &data.identFlags};
    for (auto* field : fields)
        SetField(*field, NextBracketField(value));
}

} // namespace

EmsiParseResult ParseEmsiDat(std::string_view packet, EmsiData& data)
{
    // Done before the check, so the record is zeroed even when the result is NotEmsi.
    std::memset(&data, 0, sizeof data);
    // Skips "EMSI_DAT" and the length, which stand before the first brace.
    if (NextBraceField(packet).substr(0, 4) != "EMSI")
        return EmsiParseResult::NotEmsi;
    SplitAddresses(NextBraceField(packet), data);
    // These fields have no tags and are known by position alone, so this order must follow the
    // packet's.
    char(*fields[])[kEmsiFieldSize] = {
        &data.password,   &data.linkCodes,     &data.compatibilityCodes, &data.mailerProductCode,
        &data.mailerName, &data.mailerVersion, &data.mailerSerial};
    for (auto* field : fields)
        SetField(*field, NextBraceField(packet));
    // Each pass consumes at least one opening brace, so the loop ends. A repeated tag overwrites
    // the earlier values.
    while (packet.find('{') != std::string_view::npos) {
        std::string_view tag = NextBraceField(packet);
        if (tag == "IDENT") {
            ReadIdent(NextBraceField(packet), data);
        } else if (tag == "TRX#") {
            std::string_view value = NextBraceField(packet);
            SetField(data.trxTime, NextBracketField(value));
        }
        // Any other tag is passed over; its value is read as the next tag.
    }
    return EmsiParseResult::Parsed;
}

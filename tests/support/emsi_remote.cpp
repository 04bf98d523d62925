#include "emsi_remote.h"

#include <cstdint>
#include <cstdio>

static std::uint16_t Crc16Xmodem(std::string_view text)
{
    std::uint16_t crc = 0;
    for (char c : text) {
        crc ^= static_cast<std::uint16_t>(static_cast<unsigned char>(c) << 8);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 0x8000) != 0 ? static_cast<std::uint16_t>((crc << 1) ^ 0x1021)
                                      : static_cast<std::uint16_t>(crc << 1);
    }
    return crc;
}

std::string EmsiDatFrame(std::string_view data, bool badCrc)
{
    char length[8];
    std::snprintf(length, sizeof length, "%04X", static_cast<unsigned>(data.size()));
    std::string checked = "EMSI_DAT" + std::string(length) + std::string(data);
    char crc[8];
    std::snprintf(crc, sizeof crc, "%04X",
                  static_cast<unsigned>(static_cast<std::uint16_t>(Crc16Xmodem(checked) + badCrc)));
    return "**" + checked + crc + "\r";
}

std::string BossEmsiData(std::string_view password)
{
    return "{EMSI}{2:280/1@fidonet 2:280/2}{" + std::string(password) +
           "}{8N1,RH1}{ZMO,XMA}{FE}{TestMailer}{1.0}{42}{TRX#}{[6B22158E]}{IDENT}"
           "{[Test Boss][Loopback][Test Sysop][-Unpublished-][33600][XA,CM]}";
}

bool AnswerEmsi(RemoteLine& line, std::string_view data)
{
    // Like a real answerer: greet the caller's first CR unprompted, then ask again after INQ.
    if (!line.Expect("\r") || !line.Send(kEmsiReq))
        return false;
    if (!line.Expect("**EMSI_INQ") || !line.Send(kEmsiReq))
        return false;
    if (!line.Expect("**EMSI_DAT") || !line.Expect("\r"))
        return false;
    if (!line.Send(kEmsiAck) || !line.Send(kEmsiAck) || !line.Send(EmsiDatFrame(data)))
        return false;
    return line.Expect(kEmsiAck);
}

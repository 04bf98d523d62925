#include "fake_modem.h"
#include "session/modem.h"
#include "session_fixture.h"

using namespace std::chrono_literals;

class ModemTest : public SessionTest {
protected:
    SerialLine OpenLine(const FakeModem& modem)
    {
        std::optional<SerialLine> line = SerialLine::Open(modem.DevicePath(), 38400);
        EXPECT_TRUE(line.has_value());
        return line ? std::move(*line) : SerialLine::Adopt(UniqueFd());
    }
};

TEST(SerialDevicePathTest, MapsPortSettings)
{
    struct Case {
        const char* setting;
        const char* device;
        const char* name;
    };
    const Case cases[] = {
        {"1", "/dev/ttyS0", "COM1"},
        {"4", "/dev/ttyS3", "COM4"},
        {"/dev/ttyUSB0", "/dev/ttyUSB0", "/dev/ttyUSB0"},
        {"0", "", "COM0"},
        {"x", "", "COMx"},
        {"", "", "COM"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.setting);
        EXPECT_EQ(SerialDevicePath(c.setting), c.device);
        EXPECT_EQ(SerialPortName(c.setting), c.name);
    }
    EXPECT_FALSE(SerialLine::Open("/nonexistent/tty", 38400).has_value());
}

TEST_F(ModemTest, CarrierIsTheModemSideBeingOpen)
{
    FakeModem modem;
    SerialLine line = OpenLine(modem);
    EXPECT_TRUE(line.HasCarrier());
    modem.DropCarrier();
    for (int i = 0; i < 500 && line.HasCarrier(); ++i)
        (void)line.GetChar(10ms); // awaiting the hang-up the line itself reports
    EXPECT_FALSE(line.HasCarrier());
}

TEST_F(ModemTest, InitialisesCommandByCommand)
{
    struct Case {
        const char* initStrings;
        const char* answer;
        bool ok;
        std::vector<std::string> commands;
    };
    const Case cases[] = {
        {"", "OK", true, {}},
        {"ATZ\r\nATM0", "OK", true, {"ATZ", "ATM0"}},
        {"AT&F~~ATZ", "OK", true, {"AT&FATZ"}}, // the pause marks are not sent
        {"ATZ~\r\n~ATM0", "OK", true, {"ATZ", "ATM0"}},
        {"ATZ\r\nATM0", "ERROR", false, {"ATZ"}},
        {"ATZ", "OK ", false, {"ATZ"}}, // compared whole
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.initStrings);
        FakeModemOptions options;
        options.commandAnswer = c.answer;
        FakeModem modem(options);
        SerialLine line = OpenLine(modem);
        SetField(settings_.configuration.modemInitStrings, c.initStrings);
        EXPECT_EQ(InitModem(line, settings_.configuration, abort_), c.ok);
        line.Close();
        EXPECT_EQ(modem.Commands(), c.commands);
    }
}

TEST_F(ModemTest, InitialisationStopsOnAbort)
{
    FakeModem modem;
    SerialLine line = OpenLine(modem);
    abort_ = true;
    EXPECT_FALSE(InitModem(line, settings_.configuration, abort_));
    line.Close();
    EXPECT_EQ(modem.Commands(), std::vector<std::string>{"ATZ"});
}

TEST_F(ModemTest, ClassifiesTheDialAnswer)
{
    struct Case {
        const char* name;
        DialAnswer answer;
        const char* customText;
        bool echo;
        DialOutcome want;
    };
    const Case cases[] = {
        {"connect", DialAnswer::Connect, "", true, DialOutcome::Connected},
        {"busy", DialAnswer::Busy, "", true, DialOutcome::Busy},
        {"no carrier", DialAnswer::NoCarrier, "", true, DialOutcome::NoCarrier},
        {"NO DIALTONE", DialAnswer::NoDialtone, "", true, DialOutcome::NoDialtone},
        {"NO DIAL TONE", DialAnswer::Custom, "NO DIAL TONE", true, DialOutcome::NoDialtone},
        {"unknown", DialAnswer::Custom, "RINGING", true, DialOutcome::Unknown},
        {"no echo", DialAnswer::Connect, "", false, DialOutcome::NoResponse},
        {"silence", DialAnswer::Silence, "", true, DialOutcome::NoResponse},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        windows_.Clear();
        FakeModemOptions options;
        options.dialAnswer = c.answer;
        options.customAnswer = c.customText;
        options.echo = c.echo;
        FakeModem modem(options);
        SerialLine line = OpenLine(modem);
        DialLimits limits{1s, 1s};
        EXPECT_EQ(DialNumber(line, settings_.configuration, "555-0100", abort_, limits), c.want);
        line.Close();
        ASSERT_FALSE(modem.Commands().empty());
        EXPECT_EQ(modem.Commands().back(), "ATDT555-0100");
        EXPECT_EQ(Logged("Waiting for a response"), c.echo);
    }
}

TEST_F(ModemTest, OverlappingSettingsGiveTheEarlierOne)
{
    FakeModem modem;
    SerialLine line = OpenLine(modem);
    SetField(settings_.configuration.modemBusy, "CONNECT 33");
    EXPECT_EQ(DialNumber(line, settings_.configuration, "1", abort_), DialOutcome::Busy);
}

TEST_F(ModemTest, AbortWhileWaitingForTheAnswerGivesNoCarrier)
{
    FakeModemOptions options;
    options.dialAnswer = DialAnswer::Silence;
    FakeModem modem(options);
    SerialLine line = OpenLine(modem);
    std::thread aborter([this] {
        EXPECT_TRUE(windows_.WaitFor(WMP_LOG_LINE, 10s));
        abort_ = true;
    });
    EXPECT_EQ(DialNumber(line, settings_.configuration, "1", abort_), DialOutcome::NoCarrier);
    aborter.join();
}

TEST_F(ModemTest, FindsTheZModemHeaderStart)
{
    struct Case {
        const char* name;
        std::string sent;
        bool hangUp;
        bool want;
    };
    const Case cases[] = {
        {"after noise",
         "noise\r\n**\x18"
         "B0100",
         false, true},
        {"three asterisks",
         "***\x18"
         "B0100",
         false, false},
        {"carrier lost", "**\x18", true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        bool found = !c.want;
        WithRemote(
            [&](RemoteLine& remote) {
                remote.Send(c.sent);
                if (c.hangUp)
                    remote.Hangup();
                else
                    remote.Drain(2s);
            },
            [&](SerialLine& line) { found = WaitForZModemStart(line, 500ms); });
        EXPECT_EQ(found, c.want);
    }
}

#include <chrono>
#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "binkd_peer.h"
#include "binkp_fixture.h"
#include "isolated_network.h"

using namespace std::chrono_literals;

// Internet calls in a network of the test's own, with its own names.
class BinkpLookupTest : public BinkpTest {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(BinkdBoss::IsInstalled());
        ASSERT_TRUE(StubNameServer::IsInstalled());
    }

    // Runs work inside the network; false when there is none to be had.
    bool Isolated(const std::function<void()>& work)
    {
        whyNot_ = network_.Run(scratch_.Path(), work);
        return whyNot_.empty();
    }

    CallResult CallBoss(const std::string& bossAddress, const std::string& number)
    {
        SetField(settings_.bossTable[0].bossAddressString, bossAddress.c_str());
        settings_.bossTable[0].bossPhone = number;
        ApplySettings();
        return CallSystem(bossAddress, 1, options_).result;
    }

    IsolatedNetwork network_;
    std::string whyNot_;
};

TEST_F(BinkpLookupTest, HostsAreFoundThroughTheNameService)
{
    if (!Isolated([&] {
            BinkdBoss boss(scratch_.File("boss"));
            ASSERT_TRUE(boss.Start()) << boss.Log();
            const std::string port = std::to_string(boss.Port());
            // Two SRV records, the preferred one (the lower priority) second.
            StubNameServer names(
                scratch_.Path(),
                {"--srv-host=_binkp._tcp.f1.n280.z2.binkp.net,spare.test,24554,20",
                 "--srv-host=_binkp._tcp.f1.n280.z2.binkp.net,boss.test," + port + ",10",
                 "--host-record=boss.test,127.0.0.1", "--host-record=spare.test,127.0.0.2"});
            ASSERT_TRUE(names.Start()) << names.Errors();
            struct Case {
                std::string bossAddress;
                std::string number;
                CallResult result;
                std::string logged;
            };
            const Case cases[] = {
                // "binkp:" alone: the boss's binkp domain name, its SRV records naming hosts and
                // ports.
                {"2:280/1.0", "binkp:", CallResult::Success,
                 "Looked up f1.n280.z2.binkp.net by its binkp SRV record: 127.0.0.1 port " + port +
                     ", 127.0.0.2 port 24554"},
                // A written port: the address record only.
                {"2:280/1.0", "binkp:boss.test:" + port, CallResult::Success,
                 "Looked up boss.test: 127.0.0.1 port " + port},
                // No SRV record: the default port.
                {"2:280/1.0", "binkp:boss.test", CallResult::NoConnection,
                 "No connection to boss.test: Connection refused"},
                {"2:280/2.0", "binkp:", CallResult::NoConnection,
                 "No connection to f2.n280.z2.binkp.net: Name or service not known"},
            };
            for (const Case& c : cases) {
                SCOPED_TRACE(c.number);
                EXPECT_EQ(CallBoss(c.bossAddress, c.number), c.result);
                EXPECT_TRUE(LoggedPart(c.logged));
            }
            EXPECT_TRUE(LoggedPart("Looked up boss.test: 127.0.0.1 port 24554"));
            EXPECT_TRUE(LoggedPart("Connected to 127.0.0.1 port " + port));
        }))
        GTEST_SKIP() << "No network of the test's own: " << whyNot_;
}

// A dual-stack host whose IPv6 address swallows every packet: the IPv4 address is tried 250 ms
// later and wins, well within a connect limit that the IPv6 address alone would use up.
TEST_F(BinkpLookupTest, ADualStackHostWhoseIpv6IsDroppedIsReachedOverIpv4)
{
    network_.hosts = "2001:db8::1 dual.test\n127.0.0.1 dual.test\n";
    if (!Isolated([&] {
            const std::string directory = scratch_.Path();
            ASSERT_TRUE(RunCommand(
                {"/usr/sbin/ip", "-6", "addr", "add", "2001:db8::1/128", "dev", "lo"}, directory));
            ASSERT_TRUE(RunCommand({"/usr/sbin/nft",
                                    "add table inet quiet; "
                                    "add chain inet quiet input { type filter hook input priority "
                                    "0; }; add rule inet quiet input ip6 daddr 2001:db8::1 drop"},
                                   directory))
                << ReadWholeFile(directory + "/err.txt");
            BinkdBoss boss(scratch_.File("boss"));
            ASSERT_TRUE(boss.Start()) << boss.Log();
            const std::string port = std::to_string(boss.Port());

            options_.internet.connect = 1s;
            EXPECT_EQ(CallAt("binkp:[2001:db8::1]:" + port), CallResult::NoConnection);
            EXPECT_TRUE(LoggedPart("No connection to 2001:db8::1 port " + port + ": no answer"));

            options_.internet.connect = 3s;
            EXPECT_EQ(CallAt("binkp:dual.test:" + port), CallResult::Success);
            EXPECT_TRUE(LoggedPart("Looked up dual.test: 2001:db8::1 port " + port +
                                   ", 127.0.0.1 port " + port));
            EXPECT_TRUE(LoggedPart("Connected to 127.0.0.1 port " + port));
        }))
        GTEST_SKIP() << "No network of the test's own: " << whyNot_;
}

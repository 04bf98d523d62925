#include <gtest/gtest.h>

#include "nodelist/compiler/nodelist_compiler.h"
#include "scratch_dir.h"
#include "session/nodelist_way.h"

namespace {

// Four systems: 2:5020/1 binkp and phone, /2 binkp only, /3 phone only, /4 neither ("000-" is
// no phone to dial), /6 binkp with no host (found in the DNS).
class NodelistWayTest : public ::testing::Test {
protected:
    NodelistWayTest()
    {
        WriteWholeFile(scratch_.File("list"),
                       "Zone,2,Europe,Here,Zed,-Unpublished-,300\r\n"
                       "Host,5020,Net,Here,Hal,-Unpublished-,300\r\n"
                       ",1,Both,Here,Ann,7-495-555-0001,300,INA:f1.example.net,IBN\r\n"
                       ",2,bbs.example.org,Here,Bea,-Unpublished-,300,IBN:24555\r\n"
                       ",3,Phone,Here,Cid,7-495-555-0003,300,INA:unused.example.net\r\n"
                       ",4,Nothing,Here,Dee,000-192-0-2-4,300,CM\r\n"
                       ",6,Named,Here,Eve,-Unpublished-,300,IBN\r\n");
        std::vector<std::string> warnings;
        CompiledNodelist compiled;
        EXPECT_EQ(
            CompileNodelistFiles({scratch_.File("list")}, scratch_.Path(), warnings, compiled),
            CompileResult::Ok);
        const NodelistPaths paths = FindNodelistFiles(scratch_.Path());
        config_.nodeIndexPath = paths.nodeIndexPath;
        config_.nodeDataPath = paths.nodeDataPath;
        config_.nodeFlagsPath = paths.nodeFlagsPath;
    }

    ScratchDir scratch_;
    Configuration config_{};
};

TEST_F(NodelistWayTest, CallOrderChoosesTheWayAndTheLogSaysWhy)
{
    struct Case {
        CallOrder order;
        const char* address;
        const char* said; // the way's log line, else the reason not to call
    };
    const Case cases[] = {
        {CallOrder::InternetFirst, "2:5020/1",
         "2:5020/1: binkp f1.example.net:24554 (from the nodelist's INA)"},
        {CallOrder::InternetFirst, "2:5020/2",
         "2:5020/2: binkp bbs.example.org:24555 (from the nodelist's system name)"},
        {CallOrder::InternetFirst, "2:5020/3",
         "2:5020/3: modem 7-495-555-0003 (no binkp in the nodelist)"},
        {CallOrder::InternetFirst, "2:5020/4",
         "2:5020/4 can't be called since it's phonenumber is unpublished"},
        {CallOrder::ModemFirst, "2:5020/1",
         "2:5020/1: modem 7-495-555-0001 (the call order is modem first)"},
        {CallOrder::ModemFirst, "2:5020/2",
         "2:5020/2: binkp bbs.example.org:24555 (from the nodelist's system name; no phone to "
         "dial)"},
        {CallOrder::ModemFirst, "2:5020/4",
         "2:5020/4 can't be called since it's phonenumber is unpublished"},
        {CallOrder::InternetOnly, "2:5020/1",
         "2:5020/1: binkp f1.example.net:24554 (from the nodelist's INA)"},
        {CallOrder::InternetOnly, "2:5020/3",
         "2:5020/3 lists no binkp in the nodelist and the call order is internet only"},
        {CallOrder::ModemOnly, "2:5020/1",
         "2:5020/1: modem 7-495-555-0001 (the call order is modem only)"},
        {CallOrder::ModemOnly, "2:5020/2",
         "2:5020/2 can't be called since it's phonenumber is unpublished and the call order is "
         "modem only"},
        {static_cast<CallOrder>(9), "2:5020/2",
         "2:5020/2: binkp bbs.example.org:24555 (from the nodelist's system name)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(static_cast<int>(c.order)) + " " + c.address);
        config_.optionCallOrder = static_cast<std::uint16_t>(c.order);
        const NodelistWayChoice choice = ChooseNodelistWay(config_, c.address);
        EXPECT_EQ(choice.lookup, NodelistLookup::Listed);
        EXPECT_EQ(choice.way ? choice.way->why : choice.reasonNotToCall, c.said);
    }
    config_.optionCallOrder = 0;
    const NodelistWayChoice both = ChooseNodelistWay(config_, "2:5020/1");
    ASSERT_TRUE(both.way);
    EXPECT_TRUE(both.way->internet);
    EXPECT_EQ(both.way->number, "binkp:f1.example.net:24554");
    config_.optionCallOrder = static_cast<std::uint16_t>(CallOrder::ModemFirst);
    const NodelistWayChoice modem = ChooseNodelistWay(config_, "2:5020/1");
    ASSERT_TRUE(modem.way);
    EXPECT_FALSE(modem.way->internet);
    EXPECT_EQ(modem.way->number, "7-495-555-0001");
    // No port written for a name under binkp.net: its SRV record may give one.
    config_.optionCallOrder = 0;
    const NodelistWayChoice dns = ChooseNodelistWay(config_, "2:5020/6");
    ASSERT_TRUE(dns.way);
    EXPECT_EQ(dns.way->number, "binkp:f6.n5020.z2.binkp.net");
}

TEST_F(NodelistWayTest, UnlistedAndUnreadable)
{
    EXPECT_EQ(ChooseNodelistWay(config_, "2:5020/5").reasonNotToCall,
              "2:5020/5 is neither a boss nor listed in the nodelist");
    config_.nodeIndexPath = scratch_.File("none/Nodex.Ndx");
    const NodelistWayChoice choice = ChooseNodelistWay(config_, "2:5020/1");
    EXPECT_EQ(choice.lookup, NodelistLookup::Unusable);
    EXPECT_EQ(choice.reasonNotToCall, "2:5020/1 is no boss and the nodelist cannot be read");
}

TEST_F(NodelistWayTest, ListCompiledBeforeTheFlagsFileIsCalledByPhone)
{
    config_.nodeFlagsPath = scratch_.File("none/Nodex.Flg");
    const NodelistWayChoice choice = ChooseNodelistWay(config_, "2:5020/1");
    ASSERT_TRUE(choice.way);
    EXPECT_EQ(choice.way->why, "2:5020/1: modem 7-495-555-0001 (no binkp in the nodelist)");
}

} // namespace

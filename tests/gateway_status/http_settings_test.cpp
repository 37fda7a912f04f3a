// --http and --http-allow: where the status page listens and who may read it.
#include <gtest/gtest.h>

#include "tools/gateway/settings.h"

namespace zorfr::gateway {
namespace {

// Sets the status page's address and allow-list one value at a time on default settings, through
// the same setter as the other gateway settings, and reads back what was stored or refused.
TEST(HttpSetting, APortAloneServesThisPcOnly) {
    // The endpoint is compared for accepted values alone. A port must be given and lie in 1 to
    // 65535, so 70000 is refused.
    const struct {
        const char* value;
        bool taken;
        const char* endpoint;
    } cases[] = {
        {"8080", true, "127.0.0.1:8080"},
        {"0.0.0.0:8080", true, "0.0.0.0:8080"},
        {"10.1.2.3:80", true, "10.1.2.3:80"},
        {"[::1]:8080", true, "[::1]:8080"},
        {"127.0.0.1", false, ""},  // an address with no port would quietly take 502, the Modbus port
        {"::1", false, ""},
        {"[::1]", false, ""},
        {"0", false, ""},
        {"70000", false, ""},
        {"eighty", false, ""},
        {"", false, ""},
    };
    for (const auto& c : cases) {
        GatewaySettings s = DefaultGatewaySettings();
        // Holds the reason when the value is refused and is empty when it is taken.
        const std::optional<std::string> refusal = TakeGatewaySetting(s, "http", "--http", c.value, "test");
        EXPECT_EQ(!refusal, c.taken) << c.value << ": " << refusal.value_or("");
        if (c.taken) {
            EXPECT_EQ(EndpointText(s.http_address, s.http_port), c.endpoint) << c.value;
        }
    }
    // Port 0 marks the page as off, which fits with 0 being refused as a value above.
    EXPECT_EQ(DefaultGatewaySettings().http_port, 0);  // off unless asked for
}

TEST(HttpSetting, ItsAllowListIsItsOwnOnlyWhenGiven) {
    GatewaySettings s = DefaultGatewaySettings();
    ASSERT_FALSE(TakeGatewaySetting(s, "allow", "--allow", "10.1.2.0/24", "test"));
    // The general list does not fill this one: unset stays distinct from a list that was given.
    EXPECT_FALSE(s.http_allow);
    ASSERT_FALSE(TakeGatewaySetting(s, "http-allow", "--http-allow", "127.0.0.1, 10.9.0.0/16", "test"));
    ASSERT_TRUE(s.http_allow);
    ASSERT_EQ(s.http_allow->size(), 2u);
    EXPECT_TRUE(Matches((*s.http_allow)[1], IpAddress::V4(0x0A09FFFE)));
    EXPECT_FALSE(Matches((*s.http_allow)[1], IpAddress::V4(0x0A0A0000)));
    EXPECT_TRUE(TakeGatewaySetting(s, "http-allow", "--http-allow", "10.9.0.0/33", "test"));
    EXPECT_TRUE(TakeGatewaySetting(s, "http-allow", "--http-allow", "", "test"));
}

}  // namespace
}  // namespace zorfr::gateway

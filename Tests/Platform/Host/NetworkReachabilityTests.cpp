// Reachability from the routing table: a default route that is up reaches the internet, a wireless-WAN
// one through the carrier; a local network wins when both exist; malformed rows count for nothing.
#include <gtest/gtest.h>

#include "Platform/Host/NetworkReachability.h"

namespace
{
constexpr const char* kHeader = "Iface\tDestination\tGateway \tFlags\tRefCnt\tUse\tMetric\tMask\t\tMTU\tWindow\tIRTT\n";

struct RouteCase
{
    const char* rows;
    uint32_t flags;
};

TEST(NetworkReachability, RouteTablesGiveTheirFlags)
{
    const uint32_t reachable = host::kReachabilityReachable;
    const uint32_t carrier = host::kReachabilityReachable | host::kReachabilityCarrierNetwork;
    const RouteCase cases[] = {
        {"", 0},
        {"eth0\t00000000\t0100A8C0\t0003\t0\t0\t100\t00000000\t0\t0\t0\n", reachable},
        // Only a local subnet: no way out.
        {"eth0\t0000A8C0\t00000000\t0001\t0\t0\t100\t00FFFFFF\t0\t0\t0\n", 0},
        // A default route that is down.
        {"eth0\t00000000\t0100A8C0\t0002\t0\t0\t100\t00000000\t0\t0\t0\n", 0},
        {"wwan0\t00000000\t0100000A\t0003\t0\t0\t700\t00000000\t0\t0\t0\n", carrier},
        {"wwan0\t00000000\t0100000A\t0003\t0\t0\t700\t00000000\t0\t0\t0\n"
         "wlan0\t00000000\t0100A8C0\t0003\t0\t0\t600\t00000000\t0\t0\t0\n",
         reachable},
        {"wlan0\t00000000\t0100A8C0\t0003\t0\t0\t600\t00000000\t0\t0\t0\n"
         "wwan0\t00000000\t0100000A\t0003\t0\t0\t700\t00000000\t0\t0\t0",
         reachable},
        // Cut short, or not hexadecimal.
        {"eth0\t00000000\t0100A8C0\t0003\n", 0},
        {"eth0\tzz000000\t0100A8C0\t0003\t0\t0\t100\t00000000\t0\t0\t0\n", 0},
    };
    for (const RouteCase& c : cases)
        EXPECT_EQ(c.flags, host::ReachabilityFlagsFromRouteTable(std::string(kHeader) + c.rows)) << c.rows;
    // The header alone and no header at all.
    EXPECT_EQ(0u, host::ReachabilityFlagsFromRouteTable(kHeader));
    EXPECT_EQ(0u, host::ReachabilityFlagsFromRouteTable("eth0\t00000000\t0100A8C0\t0003\t0\t0\t100\t00000000\n"));
}

TEST(NetworkReachability, ThisMachinesTableCanBeRead)
{
    uint32_t flags = 0xFFFFFFFFu;
    ASSERT_TRUE(host::ReadReachabilityFlags(flags));
    EXPECT_EQ(0u, flags & ~uint32_t(host::kReachabilityReachable | host::kReachabilityCarrierNetwork));
}
} // namespace

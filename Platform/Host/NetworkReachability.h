#pragma once
// NetworkReachability: whether the zero IPv4 address (any internet host) can be reached, as the
// phone's reachability flags. On Linux the kernel's routing table answers: an IPv4 default route
// on an interface that is up makes the address reachable, and a wireless-WAN interface ("ww...")
// carrying it marks the carrier network. Nothing on Linux dials on demand, so a connection is never
// "required".
#include <cstdint>
#include <string_view>

namespace host
{
enum ReachabilityFlags : uint32_t
{
    kReachabilityReachable = 0x2,
    kReachabilityConnectionRequired = 0x4,
    kReachabilityCarrierNetwork = 0x40000,
};

// The flags of the routing table's text (the layout of /proc/net/route: a header line, then one
// whitespace-separated row per route with the destination, flags and mask in hexadecimal).
uint32_t ReachabilityFlagsFromRouteTable(std::string_view table);
// The flags of this machine's routing table; false when it cannot be read.
bool ReadReachabilityFlags(uint32_t& flags);
} // namespace host

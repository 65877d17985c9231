// System information: reachability from the host's flags, and the system's description.
#include <gtest/gtest.h>

#include "Platform/Host/NetworkReachability.h"
#include "Runtime/Platform/SystemInformation.h"

namespace
{
TEST(SystemInformation, ReachabilityFollowsTheFlags)
{
    using namespace host;
    struct Case
    {
        bool read;
        uint32_t flags;
        InternetReachability reachability;
    };
    const Case cases[] = {
        {false, kReachabilityReachable, kNotReachable},
        {true, 0, kNotReachable},
        {true, kReachabilityCarrierNetwork, kNotReachable},
        {true, kReachabilityReachable | kReachabilityConnectionRequired, kNotReachable},
        {true, kReachabilityReachable | kReachabilityConnectionRequired | kReachabilityCarrierNetwork,
         kReachableViaCarrierNetwork},
        {true, kReachabilityReachable | kReachabilityCarrierNetwork, kReachableViaCarrierNetwork},
        {true, kReachabilityReachable, kReachableViaLocalNetwork},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.reachability, InternetReachabilityFromFlags(c.read, c.flags)) << c.read << " " << c.flags;
}

TEST(SystemInformation, TheSystemIsDescribedByNameAndVersion)
{
    const std::string& description = GetOSDescription();
    EXPECT_EQ(0u, description.rfind("Linux ", 0)) << description;
    EXPECT_GT(description.size(), 6u);
    EXPECT_EQ(&description, &GetOSDescription());
    EXPECT_FALSE(GetProcessorArchitectureName().empty());
    EXPECT_NE("UNKNOWN", GetProcessorArchitectureName());
}
} // namespace

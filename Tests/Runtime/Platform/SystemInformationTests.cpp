// System information: reachability from the host's flags, and the system's description.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>

#include "Platform/Host/PlatformDictionary.h"
#include "Tests/Support/ConsoleCapture.h"

#include "Platform/Host/NetworkReachability.h"
#include "Runtime/Platform/SystemInformation.h"

namespace
{
// The table pins the order of the decisions: a failed read beats the flags, a missing reachable
// bit beats the rest, and a required connection blocks the local network but not the carrier
// network.
TEST(SystemInformation, ReachabilityFollowsTheFlags)
{
    using namespace host;
    struct Case
    {
        // False means the flags could not be read. The first row sets the reachable bit all the
        // same, to show that the flags then count for nothing.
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
    // Held by reference, not copied, because the address comparison below checks that repeated
    // calls return the same string object.
    const std::string& description = GetOSDescription();
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    // The prefix is 6 characters long, so a size above 6 demands some text after it.
    EXPECT_EQ(0u, description.rfind("Linux ", 0)) << description;
    EXPECT_GT(description.size(), 6u);
    EXPECT_EQ(&description, &GetOSDescription());
    EXPECT_FALSE(GetProcessorArchitectureName().empty());
    EXPECT_NE("UNKNOWN", GetProcessorArchitectureName());
}
std::string WriteTemporaryFile(const std::string& contents)
{
    // mkstemp writes the unique name over the six X characters, so this must be a writable array,
    // and the name is final only after the call.
    char path[] = "/tmp/zentu-storyboard-XXXXXX";
    const int file = mkstemp(path);
    EXPECT_EQ(write(file, contents.data(), contents.size()), ssize_t(contents.size()));
    close(file);
    return path;
}

TEST(SystemInformation, LaunchStoryboardNameComesFromTheInformationDictionary)
{
    host::PlatformDictionary named;
    named.SetString("UILaunchStoryboardName", "LaunchScreen-iPhone");
    host::PlatformDictionary wrongType;
    wrongType.SetInteger("UILaunchStoryboardName", 7);
    struct Case
    {
        std::string path;
        std::optional<std::string> name;
        bool logs;
    };
    // A missing key, a value of the wrong type and a missing file all give no name silently. Only
    // the truncated XML must also be logged.
    const Case cases[] = {
        {WriteTemporaryFile(named.ToXML()), "LaunchScreen-iPhone", false},
        {WriteTemporaryFile(host::PlatformDictionary().ToXML()), std::nullopt, false},
        {WriteTemporaryFile(wrongType.ToXML()), std::nullopt, false},
        {WriteTemporaryFile("<plist><dict><key>"), std::nullopt, true},
        {"/nonexistent/BundleInformation.plist", std::nullopt, false},
    };
    for (const Case& test : cases)
    {
        // A fresh capture for each row keeps one row's message from satisfying the next.
        ConsoleCapture console;
        EXPECT_EQ(test.name, ReadLaunchStoryboardName(test.path)) << test.path;
        EXPECT_EQ(test.logs, console.Text().find("cannot be read") != std::string::npos) << console.Text();
        std::remove(test.path.c_str());
    }
}
} // namespace

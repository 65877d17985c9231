#include "Platform/Host/NetworkReachability.h"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace host
{
namespace
{
constexpr unsigned long kRouteUp = 0x1;

// The next whitespace-separated field of a line, or empty at its end.
std::string_view NextField(std::string_view& line)
{
    const size_t start = line.find_first_not_of(" \t");
    if (start == std::string_view::npos)
    {
        line = {};
        return {};
    }
    line.remove_prefix(start);
    const size_t end = line.find_first_of(" \t");
    const std::string_view field = line.substr(0, end);
    line.remove_prefix(end == std::string_view::npos ? line.size() : end);
    return field;
}

bool ParseHex(std::string_view field, unsigned long& value)
{
    if (field.empty() || field.size() > 8)
        return false;
    const std::string text(field);
    char* end = nullptr;
    value = std::strtoul(text.c_str(), &end, 16);
    return end == text.c_str() + text.size();
}

// Iface Destination Gateway Flags RefCnt Use Metric Mask ...: a default route has destination and
// mask 0.
uint32_t FlagsOfRoute(std::string_view line)
{
    const std::string_view iface = NextField(line);
    const std::string_view destination = NextField(line);
    NextField(line); // gateway
    const std::string_view flags = NextField(line);
    for (int skipped = 0; skipped < 3; ++skipped) // reference count, use, metric
        NextField(line);
    const std::string_view mask = NextField(line);
    unsigned long destinationValue = 0, flagsValue = 0, maskValue = 0;
    if (iface.empty() || !ParseHex(destination, destinationValue) || !ParseHex(flags, flagsValue) ||
        !ParseHex(mask, maskValue))
        return 0;
    if (destinationValue != 0 || maskValue != 0 || (flagsValue & kRouteUp) == 0)
        return 0;
    return kReachabilityReachable | (iface.substr(0, 2) == "ww" ? uint32_t(kReachabilityCarrierNetwork) : 0u);
}
} // namespace

uint32_t ReachabilityFlagsFromRouteTable(std::string_view table)
{
    uint32_t flags = 0;
    bool header = true;
    while (!table.empty())
    {
        const size_t end = table.find('\n');
        const std::string_view line = table.substr(0, end);
        table.remove_prefix(end == std::string_view::npos ? table.size() : end + 1);
        if (header)
        {
            header = false;
            continue;
        }
        const uint32_t route = FlagsOfRoute(line);
        // A local-network default route wins over a carrier one, as the phone prefers Wi-Fi.
        if (route != 0 && (flags == 0 || (route & kReachabilityCarrierNetwork) == 0))
            flags = route;
    }
    return flags;
}

bool ReadReachabilityFlags(uint32_t& flags)
{
    FILE* file = std::fopen("/proc/net/route", "r");
    if (file == nullptr)
        return false;
    std::string table;
    char chunk[4096];
    // A routing table of a few hundred routes is plenty; more is not read.
    for (size_t read = 0; table.size() < (1u << 20) && (read = std::fread(chunk, 1, sizeof(chunk), file)) > 0;)
        table.append(chunk, read);
    std::fclose(file);
    flags = ReachabilityFlagsFromRouteTable(table);
    return true;
}
} // namespace host

#include "Runtime/Platform/SystemInformation.h"

#include <sys/utsname.h>

#include "Platform/Host/NetworkReachability.h"

namespace
{
std::string ReadOSDescription()
{
    utsname name;
    if (uname(&name) != 0)
        return "UNKNOWN";
    return std::string(name.sysname) + " " + name.release;
}

std::string ReadArchitectureName()
{
    utsname name;
    return uname(&name) == 0 && name.machine[0] != '\0' ? std::string(name.machine) : std::string("UNKNOWN");
}
} // namespace

const std::string& GetOSDescription()
{
    static const std::string s_Description = ReadOSDescription();
    return s_Description;
}

const std::string& GetProcessorArchitectureName()
{
    static const std::string s_Architecture = ReadArchitectureName();
    return s_Architecture;
}

InternetReachability InternetReachabilityFromFlags(bool flagsRead, uint32_t flags)
{
    if (!flagsRead || (flags & host::kReachabilityReachable) == 0)
        return kNotReachable;
    const bool carrier = (flags & host::kReachabilityCarrierNetwork) != 0;
    if ((flags & host::kReachabilityConnectionRequired) != 0 && !carrier)
        return kNotReachable;
    return carrier ? kReachableViaCarrierNetwork : kReachableViaLocalNetwork;
}

InternetReachability GetInternetReachability()
{
    uint32_t flags = 0;
    const bool flagsRead = host::ReadReachabilityFlags(flags);
    return InternetReachabilityFromFlags(flagsRead, flags);
}

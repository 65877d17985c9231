/*
 * Answers questions about the system from uname, the host's reachability flags and the bundle's
 * information dictionary. The texts are read on the first call into function-local statics and
 * kept for the run, while reachability is asked anew on each call.
 */
#include "Runtime/Platform/SystemInformation.h"

#include <sys/utsname.h>
#include <unistd.h>

#include "Platform/Host/NetworkReachability.h"
#include "Platform/Host/PlatformDictionary.h"
#include "Runtime/Core/Files/AppFolders.h"
#include "Runtime/Core/Utilities/Logging.h"
#include "Runtime/Network/Web/HardwareStatsReport.h"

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
    // An empty machine name counts as unknown too, not only a failed call.
    return uname(&name) == 0 && name.machine[0] != '\0' ? std::string(name.machine) : std::string("UNKNOWN");
}
} // namespace

const std::string& GetOSDescription()
{
    // A failed read is kept as well: the answer then stays "UNKNOWN" for the whole run.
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
    // The carrier flag outweighs a required connection: reachable with connection required gives
    // kNotReachable, but with the carrier flag added it gives kReachableViaCarrierNetwork.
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

std::optional<std::string> ReadLaunchStoryboardName(const std::string& informationPath)
{
    host::PlatformDictionary information;
    std::string error;
    // The existence check comes first so that a missing file passes without a log line.
    if (access(informationPath.c_str(), F_OK) == 0 && !information.Load(informationPath, error))
        ErrorString(("The launch storyboard cannot be read from " + informationPath + ": " + error).c_str());
    // A value of another type reads as empty text: no storyboard.
    std::string name = information.GetString("UILaunchStoryboardName");
    if (name.empty())
        return std::nullopt;
    return name;
}

const char* GetLaunchStoryboardName()
{
    // The optional also remembers that no name was found, so the file is not read again. The
    // returned pointer points into this static and stays valid between calls.
    static const std::optional<std::string> s_Name =
        ReadLaunchStoryboardName(std::string(AppGetBundlePath()) + "/" + kBundleInformationFile);
    return s_Name ? s_Name->c_str() : nullptr;
}

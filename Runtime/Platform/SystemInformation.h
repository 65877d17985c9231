#pragma once
// What the platform tells the engine and scripts about the system it runs on: the operating system,
// the processor architecture and whether the internet can be reached.
#include <cstdint>
#include <string>

// How the internet can be reached (Application.internetReachability).
enum InternetReachability : int32_t
{
    kNotReachable = 0,
    kReachableViaCarrierNetwork = 1,
    kReachableViaLocalNetwork = 2,
};

// The system's name and version joined by a blank ("Linux 6.1.0-18-amd64"); read once.
const std::string& GetOSDescription();
// The running system's architecture ("x86_64", "aarch64"), or "UNKNOWN" when it cannot be found.
const std::string& GetProcessorArchitectureName();
// Asks the host's reachability for the zero address: not reachable when no flags can be read.
InternetReachability GetInternetReachability();
InternetReachability InternetReachabilityFromFlags(bool flagsRead, uint32_t flags);

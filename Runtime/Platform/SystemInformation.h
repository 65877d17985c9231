#pragma once
// What the platform tells the engine and scripts about the system it runs on: the operating system,
// the processor architecture, whether the internet can be reached, and the launch storyboard the
// bundle names.
#include <cstdint>
#include <optional>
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

// The "UILaunchStoryboardName" text of the information dictionary at path. Empty when the file or
// the key is missing or the value is not a text; an unreadable file logs one line.
std::optional<std::string> ReadLaunchStoryboardName(const std::string& informationPath);
// That of the bundle's information dictionary, read on the first call and kept; null when the bundle
// names none (on every later call too).
const char* GetLaunchStoryboardName();

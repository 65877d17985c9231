#pragma once
// The hardware statistics report: once per installation the player posts a short URL-encoded
// description of the device and its graphics hardware to the statistics service, as an ordinary web
// request whose answer nobody reads. The platform layer gathers the values during graphics start-up
// and calls SendHardwareStatsOnce; the player's cleanup calls ReleaseHardwareStatsRequest.
//
// Nothing leaves the device unless the project configured the service's address (empty by default)
// and its salt in the bundle's information dictionary, the player setting submitAnalytics is on and
// the player opted in (preference "HardwareStatsOptIn"); the address must be https. The device
// identifier sent is a random one made per installation (GetInstallIdentifier), never one derived
// from the hardware.
//
// Main thread.
#include <cstddef>
#include <cstdint>

#include "Runtime/Core/Memory/EngineString.h"

class WWW;

struct HardwareStatsValues
{
    EngineString os;
    EngineString cpu;
    EngineString gfxName;
    EngineString gfxVendor;
    EngineString gfxVersion; // already without the driver text (StripDriverFromVersion)
    EngineString gfxDriver;
    int cpuCount = 0;
    int ramMB = 0;
    int vramMB = 0;
    unsigned screenWidth = 0;
    unsigned screenHeight = 0;
    int flags = 0;
    EngineString appId;
    EngineString uuid;
    EngineString model;
    EngineString build;
    EngineString projectId;
};

// Set from the project's configuration at start-up.
struct HardwareStatsSettings
{
    EngineString url;  // where the report is posted; empty sends nothing
    EngineString salt; // put in front of the hashed values; the service uses the same one
};
void SetHardwareStatsSettings(const HardwareStatsSettings& settings);
const HardwareStatsSettings& GetHardwareStatsSettings();
// The bundle's information dictionary, where a project configures the report.
inline constexpr const char* kBundleInformationFile = "BundleInformation.plist";
// Sets the settings from the information dictionary at path: the address under
// "Zentu_HardwareStatsURL" and the salt under "Zentu_HardwareStatsSalt". A missing or unreadable file,
// or a missing key, leaves that setting empty, so nothing is sent; an unreadable file is logged.
void LoadHardwareStatsSettings(const char* path);
// Tests only: accept a plain http address on 127.0.0.1 for the report.
void SetHardwareStatsAllowLoopbackHttp(bool allow);

// What decides whether the report goes out, beside the settings.
struct HardwareStatsConditions
{
    bool interactivePlayer = true; // false with "-batchmode" or "-automated"
    bool submitAnalytics = true;   // the player setting
};

// Sends the report when every condition holds and "StatsDone" is not yet set; sets "StatsDone" before
// sending, so a failed post is never repeated. gather is asked for the values only then. Returns the
// request sent, or null.
WWW* SendHardwareStatsOnce(const HardwareStatsConditions& conditions, HardwareStatsValues (*gather)());
void ReleaseHardwareStatsRequest();
WWW* GetHardwareStatsRequest();

// The report's pieces, public for the platform layer and for tests.
EngineString BuildHardwareStatsBody(const HardwareStatsValues& values, const char* salt);
// Blank -> "+"; control bytes, bytes above 0x7E and @&;:<>=?"'/\!#%+ -> "%" and two lower-case hex digits.
EngineString UrlEscapeFormValue(const EngineString& value);
// The driver text and the character before it removed from the version, when it occurs at 2 or later.
EngineString StripDriverFromVersion(const EngineString& version, const EngineString& driver);
// Bits 0x40, 0x800, 0x40000000 and 0x80000000 always; 0x1000000 with depth textures, 0x2000000 with
// shadow-comparison sampling; bits 0..3 (build information) are 0 for a player build.
int MakeHardwareStatsFlags(bool depthTextures, bool shadowComparison);
// MD5 of the bytes into digest; always 1.
int ComputeMD5(const void* data, size_t length, uint8_t digest[16]);
// The per-installation random device identifier (32 lower-case hex digits), made on first use and kept
// in the preference "InstallIdentifier".
EngineString GetInstallIdentifier();

#pragma once
// DeviceProfile: what the phone would answer and Linux cannot: the OS version, the device model and
// idiom, the screen in points with its scale and DPI, and whether Metal, the game service and a
// camera are there. The shell reads it at launch to set its OS version flags, to choose the
// rendering interface and to size its screen; tests switch profiles to reach each branch.
//
// A profile comes from a property-list file (a dictionary with the keys below) and from single
// "key=value" settings given on the command line, applied over the defaults in that order.
//
//   key           type     default      meaning
//   OSVersion     string   "8.2"        the system version string, compared numerically
//   Model         string   "iPhone7,2"  the device model string
//   Idiom         string   "phone"      "phone" or "pad"
//   ScreenWidth   integer  375          main screen width in points (portrait)
//   ScreenHeight  integer  667          main screen height in points (portrait)
//   Scale         real     2            pixels per point
//   DPI           real     326          pixels per inch
//   Metal         bool     false        a Metal device exists
//   GameService   bool     true         the game service can be reached
//   Camera        bool     false        a camera can be opened
//
// Values are checked: sizes 1..16384, scale 1..4, DPI above 0; a bad value is refused with a reason
// and the profile keeps what it had.
#include <string>

#include "Platform/Host/PlatformDictionary.h"

namespace host
{
struct DeviceProfile
{
    std::string osVersion = "8.2";
    std::string model = "iPhone7,2";
    std::string idiom = "phone";
    int screenWidthPoints = 375;
    int screenHeightPoints = 667;
    float scale = 2.0f;
    float dpi = 326.0f;
    bool metalAvailable = false;
    bool gameServiceAvailable = true;
    bool cameraAvailable = false;
};

// Applies the keys present in the dictionary; false with a reason at the first bad value (the values
// before it are applied). Unknown keys are refused too, so a misspelt key does not pass silently.
bool ApplyDeviceProfile(const PlatformDictionary& settings, DeviceProfile& profile, std::string& error);
bool LoadDeviceProfile(const std::string& path, DeviceProfile& profile, std::string& error);
// One "key=value" setting; booleans take true/false/1/0/yes/no.
bool ApplyDeviceProfileSetting(const std::string& setting, DeviceProfile& profile, std::string& error);

// Numeric comparison of dotted version strings ("8.10" is above "8.2"; missing parts count as 0;
// the numeric prefix of each part counts). Answers -1, 0 or 1.
int CompareVersionStrings(const std::string& a, const std::string& b);
} // namespace host

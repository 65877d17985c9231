/*
 * Turns the hardware model string into a device generation, the generation into a screen density,
 * and a player setting into a render size. SetDeviceModel has to run first: AppGetDeviceGeneration
 * and AppGetScreenDPI work from the stored model and keep their results in statics that it resets.
 * The identifier is built once from the installation's own, and the idle timer is just a stored
 * flag here. No lock guards these statics.
 */
#include "Runtime/Platform/DeviceSettings.h"

#include <cctype>
#include <cstdlib>
#include <cstring>

#include "Runtime/Network/Web/HardwareStatsReport.h"

namespace
{
std::string s_Model;
int s_Generation = 0;
float s_ScreenDPI = -1.0f;
bool s_IdleTimerEnabled = true;

// A text shorter than the prefix, even an empty one, compares unequal and gives false.
bool StartsWith(const std::string& text, const char* prefix)
{
    return text.compare(0, std::strlen(prefix), prefix) == 0;
}

// The number after a "Model," prefix: the model's revision within its family.
int NumberAfter(const std::string& model, const char* prefix)
{
    // Valid only after StartsWith matched the same prefix, or the offset could pass the end of the
    // string. atoi gives 0 when no digit follows.
    return std::atoi(model.c_str() + std::strlen(prefix));
}
} // namespace

void SetDeviceModel(const std::string& model)
{
    s_Model = model;
    // Dropping both results makes the getters work from the new model instead of returning the old
    // one's values.
    s_Generation = 0;
    s_ScreenDPI = -1.0f;
}

const std::string& AppGetDeviceModel()
{
    return s_Model;
}

int DeviceGenerationForModel(const std::string& model)
{
    // Rows run from specific to general: the bare family tests must stay last, or they would catch
    // the known models. iPad4,5 gives number 5 and so 20, while iPad5,1 fails the >= 3 test and
    // falls through to 10002.
    if (model == "iPhone2,1")
        return 3;
    if (StartsWith(model, "iPhone3,"))
        return 8;
    if (StartsWith(model, "iPhone4,"))
        return 11;
    if (StartsWith(model, "iPhone5,"))
        return NumberAfter(model, "iPhone5,") < 3 ? 13 : 17;
    if (StartsWith(model, "iPhone6,"))
        return 18;
    if (StartsWith(model, "iPhone7,2"))
        return 21;
    if (StartsWith(model, "iPhone7,1"))
        return 22;
    if (model == "iPod4,1")
        return 9;
    if (StartsWith(model, "iPod5,"))
        return 14;
    if (StartsWith(model, "iPad2,"))
        return NumberAfter(model, "iPad2,") < 5 ? 10 : 15;
    if (StartsWith(model, "iPad3,"))
        return NumberAfter(model, "iPad3,") < 4 ? 12 : 16;
    if (StartsWith(model, "iPad4,"))
    {
        const int number = NumberAfter(model, "iPad4,");
        return number < 4 ? 19 : number < 7 ? 20 : 23;
    }
    if (StartsWith(model, "iPad5,") && NumberAfter(model, "iPad5,") >= 3)
        return 24;
    if (StartsWith(model, "iPhone"))
        return 10001;
    if (StartsWith(model, "iPad"))
        return 10002;
    if (StartsWith(model, "iPod"))
        return 10003;
    return 0;
}

int ScreenDPIForGeneration(int generation)
{
    switch (generation)
    {
    case 3:
    case 15:
        return 163;
    case 10:
        return 132;
    case 12:
    case 16:
    case 19:
    case 24:
    case 10002:
        return 264;
    case 22:
        return 401;
    case 8:
    case 9:
    case 11:
    case 13:
    case 14:
    case 17:
    case 18:
    case 20:
    case 21:
    case 23:
    case 10001:
    case 10003:
        return 326;
    default:
        return -1;
    }
}

int AppGetDeviceGeneration()
{
    // 0 also means not worked out yet, so an unknown model goes through the table again on each
    // call.
    if (s_Generation == 0)
        s_Generation = DeviceGenerationForModel(s_Model);
    return s_Generation;
}

float AppGetScreenDPI()
{
    const int dpi = ScreenDPIForGeneration(AppGetDeviceGeneration());
    if (dpi > 0)
        s_ScreenDPI = float(dpi);
    return s_ScreenDPI;
}

const std::string& AppGetVendorIdentifier()
{
    static const std::string s_Identifier = [] {
        const EngineString digits = GetInstallIdentifier();
        std::string uuid;
        for (size_t i = 0; i < digits.size(); ++i)
        {
            // The index counts source digits, not output characters, so the four hyphens cut 32
            // digits into groups of 8, 4, 4, 4 and 12.
            if (i == 8 || i == 12 || i == 16 || i == 20)
                uuid += '-';
            uuid += static_cast<char>(std::toupper(static_cast<unsigned char>(digits[i])));
        }
        return uuid;
    }();
    return s_Identifier;
}

const std::string& AppGetDeviceIdentifier()
{
    return AppGetVendorIdentifier();
}

bool IsIdleTimerEnabled()
{
    return s_IdleTimerEnabled;
}

void SetIdleTimerEnabled(bool enabled)
{
    s_IdleTimerEnabled = enabled;
}

void TargetRenderSize(int setting, int generation, int screenWidth, int screenHeight, int& width, int& height)
{
    width = 0;
    height = 0;
    switch (setting)
    {
    case 3:
    {
        // The casts below drop fractions. A 1536 by 2048 screen with a generation other than 8
        // gives 1152 by 1536.
        const float factor = generation == 8 ? 0.6f : 0.75f;
        width = int(float(screenWidth) * factor);
        height = int(float(screenHeight) * factor);
        break;
    }
    case 4:
        if (generation == 8)
        {
            width = int(float(screenWidth) * 0.8f);
            height = int(float(screenHeight) * 0.8f);
        }
        break;
    case 5:
        width = 320;
        height = 480;
        break;
    case 6:
        width = 640;
        height = 960;
        break;
    case 7:
        width = 768;
        height = 1024;
        break;
    default:
        break;
    }
}

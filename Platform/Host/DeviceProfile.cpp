/*
 * Fills a device profile from named settings and compares dotted version strings. Dictionary
 * entries are first turned into text, so a property-list file and a single KEY=VALUE setting end
 * in the same parser, with the same checks and error wording. Each value is checked before its
 * field is written, so a refused one leaves that field alone. The functions share no state beyond
 * the profile and error string the caller passes in.
 */
#include "Platform/Host/DeviceProfile.h"

#include <cerrno>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace host
{
namespace
{
bool ParseBool(const std::string& text, bool& out)
{
    if (text == "true" || text == "1" || text == "yes")
        out = true;
    else if (text == "false" || text == "0" || text == "no")
        out = false;
    else
        return false;
    return true;
}

bool ParseNumber(const std::string& text, double& out)
{
    char* end = nullptr;
    // strtod sets errno on a range error but does not clear it on success, so a stale value would
    // fail a good number. The end checks refuse empty text and trailing characters such as "2x",
    // and isfinite refuses "nan" and "inf", which strtod accepts.
    errno = 0;
    out = std::strtod(text.c_str(), &end);
    return errno == 0 && end != text.c_str() && *end == 0 && std::isfinite(out);
}

// One key from its text form; the type of the key decides how the text reads.
bool ApplyValue(const std::string& key, const std::string& text, DeviceProfile& profile, std::string& error)
{
    double number = 0.0;
    if (key == "OSVersion" || key == "Model" || key == "Idiom")
    {
        if (key == "Idiom" && text != "phone" && text != "pad")
        {
            error = "Idiom must be phone or pad, not " + text;
            return false;
        }
        (key == "OSVersion" ? profile.osVersion : key == "Model" ? profile.model : profile.idiom) = text;
        return true;
    }
    if (key == "Metal" || key == "GameService" || key == "Camera")
    {
        bool value = false;
        if (!ParseBool(text, value))
        {
            error = key + " must be true or false, not " + text;
            return false;
        }
        (key == "Metal" ? profile.metalAvailable : key == "GameService" ? profile.gameServiceAvailable
                                                                         : profile.cameraAvailable) = value;
        return true;
    }
    if (key == "ScreenWidth" || key == "ScreenHeight")
    {
        // The range test comes before the cast, so int(number) cannot overflow; 375.5 fails
        // because its floor is 375.
        if (!ParseNumber(text, number) || number < 1 || number > 16384 || number != std::floor(number))
        {
            error = key + " must be a whole number of points from 1 to 16384, not " + text;
            return false;
        }
        (key == "ScreenWidth" ? profile.screenWidthPoints : profile.screenHeightPoints) = int(number);
        return true;
    }
    if (key == "Scale" || key == "DPI")
    {
        const bool valid = ParseNumber(text, number) && (key == "Scale" ? number >= 1 && number <= 4 : number > 0);
        if (!valid)
        {
            error = key == "Scale" ? "Scale must be from 1 to 4, not " + text : "DPI must be above 0, not " + text;
            return false;
        }
        (key == "Scale" ? profile.scale : profile.dpi) = float(number);
        return true;
    }
    error = "unknown device profile key " + key;
    return false;
}

std::string ValueText(const PlatformDictionary& settings, const std::string& key)
{
    if (key == "OSVersion" || key == "Model" || key == "Idiom")
        return settings.GetString(key, "");
    if (key == "Metal" || key == "GameService" || key == "Camera")
        return settings.GetBool(key, false) ? "true" : "false";
    char text[64];
    // Seventeen significant digits bring a double back unchanged through strtod. When GetReal
    // answers the NaN default, the text fails ParseNumber for a numeric key; an unknown key also
    // comes this way and is refused by name in ApplyValue.
    std::snprintf(text, sizeof(text), "%.17g", settings.GetReal(key, std::nan("")));
    return text;
}

// Splits at dots and reads each part's leading number: "8.10" gives {8, 10} and "8.2b3" gives {8,
// 2}. A part that starts with no number counts as 0, so an empty string gives {0}.
std::vector<long> VersionParts(const std::string& version)
{
    std::vector<long> parts;
    size_t start = 0;
    while (start <= version.size())
    {
        const size_t dot = version.find('.', start);
        const std::string part = version.substr(start, dot == std::string::npos ? std::string::npos : dot - start);
        parts.push_back(std::strtol(part.c_str(), nullptr, 10));
        if (dot == std::string::npos)
            break;
        start = dot + 1;
    }
    return parts;
}
} // namespace

bool ApplyDeviceProfile(const PlatformDictionary& settings, DeviceProfile& profile, std::string& error)
{
    for (const std::string& key : settings.Keys())
        if (!ApplyValue(key, ValueText(settings, key), profile, error))
            return false;
    return true;
}

bool LoadDeviceProfile(const std::string& path, DeviceProfile& profile, std::string& error)
{
    PlatformDictionary settings;
    std::string reason;
    if (!settings.Load(path, reason))
    {
        error = "device profile " + path + ": " + reason;
        return false;
    }
    if (!ApplyDeviceProfile(settings, profile, reason))
    {
        error = "device profile " + path + ": " + reason;
        return false;
    }
    return true;
}

bool ApplyDeviceProfileSetting(const std::string& setting, DeviceProfile& profile, std::string& error)
{
    // Only the first '=' splits, so "Model=a=b" sets the model to "a=b"; an empty value still
    // reaches ApplyValue.
    const size_t equals = setting.find('=');
    if (equals == std::string::npos || equals == 0)
    {
        error = "a device setting reads KEY=VALUE, not " + setting;
        return false;
    }
    return ApplyValue(setting.substr(0, equals), setting.substr(equals + 1), profile, error);
}

int CompareVersionStrings(const std::string& a, const std::string& b)
{
    const std::vector<long> left = VersionParts(a);
    const std::vector<long> right = VersionParts(b);
    // The longer list sets the count and the shorter one is padded with zeros, so "8" equals
    // "8.0". "8.10" against "8.2" is decided at index 1, where 10 is above 2, and answers 1.
    for (size_t i = 0; i < std::max(left.size(), right.size()); ++i)
    {
        const long l = i < left.size() ? left[i] : 0;
        const long r = i < right.size() ? right[i] : 0;
        if (l != r)
            return l < r ? -1 : 1;
    }
    return 0;
}
} // namespace host

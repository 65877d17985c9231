/*
 * Posts a form-encoded hardware report at most once per stored "StatsDone" preference, and only
 * for a player who opted in. The settings must be in place first; SendHardwareStatsOnce then
 * checks its conditions, gathers the values, adds the install identifier, builds the body with its
 * salted hash and starts the request. Settings, loopback switch and current request are file-level
 * variables without a lock, so callers must keep these calls from overlapping.
 */
#include "Runtime/Network/Web/HardwareStatsReport.h"

#include <openssl/evp.h>
#include <sys/random.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <strings.h>

#include "Platform/Host/PlatformDictionary.h"

#include "Runtime/Core/Utilities/Logging.h"
#include "Runtime/Core/Utilities/Preferences.h"
#include "Runtime/Network/Web/WWW.h"
#include "Runtime/Network/Web/WebUrl.h"

namespace
{
HardwareStatsSettings s_HardwareStatsSettings;
bool s_HardwareStatsAllowLoopbackHttp;
// Holds the reference that ReleaseHardwareStatsRequest gives up. Pointers handed to callers are
// borrowed and must not be used after that call.
WWW* s_HardwareStatsRequest;

constexpr char kLowerHexDigits[] = "0123456789abcdef";

// The longest 32-bit value, -2147483648, needs 12 bytes with its terminator, so 16 are enough.
void AppendDecimal(EngineString& text, int value)
{
    char digits[16];
    std::snprintf(digits, sizeof(digits), "%d", value);
    text += digits;
}

bool IsAllowedStatsAddress(const EngineString& url)
{
    const WebUrlParts parts = SplitWebUrl(url.c_str());
    if (!parts.error.empty())
        return false;
    if (parts.isHttps)
        return true;
    // 16 is the length of the compared prefix. The character after it must be the end, a colon or
    // a slash, so a longer host name that merely begins with the same text is refused.
    return s_HardwareStatsAllowLoopbackHttp && std::strncmp(url.c_str(), "http://127.0.0.1", 16) == 0 &&
           (url.size() == 16 || url[16] == ':' || url[16] == '/');
}
} // namespace

void SetHardwareStatsSettings(const HardwareStatsSettings& settings)
{
    s_HardwareStatsSettings = settings;
}

const HardwareStatsSettings& GetHardwareStatsSettings()
{
    return s_HardwareStatsSettings;
}

// A missing file is not reported, but one that exists and fails to load is. Either way the current
// settings are replaced by what the dictionary then returns.
void LoadHardwareStatsSettings(const char* path)
{
    HardwareStatsSettings settings;
    host::PlatformDictionary information;
    std::string error;
    struct stat status;
    if (stat(path, &status) == 0 && !information.Load(path, error))
    {
        EngineString message = "The hardware statistics settings cannot be read from ";
        message += path;
        message += ": ";
        message += error.c_str();
        ErrorString(message.c_str());
    }
    settings.url = information.GetString("Zentu_HardwareStatsURL").c_str();
    settings.salt = information.GetString("Zentu_HardwareStatsSalt").c_str();
    SetHardwareStatsSettings(settings);
}

void SetHardwareStatsAllowLoopbackHttp(bool allow)
{
    s_HardwareStatsAllowLoopbackHttp = allow;
}

// A space becomes a plus sign; control bytes, bytes above 0x7E and the listed punctuation become a
// percent sign and two lower-case hex digits. "a b&c" gives "a+b%26c". Three output characters per
// input byte is the worst case, which the reserve covers.
EngineString UrlEscapeFormValue(const EngineString& value)
{
    static constexpr char kEscapedPunctuation[] = "@&;:<>=?\"'/\\!#%+";
    EngineString escaped;
    escaped.reserve(value.size() * 3);
    for (const char character : value)
    {
        // Where char is signed, bytes from 0x80 up would be negative and give a negative index
        // into the digit table.
        const auto byte = static_cast<unsigned char>(character);
        if (byte == ' ')
            escaped += '+';
        else if (byte < 0x20 || byte > 0x7E || std::strchr(kEscapedPunctuation, byte) != nullptr)
        {
            escaped += '%';
            escaped += kLowerHexDigits[byte >> 4];
            escaped += kLowerHexDigits[byte & 15];
        }
        else
            escaped += character;
    }
    return escaped;
}

// Removes the driver text and the one character before it: "4.6 drv 12" with driver "drv 12" is
// found at 4, and erasing 7 characters from 3 leaves "4.6". A match at 0 or 1 returns the version
// unchanged, since nothing would remain in front and position - 1 would wrap at 0.
EngineString StripDriverFromVersion(const EngineString& version, const EngineString& driver)
{
    if (driver.empty())
        return version;
    const size_t position = version.find(driver);
    if (position == EngineString::npos || position < 2)
        return version;
    EngineString stripped = version;
    stripped.erase(position - 1, driver.size() + 1);
    return stripped;
}

int MakeHardwareStatsFlags(bool depthTextures, bool shadowComparison)
{
    uint32_t flags = 0x40u | 0x800u | 0x40000000u | 0x80000000u;
    if (depthTextures)
        flags |= 0x1000000u;
    if (shadowComparison)
        flags |= 0x2000000u;
    // The top bit is always set, so the result is negative and is sent that way: with both
    // arguments false it is -1073739712.
    return static_cast<int>(flags);
}

int ComputeMD5(const void* data, size_t length, uint8_t digest[16])
{
    unsigned int digestLength = 16;
    EVP_Digest(data, length, digest, &digestLength, EVP_md5(), nullptr);
    return 1;
}

// The hash covers the salt and six values in this order, joined without separators and before
// escaping. A receiver that recomputes it must use the unescaped values in the same order. The
// other fields of the body are not covered.
EngineString BuildHardwareStatsBody(const HardwareStatsValues& values, const char* salt)
{
    EngineString hashed = salt;
    hashed += values.uuid;
    hashed += values.os;
    hashed += values.cpu;
    hashed += values.gfxName;
    hashed += values.gfxVendor;
    hashed += values.gfxVersion;
    uint8_t digest[16];
    ComputeMD5(hashed.data(), hashed.size(), digest);
    char hash[33];
    for (int i = 0; i < 16; ++i)
    {
        hash[i * 2] = kLowerHexDigits[digest[i] >> 4];
        hash[i * 2 + 1] = kLowerHexDigits[digest[i] & 15];
    }
    hash[32] = '\0';

    char screen[32];
    // Two 10-digit numbers, the separator and the terminator need 24 bytes. Escaping later turns
    // "1920 x 1080" into "1920+x+1080".
    std::snprintf(screen, sizeof(screen), "%u x %u", values.screenWidth, values.screenHeight);
    EngineString body = "os=" + UrlEscapeFormValue(values.os);
    body += "&cpu=" + UrlEscapeFormValue(values.cpu);
    body += "&gfxname=" + UrlEscapeFormValue(values.gfxName);
    body += "&gfxvendor=" + UrlEscapeFormValue(values.gfxVendor);
    body += "&gfxversion=" + UrlEscapeFormValue(values.gfxVersion);
    body += "&gfxdriver=" + UrlEscapeFormValue(values.gfxDriver);
    body += "&cpucount=";
    AppendDecimal(body, values.cpuCount);
    body += "&ram=";
    AppendDecimal(body, values.ramMB);
    body += "&vram=";
    AppendDecimal(body, values.vramMB);
    body += "&screen=" + UrlEscapeFormValue(screen);
    body += "&platform=";
    AppendDecimal(body, 8);
    body += "&flags=";
    AppendDecimal(body, values.flags);
    body += "&hash=";
    body += hash;
    body += "&appId=" + UrlEscapeFormValue(values.appId);
    // The identifier is our own hex text; model, version and build are the player's own values.
    body += "&uuid=" + values.uuid;
    body += "&model=" + values.model;
    body += "&zentu=";
    body += kWebRequestEngineVersion;
    body += "&build=" + values.build;
    if (!values.projectId.empty())
        body += "&projectId=" + values.projectId;
    return body;
}

// A stored identifier is reused if it has 32 characters; otherwise 16 new bytes are written as 32
// hex digits and stored, so later calls return the same text.
EngineString GetInstallIdentifier()
{
    EngineString identifier = GetStringPreference("InstallIdentifier");
    if (identifier.size() == 32)
        return identifier;
    uint8_t random[16] = {};
    size_t filled = 0;
    // getrandom may deliver fewer bytes than asked for, so each pass continues behind those
    // already filled.
    while (filled < sizeof(random))
    {
        const ssize_t got = getrandom(random + filled, sizeof(random) - filled, 0);
        if (got <= 0)
            break;
        filled += static_cast<size_t>(got);
    }
    identifier.clear();
    for (const uint8_t byte : random)
    {
        identifier += kLowerHexDigits[byte >> 4];
        identifier += kLowerHexDigits[byte & 15];
    }
    SetStringPreference("InstallIdentifier", identifier.c_str());
    return identifier;
}

WWW* SendHardwareStatsOnce(const HardwareStatsConditions& conditions, HardwareStatsValues (*gather)())
{
    // These conditions end the call quietly, as do a missing address or opt-in below. The error
    // message is reserved for players who opted in with an address configured.
    if (!conditions.interactivePlayer || !conditions.submitAnalytics || GetBoolPreference("StatsDone", false))
        return nullptr;
    const HardwareStatsSettings& settings = s_HardwareStatsSettings;
    if (settings.url.empty() || !GetBoolPreference("HardwareStatsOptIn", false))
        return nullptr;
    if (settings.salt.empty() || !IsAllowedStatsAddress(settings.url))
    {
        ErrorString("The hardware statistics report is not sent: it needs an https address and a salt.");
        return nullptr;
    }
    // Stored before anything is gathered or sent, so a failed request is not repeated at the next
    // start.
    SetBoolPreference("StatsDone", true);
    HardwareStatsValues values = gather();
    // Replaces whatever identifier the gather function filled in.
    values.uuid = GetInstallIdentifier();
    const EngineString body = BuildHardwareStatsBody(values, settings.salt.c_str());
    HeaderMap headers;
    headers["Content-Type"] = "application/x-www-form-urlencoded";
    // Drops an earlier request before the pointer is overwritten, which would otherwise lose its
    // reference.
    ReleaseHardwareStatsRequest();
    s_HardwareStatsRequest = WWW::Create(settings.url.c_str(), body.data(), static_cast<int64_t>(body.size()), headers);
    return s_HardwareStatsRequest;
}

// Clearing the pointer makes a second call do nothing.
void ReleaseHardwareStatsRequest()
{
    if (s_HardwareStatsRequest == nullptr)
        return;
    s_HardwareStatsRequest->Release();
    s_HardwareStatsRequest = nullptr;
}

WWW* GetHardwareStatsRequest()
{
    return s_HardwareStatsRequest;
}

/*
 * Cuts the file extension out of a URL and looks extensions up in a small table of sound type
 * numbers. The streaming test builds on that lookup, so a new table row counts as streamable at
 * once unless its number is 0 or the Ogg Vorbis one.
 */
#include "Runtime/Audio/AudioTypes.h"

#include <cctype>
#include <cstring>

namespace
{
struct ExtensionType
{
    const char* extension;
    int type;
};
constexpr ExtensionType kExtensionTypes[] = {{"ogg", 14}, {"mp2", 13}, {"mp3", 13}, {"wav", 20},
                                             {"it", 10},  {"xm", 21},  {"s3m", 17}, {"mod", 12}};
constexpr int kOggVorbisType = 14;

bool EqualsIgnoringCase(const char* a, const char* b)
{
    for (; *a != '\0' && *b != '\0'; ++a, ++b)
        if (std::tolower(static_cast<unsigned char>(*a)) != std::tolower(static_cast<unsigned char>(*b)))
            return false;
    // Both strings must end together, so "mp" does not match "mp3".
    return *a == *b;
}
} // namespace

int GetAudioTypeFromExtension(const char* extension)
{
    if (extension == nullptr)
        return 0;
    for (const ExtensionType& entry : kExtensionTypes)
        if (EqualsIgnoringCase(extension, entry.extension))
            return entry.type;
    return 0;
}

bool IsSupportedAudioExtension(const char* extension)
{
    const int type = GetAudioTypeFromExtension(extension);
    return type != 0 && type != kOggVorbisType;
}

void GetURLExtension(const char* url, char* extension, int capacity)
{
    extension[0] = '\0';
    if (url == nullptr || capacity < 1)
        return;
    const size_t pathEnd = std::strcspn(url, "?#");
    const char* dot = nullptr;
    for (size_t i = 0; i < pathEnd; ++i)
    {
        // A slash drops earlier dots: in a.b/clip.mp3?v=1.2 the path ends at 12, the dot kept is
        // at 8 and the length is 12 - 9 = 3.
        if (url[i] == '/')
            dot = nullptr;
        else if (url[i] == '.')
            dot = url + i;
    }
    if (dot == nullptr)
        return;
    const size_t length = pathEnd - size_t(dot + 1 - url);
    // The terminator needs room too; an extension that does not fit gives an empty result, not a
    // cut one.
    if (length >= size_t(capacity))
        return;
    std::memcpy(extension, dot + 1, length);
    extension[length] = '\0';
}

/*
 * Turns fontconfig's patterns into plain records, either for every installed face or for the one
 * best match. Both queries go through one shared start-up step and come back empty when it fails,
 * and both read their patterns with the same helper, so bold and italic are judged by the same
 * thresholds. The sort distances serve only to order the list and are dropped from the results.
 */
#include "Platform/Host/InstalledFonts.h"

#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <cstdlib>
#include <tuple>

namespace host
{
namespace
{
// A face as fontconfig describes it, with the values the list is sorted by.
struct ListedFace
{
    SystemFontInfo info;
    int widthDistance;
    int weightDistance;
};

std::string GetPatternString(FcPattern* pattern, const char* object)
{
    // Index 0 takes the first value when a face carries several, such as family names in different
    // languages. The string belongs to the pattern, so it is copied before the pattern is
    // destroyed.
    FcChar8* value = nullptr;
    if (FcPatternGetString(pattern, object, 0, &value) != FcResultMatch || value == nullptr)
        return std::string();
    return std::string(reinterpret_cast<const char*>(value));
}

int GetPatternInteger(FcPattern* pattern, const char* object, int fallback)
{
    // A missing property leaves the variable untouched, so the fallback stands.
    int value = fallback;
    FcPatternGetInteger(pattern, object, 0, &value);
    return value;
}

ListedFace DescribeFace(FcPattern* pattern)
{
    ListedFace face;
    face.info.name = GetPatternString(pattern, FC_FULLNAME);
    face.info.family = GetPatternString(pattern, FC_FAMILY);
    face.info.style = GetPatternString(pattern, FC_STYLE);
    face.info.path = GetPatternString(pattern, FC_FILE);
    const int weight = GetPatternInteger(pattern, FC_WEIGHT, FC_WEIGHT_REGULAR);
    const int width = GetPatternInteger(pattern, FC_WIDTH, FC_WIDTH_NORMAL);
    // Bold starts at fontconfig's 200, so semibold at 180 is not bold. Oblique counts as italic,
    // since only roman is excluded.
    face.info.bold = weight >= FC_WEIGHT_BOLD;
    face.info.italic = GetPatternInteger(pattern, FC_SLANT, FC_SLANT_ROMAN) != FC_SLANT_ROMAN;
    face.widthDistance = std::abs(width - FC_WIDTH_NORMAL);
    face.weightDistance = std::abs(weight - FC_WEIGHT_REGULAR);
    return face;
}

// fontconfig's configuration lives until FcFini, which the process calls at exit.
bool StartFontconfig()
{
    // The outcome of the single attempt is kept, so a failed start is not retried.
    static const bool started = [] {
        if (!FcInit())
            return false;
        std::atexit(&FcFini);
        return true;
    }();
    return started;
}

// The distances are swapped between the two sides so that larger ones sort first: with equal
// family and traits, a condensed face 25 from the normal width goes before one at 0, because 0 <
// 25 holds when the condensed face is a.
bool ListedBefore(const ListedFace& a, const ListedFace& b)
{
    const int aStyle = int(a.info.bold) | int(a.info.italic) << 1;
    const int bStyle = int(b.info.bold) | int(b.info.italic) << 1;
    return std::tie(a.info.family, aStyle, b.widthDistance, b.weightDistance, a.info.path) <
           std::tie(b.info.family, bStyle, a.widthDistance, a.weightDistance, b.info.path);
}
} // namespace

std::vector<SystemFontInfo> ListInstalledFonts()
{
    std::vector<SystemFontInfo> fonts;
    if (!StartFontconfig())
        return fonts;
    // An empty pattern matches every font. The object set names the properties the results carry,
    // so whatever DescribeFace reads must be listed in it.
    FcPattern* everything = FcPatternCreate();
    FcObjectSet* objects = FcObjectSetBuild(FC_FAMILY, FC_STYLE, FC_FULLNAME, FC_FILE, FC_WEIGHT, FC_WIDTH,
                                            FC_SLANT, static_cast<char*>(nullptr));
    FcFontSet* set = everything && objects ? FcFontList(nullptr, everything, objects) : nullptr;
    std::vector<ListedFace> faces;
    for (int i = 0; set != nullptr && i < set->nfont; ++i)
        faces.push_back(DescribeFace(set->fonts[i]));
    if (set)
        FcFontSetDestroy(set);
    if (objects)
        FcObjectSetDestroy(objects);
    if (everything)
        FcPatternDestroy(everything);
    std::sort(faces.begin(), faces.end(), &ListedBefore);
    fonts.reserve(faces.size());
    for (ListedFace& face : faces)
        fonts.push_back(std::move(face.info));
    return fonts;
}

SystemFontInfo MatchInstalledFont(const char* family, bool bold, bool italic)
{
    if (family == nullptr || !StartFontconfig())
        return SystemFontInfo();
    FcPattern* request = FcPatternCreate();
    if (request == nullptr)
        return SystemFontInfo();
    FcPatternAddString(request, FC_FAMILY, reinterpret_cast<const FcChar8*>(family));
    FcPatternAddInteger(request, FC_WEIGHT, bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
    FcPatternAddInteger(request, FC_SLANT, italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
    // fontconfig expects both substitutions before a match, in this order: the configuration's
    // rules, then defaults for properties still unset.
    FcConfigSubstitute(nullptr, request, FcMatchPattern);
    FcDefaultSubstitute(request);
    FcResult result = FcResultNoMatch;
    FcPattern* match = FcFontMatch(nullptr, request, &result);
    FcPatternDestroy(request);
    if (match == nullptr)
        return SystemFontInfo();
    SystemFontInfo info = DescribeFace(match).info;
    FcPatternDestroy(match);
    return info;
}

const char* const* GetPlatformFallbackFontNames()
{
    static const char* const kNames[] = {"Hiragino Kaku Gothic ProN", "Heiti TC", ".Sukhumvit Set UI", "AppleGothic",
                                         "Noto Sans Yi", "Helvetica", ".LastResort", nullptr};
    return kNames;
}
} // namespace host

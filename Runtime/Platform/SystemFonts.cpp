#include "Runtime/Platform/SystemFonts.h"

#include <fontconfig/fontconfig.h>

namespace
{
constexpr size_t kFontPathBufferSize = 256;

// fontconfig's match always answers some face, substituting a look-alike for a family it does not
// have; a listing by family answers only faces that carry the name (under any of their family names,
// compared as fontconfig compares them).
bool IsFamilyInstalled(const char* familyName)
{
    FcPattern* family = FcPatternCreate();
    FcObjectSet* objects = FcObjectSetBuild(FC_FAMILY, static_cast<char*>(nullptr));
    FcFontSet* faces = nullptr;
    if (family && objects && FcPatternAddString(family, FC_FAMILY, reinterpret_cast<const FcChar8*>(familyName)))
        faces = FcFontList(nullptr, family, objects);
    const bool installed = faces != nullptr && faces->nfont > 0;
    if (faces)
        FcFontSetDestroy(faces);
    if (objects)
        FcObjectSetDestroy(objects);
    if (family)
        FcPatternDestroy(family);
    return installed;
}
} // namespace

SystemFontInfo GetSystemFontInfo(const host::SystemFontInfo& face)
{
    SystemFontInfo info = face;
    if (info.path.size() >= kFontPathBufferSize)
        info.path.clear();
    return info;
}

SystemFontInfo FindSystemFont(const char* familyName, bool bold, bool italic)
{
    if (familyName == nullptr || *familyName == '\0')
        return SystemFontInfo();
    const host::SystemFontInfo match = host::MatchInstalledFont(familyName, bold, italic);
    if (match.family.empty() || !IsFamilyInstalled(familyName))
        return SystemFontInfo();
    return GetSystemFontInfo(match);
}

std::vector<SystemFontInfo> ListSystemFonts()
{
    std::vector<SystemFontInfo> fonts = host::ListInstalledFonts();
    for (SystemFontInfo& font : fonts)
        font = GetSystemFontInfo(font);
    return fonts;
}

const char* const* PlatformFallbackFontNames()
{
    return host::GetPlatformFallbackFontNames();
}

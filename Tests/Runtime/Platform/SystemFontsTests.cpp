/*
 * Checks the lookup and listing of installed fonts, which fontconfig provides through the host
 * layer, and their conversion into SystemFontInfo. The tests run against the machine's real fonts,
 * so the DejaVu families must be installed. Only the path length test builds its face by hand.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "Runtime/Platform/SystemFonts.h"

namespace
{
TEST(SystemFonts, InstalledFamilyGivesItsFaceWithTraits)
{
    const SystemFontInfo regular = FindSystemFont("DejaVu Sans", false, false);
    ASSERT_EQ("DejaVu Sans", regular.family);
    EXPECT_FALSE(regular.bold);
    EXPECT_FALSE(regular.italic);
    EXPECT_NE(std::string::npos, regular.path.find("DejaVuSans")) << regular.path;

    // Case is ignored when matching, and the answer carries the family name as the font spells it.
    const SystemFontInfo boldItalic = FindSystemFont("dejavu sans", true, true);
    EXPECT_EQ("DejaVu Sans", boldItalic.family);
    EXPECT_TRUE(boldItalic.bold);
    EXPECT_TRUE(boldItalic.italic);
    EXPECT_NE(regular.path, boldItalic.path);

    // A face may carry several family names; the second one names an installed family too.
    EXPECT_NE(std::string::npos, FindSystemFont("DejaVu Sans Condensed", false, false).path.find("Condensed"));
}

TEST(SystemFonts, UnknownFamilyGivesEmptyInfoThoughFontconfigSubstitutes)
{
    const char* family = "Qwzx Not Installed Sans";
    // Fontconfig offers a substitute for a family it lacks. This makes sure it does so here, so
    // the empty answer below comes from FindSystemFont turning the substitute down.
    ASSERT_FALSE(host::MatchInstalledFont(family, false, false).family.empty());

    const SystemFontInfo info = FindSystemFont(family, true, false);
    EXPECT_TRUE(info.name.empty());
    EXPECT_TRUE(info.family.empty());
    EXPECT_TRUE(info.style.empty());
    EXPECT_TRUE(info.path.empty());
    EXPECT_FALSE(info.bold);
    EXPECT_FALSE(info.italic);
    EXPECT_TRUE(FindSystemFont("", false, false).family.empty());
    EXPECT_TRUE(FindSystemFont(nullptr, false, false).family.empty());
}

TEST(SystemFonts, PathMustFitTheBufferWithItsTerminator)
{
    host::SystemFontInfo face;
    face.name = "Long";
    face.family = "Long";
    face.bold = true;
    // The path buffer holds 256 bytes with the terminator: 255 characters fit, 256 do not. A path
    // that is too long becomes empty instead of being cut, and the other fields are still filled
    // in.
    for (size_t length : {size_t(255), size_t(256), size_t(300)})
    {
        face.path = "/" + std::string(length - 1, 'f');
        const SystemFontInfo info = GetSystemFontInfo(face);
        EXPECT_EQ(length < 256 ? face.path : std::string(), info.path) << length;
        EXPECT_EQ("Long", info.family);
        EXPECT_TRUE(info.bold);
    }
}

TEST(SystemFonts, ListHoldsEveryInstalledFace)
{
    const std::vector<SystemFontInfo> fonts = ListSystemFonts();
    // Equal counts show that the conversion leaves out no face.
    ASSERT_EQ(host::ListInstalledFonts().size(), fonts.size());
    bool sansMono = false;
    for (const SystemFontInfo& font : fonts)
    {
        EXPECT_FALSE(font.family.empty());
        sansMono |= font.family == "DejaVu Sans Mono";
    }
    EXPECT_TRUE(sansMono);
}

TEST(SystemFonts, FallbackNamesEndWithLastResort)
{
    const char* const* names = PlatformFallbackFontNames();
    int count = 0;
    // The list carries no length; a null pointer ends it.
    while (names[count] != nullptr)
        ++count;
    ASSERT_EQ(7, count);
    EXPECT_STREQ("Hiragino Kaku Gothic ProN", names[0]);
    EXPECT_STREQ(".LastResort", names[6]);
}
} // namespace

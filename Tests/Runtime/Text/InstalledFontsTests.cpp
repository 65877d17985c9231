/*
 * Checks the host's font listing, its lookup by family and traits, and its list of fallback names.
 * The first two tests read the fonts really installed on the machine, so they need the DejaVu Sans
 * files.
 */
#include <algorithm>

#include <gtest/gtest.h>

#include "Platform/Host/InstalledFonts.h"

namespace
{
bool EndsWith(const std::string& text, const std::string& end)
{
    // The length test comes first because the subtraction is unsigned and would wrap for a text
    // shorter than the ending.
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// fonts-dejavu-core installs several regular "DejaVu Sans" files (book, condensed, extra light); the
// font engine keeps the last record of a family and traits, which must be the plain book face.
TEST(InstalledFontsTest, PlainFaceIsTheLastOfItsFamilyAndTraits)
{
    const std::vector<host::SystemFontInfo> fonts = host::ListInstalledFonts();
    const host::SystemFontInfo* last = nullptr;
    int regular = 0;
    for (const host::SystemFontInfo& font : fonts)
        if (font.family == "DejaVu Sans" && !font.bold && !font.italic)
        {
            // Overwritten at each match, so the loop leaves the last one.
            last = &font;
            ++regular;
        }
    ASSERT_NE(nullptr, last);
    // With a single regular record, being last would prove nothing.
    EXPECT_GE(regular, 2);
    EXPECT_TRUE(EndsWith(last->path, "/DejaVuSans.ttf")) << last->path;
    // Only families are compared, so records of one family may stand in any order here; the path
    // check above pins down which comes last.
    EXPECT_TRUE(std::is_sorted(fonts.begin(), fonts.end(), [](const host::SystemFontInfo& a,
                                                               const host::SystemFontInfo& b) {
        return a.family < b.family;
    }));
}

TEST(InstalledFontsTest, MatchGivesTheFaceWithTheTraits)
{
    const host::SystemFontInfo bold = host::MatchInstalledFont("DejaVu Sans", true, false);
    EXPECT_EQ("DejaVu Sans", bold.family);
    EXPECT_TRUE(bold.bold);
    EXPECT_FALSE(bold.italic);
    EXPECT_TRUE(EndsWith(bold.path, "/DejaVuSans-Bold.ttf")) << bold.path;
}

TEST(InstalledFontsTest, FallbackNamesEndWithNull)
{
    const char* const* names = host::GetPlatformFallbackFontNames();
    int count = 0;
    while (names[count] != nullptr)
        ++count;
    EXPECT_EQ(7, count);
    EXPECT_STREQ(".LastResort", names[6]);
}
} // namespace

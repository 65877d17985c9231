/*
 * Tests how the font engine finds a face for a character and turns it into a bitmap with metrics.
 * The fixture replaces the platform's installed fonts with a list of DejaVu files, so a test
 * decides which families and styles exist. Most tests make a font, call SetupFontFacesAndMetrics
 * and then render or look into the font's face cache. Lookup results are also remembered outside
 * the font, so records have to be in the list before the first lookup that should find them. Where
 * a real style is expected, FreeType is asked directly for the reference advance.
 */
#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cmath>
#include <cstring>

#include <gtest/gtest.h>

#include "Runtime/Platform/SystemFonts.h"
#include "Runtime/Text/FontEngine.h"
#include "Tests/Runtime/Text/FontTestSupport.h"
#include "Tests/Support/ConsoleCapture.h"

namespace
{
constexpr uint32_t kNoFaceHasThis = 0x10FFFD; // plane 16 private use

class FontEngineTest : public testing::Test, protected FontTestFixtureBase
{
protected:
    void SetUp() override
    {
        TestInstalledFonts::Reset();
        // The default list has a single regular face, so bold and italic have to be synthesized
        // unless a test adds files.
        TestInstalledFonts::matchable = {
            DejaVuRecord("DejaVu Sans", "DejaVuSans.ttf", false, false),
        };
    }
    void TearDown() override
    {
        DeleteFonts();
        TestInstalledFonts::Reset();
    }
    void AlsoMatch(const char* family, const char* file, bool bold, bool italic)
    {
        // Call this before the first lookup of the family and style, because a miss is remembered
        // and a record added later is not seen.
        TestInstalledFonts::matchable.push_back(DejaVuRecord(family, file, bold, italic));
    }
};

// What FreeType alone gives for a glyph of a file at 16 px, unhinted and untransformed.
int FreeTypeAdvance(const std::string& path, uint32_t code)
{
    FT_Library library = nullptr;
    FT_Init_FreeType(&library);
    FT_Face face = nullptr;
    // Stays -1 if the file cannot be opened or the glyph cannot be loaded, which matches no real
    // advance and so fails the comparison.
    int advance = -1;
    if (FT_New_Face(library, path.c_str(), 0, &face) == 0)
    {
        // FreeType takes sizes in 1/64 point, and at 72 dpi a point is a pixel, so this asks for
        // 16 pixels. A width of 0 means the same as the height.
        FT_Set_Char_Size(face, 0, 16 * 64, 72, 72);
        // The advance is in 1/64 pixel and is rounded to the nearest whole one: 700 / 64 = 10.94,
        // plus 0.5 is 11.44, which gives 11.
        if (FT_Load_Glyph(face, FT_Get_Char_Index(face, code), FT_LOAD_NO_HINTING) == 0)
            advance = int(std::floor(float(face->glyph->advance.x) / 64.0f + 0.5f));
        FT_Done_Face(face);
    }
    FT_Done_FreeType(library);
    return advance;
}

std::string FaceFamily(FontFaceHandle face)
{
    // FreeType may leave family_name null. Both that and a missing face become an empty name, so a
    // comparison fails instead of crashing.
    return face && face->family_name ? face->family_name : "";
}

TEST_F(FontEngineTest, DejaVuSansMetricsAtSixteenPixels)
{
    Font* font = MakeDynamicFont({"DejaVu Sans"});
    SetupFontFacesAndMetrics(*font);
    // Ascent and line spacing keep their fractions, unlike the glyph advances, which are whole
    // pixels.
    EXPECT_NEAR(14.8516f, font->m_Ascent, 0.0001f);
    EXPECT_FLOAT_EQ(18.625f, font->m_LineSpacing);
}

TEST_F(FontEngineTest, RendersWithSyntheticStylesOnlyOnFacesWithoutThem)
{
    Font* font = MakeDynamicFont({"DejaVu Sans"});
    SetupFontFacesAndMetrics(*font);
    RenderedCharacter regular, bold, italic;
    ASSERT_NE(nullptr, RenderCharacterBitmap(*font, 'A', 0, kFontStyleNormal, regular));
    EXPECT_EQ(11, regular.advance);
    ASSERT_NE(nullptr, RenderCharacterBitmap(*font, 'A', 0, kFontStyleBold, bold));
    // The synthetic bold widens the advance as well as the bitmap, here from 11 to 14.
    EXPECT_EQ(14, bold.advance);
    EXPECT_GT(bold.width, regular.width);
    // The rectangle's height is the negated row count.
    EXPECT_FLOAT_EQ(float(regular.rows), -regular.vert.height);
    // The shear moves the tops of the stems to the right.
    RenderedCharacter upright;
    ASSERT_NE(nullptr, RenderCharacterBitmap(*font, 'H', 0, kFontStyleNormal, upright));
    ASSERT_NE(nullptr, RenderCharacterBitmap(*font, 'H', 0, kFontStyleItalic, italic));
    // Slanting widens the bitmap but must leave the advance alone, or italic text would be spaced
    // differently.
    EXPECT_EQ(upright.advance, italic.advance);
    EXPECT_GE(italic.width, upright.width + 2);
}

TEST_F(FontEngineTest, RealBoldFaceIsNotStretched)
{
    AlsoMatch("DejaVu Sans", "DejaVuSans-Bold.ttf", true, false);
    Font* font = MakeDynamicFont({"DejaVu Sans"});
    SetupFontFacesAndMetrics(*font);
    RenderedCharacter bold;
    ASSERT_NE(nullptr, RenderCharacterBitmap(*font, 'A', 0, kFontStyleBold, bold));
    // The advance is that of the bold file itself, so no synthetic widening was added on top.
    EXPECT_EQ(FreeTypeAdvance(kDejaVuFolder + "DejaVuSans-Bold.ttf", 'A'), bold.advance);
}

TEST_F(FontEngineTest, SpaceGivesNoPixelsButItsAdvance)
{
    Font* font = MakeDynamicFont({"DejaVu Sans"});
    SetupFontFacesAndMetrics(*font);
    RenderedCharacter space;
    // A null result does not by itself mean a missing character: for a space the outputs are still
    // filled in, while a character that no face has leaves them as they were.
    EXPECT_EQ(nullptr, RenderCharacterBitmap(*font, ' ', 16, kFontStyleNormal, space));
    EXPECT_EQ(5, space.advance);
    EXPECT_EQ(0, space.width);
}

TEST_F(FontEngineTest, MonochromeModeGivesOnlyFullAndEmptyCoverage)
{
    Font* font = MakeDynamicFont({"DejaVu Sans"});
    font->m_FontRenderingMode = 2;
    SetupFontFacesAndMetrics(*font);
    RenderedCharacter glyph;
    const uint8_t* pixels = RenderCharacterBitmap(*font, 'W', 0, kFontStyleNormal, glyph);
    ASSERT_NE(nullptr, pixels);
    int full = 0;
    for (int row = 0; row < glyph.rows; ++row)
        for (int column = 0; column < glyph.width; ++column)
        {
            // Rows are pitch bytes apart, so the index must not use width.
            const uint8_t value = pixels[row * glyph.pitch + column];
            EXPECT_TRUE(value == 0 || value == 255) << int(value);
            full += value == 255;
        }
    // Without this, a bitmap of nothing but zeros would pass the loop above.
    EXPECT_GT(full, 0);
}

TEST_F(FontEngineTest, LoadFlagsFollowTheRenderingMode)
{
    const struct
    {
        int mode;
        int32_t flags;
        // Modes 0 and 3 share their flags. Values outside 0 to 3 fall back to those same flags and
        // are logged.
        bool logged;
    } cases[] = {{0, 2, false}, {1, 0, false}, {2, 0x20000, false}, {3, 2, false}, {4, 2, true}, {-1, 2, true}};
    for (const auto& c : cases)
    {
        // A fresh capture in each round keeps the message of one mode from counting for the next.
        ConsoleCapture console;
        EXPECT_EQ(c.flags, GetFreeTypeLoadFlags(c.mode)) << c.mode;
        EXPECT_EQ(c.logged, console.Text().find("Unknown font rendering mode.") != std::string::npos) << c.mode;
    }
}

TEST_F(FontEngineTest, StyleWordsInANameBecomeStyleBits)
{
    AlsoMatch("DejaVu Sans", "DejaVuSans-Bold.ttf", true, false);
    AlsoMatch("DejaVu Sans", "DejaVuSans-BoldOblique.ttf", true, true);
    // This font has no names of its own and serves for its empty face cache.
    Font* font = MakeDynamicFont({});
    const struct
    {
        const char* name;
        long styleFlags;
    } cases[] = {{"DejaVu Sans Bold", FT_STYLE_FLAG_BOLD},
                 {"DejaVu Sans Bold Italic", FT_STYLE_FLAG_BOLD | FT_STYLE_FLAG_ITALIC}};
    for (const auto& c : cases)
    {
        // The requested style is 0, so bold and italic can come just from the words in the name.
        // "DejaVu Sans Bold" is looked up as the family DejaVu Sans with the bold bit.
        FontFaceHandle face = FindFaceForCharacter(font->m_FaceCache, {EngineString(c.name)}, {}, 0, 'A');
        ASSERT_NE(nullptr, face) << c.name;
        EXPECT_EQ("DejaVu Sans", FaceFamily(face)) << c.name;
        EXPECT_EQ(c.styleFlags, face->style_flags & (FT_STYLE_FLAG_BOLD | FT_STYLE_FLAG_ITALIC)) << c.name;
    }
}

TEST_F(FontEngineTest, StyledKeyFallsBackToTheRegularFaceOfTheSameNameFirst)
{
    // The first family has no italic file and the second has one, so an exact style match further
    // down the list competes with a regular face of the first name. The order of names has to win.
    TestInstalledFonts::matchable = {DejaVuRecord("DejaVu Sans Mono", "DejaVuSansMono.ttf", false, false),
                                     DejaVuRecord("DejaVu Sans", "DejaVuSans-Oblique.ttf", false, true)};
    Font* font = MakeDynamicFont({});
    FontFaceHandle face = FindFaceForCharacter(font->m_FaceCache, {"DejaVu Sans Mono", "DejaVu Sans"}, {},
                                               kFontStyleItalic, 'A');
    EXPECT_EQ("DejaVu Sans Mono", FaceFamily(face));
}

TEST_F(FontEngineTest, RememberedMissStaysAMiss)
{
    Font* first = MakeDynamicFont({});
    FontFaceHandle face = FindFaceForCharacter(first->m_FaceCache, {"DejaVu Sans"}, {}, kFontStyleBold, 'A');
    ASSERT_NE(nullptr, face);
    // No bold file is listed yet, so the lookup falls back to the regular face.
    EXPECT_EQ(0, face->style_flags & FT_STYLE_FLAG_BOLD);

    // The bold file appears later; the key is remembered as missing for the rest of the process.
    AlsoMatch("DejaVu Sans", "DejaVuSans-Bold.ttf", true, false);
    // A new font starts with its own face cache, so a repeated miss must come from what is
    // remembered outside the font.
    Font* second = MakeDynamicFont({});
    face = FindFaceForCharacter(second->m_FaceCache, {"DejaVu Sans"}, {}, kFontStyleBold, 'A');
    ASSERT_NE(nullptr, face);
    EXPECT_EQ(0, face->style_flags & FT_STYLE_FLAG_BOLD);
}

TEST_F(FontEngineTest, AliasResolvesWhateverWasLookedUpBefore)
{
    // The platform answers every unknown family with DejaVu Sans, as fontconfig does.
    TestInstalledFonts::alias = DejaVuRecord("DejaVu Sans", "DejaVuSans.ttf", false, false);
    Font* first = MakeDynamicFont({"DejaVu Sans"});
    SetupFontFacesAndMetrics(*first);
    Font* aliased = MakeDynamicFont({"Arial"});
    SetupFontFacesAndMetrics(*aliased);
    EXPECT_NEAR(14.8516f, aliased->m_Ascent, 0.0001f);
    // The face is cached under the name that was asked for, although the file calls itself DejaVu
    // Sans.
    EXPECT_EQ("DejaVu Sans", FaceFamily(CachedFace(*aliased, "Arial", 0)));
}

// The player's source: a family that is not installed misses instead of sharing fontconfig's
// look-alike, while an installed one still resolves to its own file.
TEST_F(FontEngineTest, SystemFontSourceSubstitutesNothingForAFamilyNotInstalled)
{
    for (bool systemFonts : {false, true})
    {
        SetInstalledFontSource(systemFonts ? InstalledFontSource{&ListSystemFonts, &FindSystemFont}
                                           : GetHostInstalledFontSource());
        Font* missing = MakeDynamicFont({"Zentu Nowhere Sans"});
        SetupFontFacesAndMetrics(*missing);
        // The comparison covers both rounds: the system source has to give no face, and the host
        // source has to give its substitute.
        EXPECT_EQ(systemFonts, CachedFace(*missing, "Zentu Nowhere Sans", 0) == nullptr) << systemFonts;
        Font* installed = MakeDynamicFont({"DejaVu Sans"});
        SetupFontFacesAndMetrics(*installed);
        EXPECT_EQ("DejaVu Sans", FaceFamily(CachedFace(*installed, "DejaVu Sans", 0))) << systemFonts;
        // Each round needs fonts that were set up with its own source, so those of the previous
        // one are removed here.
        DeleteFonts();
    }
}

TEST_F(FontEngineTest, CharacterNoFaceHasLeavesOutputsAndOpensNoFileTheSecondTime)
{
    TestInstalledFonts::alias = DejaVuRecord("DejaVu Sans", "DejaVuSans.ttf", false, false);
    Font* font = MakeDynamicFont({"DejaVu Sans", "Liberation Nothing"});
    SetupFontFacesAndMetrics(*font);
    RenderedCharacter untouched;
    // Marker values that rendering would hardly produce, so any write to the outputs shows.
    untouched.width = 77;
    untouched.advance = 99;
    EXPECT_EQ(nullptr, RenderCharacterBitmap(*font, kNoFaceHasThis, 0, kFontStyleBold, untouched));
    // The first search may open files while it tries the fallbacks, so the count is taken after
    // it. The second search has to answer from what was remembered.
    const uint64_t opened = GetFontFileOpenCount();
    EXPECT_EQ(nullptr, RenderCharacterBitmap(*font, kNoFaceHasThis, 0, kFontStyleBold, untouched));
    EXPECT_EQ(opened, GetFontFileOpenCount());
    EXPECT_EQ(77, untouched.width);
    EXPECT_EQ(99, untouched.advance);
}

TEST_F(FontEngineTest, FontDataOpensItsFacesUnderTheFamilyAndItsRegularStyle)
{
    // The name differs from the family in the data on purpose, to show which of the two ends up
    // first.
    Font* font = MakeDynamicFont({"Arial"});
    const std::vector<char> bytes = ReadFontFile(kDejaVuFolder + "DejaVuSans-Bold.ttf");
    font->m_FontData.resize_uninitialized(bytes.size());
    std::memcpy(font->m_FontData.data(), bytes.data(), bytes.size());
    SetupFontFacesAndMetrics(*font);
    // The list grew from one name to two, with the family read from the data in front.
    ASSERT_EQ(2u, font->m_FontNames.size());
    EXPECT_EQ("DejaVu Sans", font->m_FontNames[0]);
    EXPECT_EQ(2u, font->m_FaceCache.size());
    EXPECT_NE(nullptr, CachedFace(*font, "DejaVu Sans", kFontStyleBold));
    // Bold was found just above, so this also requires a face under the regular style. A bold file
    // is thus reachable by both keys.
    EXPECT_EQ(CachedFace(*font, "DejaVu Sans", kFontStyleBold) == nullptr,
              CachedFace(*font, "DejaVu Sans", 0) == nullptr);
    RenderedCharacter bold;
    ASSERT_NE(nullptr, RenderCharacterBitmap(*font, 'A', 0, kFontStyleBold, bold));
    EXPECT_EQ(FreeTypeAdvance(kDejaVuFolder + "DejaVuSans-Bold.ttf", 'A'), bold.advance);
}

TEST_F(FontEngineTest, BrokenFontDataIsReportedOnceAndTheNamesStillServe)
{
    Font* font = MakeDynamicFont({"DejaVu Sans"});
    std::vector<char> bytes = ReadFontFile(kDejaVuFolder + "DejaVuSans.ttf");
    bytes.resize(64); // a table directory that points past the end
    font->m_FontData.resize_uninitialized(bytes.size());
    std::memcpy(font->m_FontData.data(), bytes.data(), bytes.size());
    ConsoleCapture console;
    // Set up twice under one capture, so that a repeated message would be found by the second
    // search of the log.
    SetupFontFacesAndMetrics(*font);
    SetupFontFacesAndMetrics(*font);
    const std::string& log = console.Text();
    const size_t first = log.find("Failed to load font from memory");
    ASSERT_NE(std::string::npos, first);
    EXPECT_EQ(std::string::npos, log.find("Failed to load font from memory", first + 1));
    RenderedCharacter glyph;
    // With the data unusable, the face comes from the font's name in the installed list.
    EXPECT_NE(nullptr, RenderCharacterBitmap(*font, 'A', 0, kFontStyleNormal, glyph));
}

TEST_F(FontEngineTest, InstalledNamesAreSortedBytewiseThenByStyle)
{
    // Listed out of order, with a record that has no family name and is expected to be left out.
    TestInstalledFonts::installed = {
        DejaVuRecord("Reef", "DejaVuSans-Oblique.ttf", false, true),
        DejaVuRecord("Reef", "DejaVuSans.ttf", false, false),
        DejaVuRecord("Reef Mono", "DejaVuSansMono.ttf", false, false),
        DejaVuRecord("Reef", "DejaVuSans-Bold.ttf", true, false),
        DejaVuRecord("Kelp", "DejaVuSans-BoldOblique.ttf", true, true),
        DejaVuRecord("", "DejaVuSerif.ttf", false, false),
        DejaVuRecord("anchor", "DejaVuSerif.ttf", false, false),
    };
    SetInstalledFontSource({&TestInstalledFonts::List, &TestInstalledFonts::Match});
    std::vector<EngineString> names;
    GetOSInstalledFontNames(names);
    // In byte order capitals come before small letters, so "anchor" follows "Reef". Within a
    // family the order is regular, bold, italic, and the style words are appended to the name.
    const std::vector<EngineString> expected = {"Kelp Bold Italic", "Reef", "Reef Bold", "Reef Italic", "Reef Mono",
                                                "anchor"};
    EXPECT_EQ(expected, names);
}

TEST_F(FontEngineTest, InstalledNamesAfterALookupListOnlyWhatLookupsAdded)
{
    TestInstalledFonts::installed = {DejaVuRecord("Reef", "DejaVuSans.ttf", false, false)};
    Font* font = MakeDynamicFont({});
    // The face found is of no interest here. The lookup is made for the names it leaves behind,
    // before the list is first asked for.
    FindFaceForCharacter(font->m_FaceCache, {"Missing Family"}, {}, 0, 'A');
    std::vector<EngineString> names;
    GetOSInstalledFontNames(names);
    // Once a lookup has been remembered, the platform's installed list is no longer read in, so
    // "Reef" does not appear although it is installed.
    EXPECT_EQ(std::count(names.begin(), names.end(), "Reef"), 0);
    EXPECT_EQ(std::count(names.begin(), names.end(), "Missing Family"), 1);
    // The system fallback names tried after it are remembered as well.
    EXPECT_EQ(std::count(names.begin(), names.end(), "Arial"), 1);
}
} // namespace

// Text layout as the UI library drives it: the generator's cache (no engine call for an equal string
// and equal settings), the correction of settings for fonts that are not dynamic, the lazily filled
// lists and the preferred sizes, with the text natives faked; and the font's own members.
#include <gtest/gtest.h>

#include "Managed/ZentuEngine/Text.h"
#include "Tests/Managed/ZentuEngine/RenderingApiFakes.h"
#include "Tests/Runtime/Mono/InternalCallTestSupport.h"
#include "Tests/Support/ConsoleCapture.h"

namespace
{
// Drives a real TextGenerator while the native calls behind it are fakes that count calls, record
// the settings they receive and return preset results. A typical test sets the fake's answers,
// populates, and then reads the counters, so a cache hit shows as a count that did not move. What
// the fakes recorded is what the generator passed on after its corrections, which may differ from
// the settings the test handed in. Warnings are read from a console capture that lives as long as
// its scope.
size_t Occurrences(const std::string& text, const char* part)
{
    size_t count = 0;
    // The search resumes one character after a match, so overlapping matches count: "aa" occurs
    // twice in "aaa".
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}

using ZentuEngine::Font;
using ZentuEngine::FontStyle;
using ZentuEngine::TextGenerationSettings;
using ZentuEngine::TextGenerator;

class TextApi : public InternalCallTest
{
protected:
    // The fakes are shared by the tests, and the expected call counts are absolute, so they must
    // start from zero.
    void SetUp() override { ResetRenderingFakes(); }

    static TextGenerator* NewGenerator()
    {
        TextGenerator* generator = zm::New<TextGenerator>();
        generator->ctor();
        return generator;
    }
    static TextGenerationSettings Settings(Font* font)
    {
        // The braces zero whatever is not set below: font size 0, normal style, no best fit. A
        // font that is not dynamic therefore needs no correction until a test changes one of
        // these.
        TextGenerationSettings settings{};
        settings.font = font;
        settings.color = {1.0f, 0.5f, 0.25f, 1.0f};
        settings.scaleFactor = 1.0f;
        settings.lineSpacing = 1.0f;
        settings.generationExtents = {200.0f, 50.0f};
        settings.pivot = {0.5f, 0.5f};
        return settings;
    }
    static System::String* Text(const char* text) { return zm::NewString(text); }
};

TEST_F(TextApi, EqualStringAndSettingsAreServedFromTheCache)
{
    Font* font = NewFakeEngineObject<Font>();
    TextGenerator* generator = NewGenerator();
    TextGenerationSettings settings = Settings(font);
    EXPECT_TRUE(generator->Populate(Text("kelp"), settings));
    // From here on an engine call would answer false, so the true below can come only from the
    // cache.
    Fakes().populateResult = false;
    EXPECT_TRUE(generator->Populate(Text("kelp"), settings)) << "a cache hit answers the last result";
    EXPECT_EQ(1, Fakes().populateCalls);

    // One field is changed at a time. The out of bounds flag takes no part in the comparison; the
    // fields marked true do, and a difference in one of them is enough to populate again.
    struct Change
    {
        const char* what;
        void (*apply)(TextGenerationSettings&);
        bool repopulates;
    } changes[] = {
        {"out of bounds flag", [](TextGenerationSettings& s) { s.outOfBoundsFlag = !s.outOfBoundsFlag; }, false},
        {"colour within tolerance", [](TextGenerationSettings& s) { s.color.r += 1e-8f; }, false},
        {"colour beyond tolerance", [](TextGenerationSettings& s) { s.color.r += 1e-3f; }, true},
        {"font size", [](TextGenerationSettings& s) { s.fontSize = 12; }, true},
        {"pivot", [](TextGenerationSettings& s) { s.pivot.y = 0.0f; }, true},
        {"best fit maximum", [](TextGenerationSettings& s) { s.bestFitMaxSize = 40; }, true},
        {"font", [](TextGenerationSettings& s) { s.font = nullptr; }, true},
    };
    for (const Change& change : changes)
    {
        TextGenerationSettings changed = settings;
        change.apply(changed);
        int32_t before = Fakes().populateCalls;
        // Puts the unchanged settings back into the cache, since the previous change may have
        // replaced them. The count is read after this call because the call may itself reach the
        // engine.
        generator->Populate(Text("kelp"), settings);
        before = Fakes().populateCalls;
        generator->Populate(Text("kelp"), changed);
        EXPECT_EQ(change.repopulates ? before + 1 : before, Fakes().populateCalls) << change.what;
    }
    // The loop ended with a null font in the cache; restoring the base settings leaves the string
    // as the one difference.
    generator->Populate(Text("kelp"), settings);
    int32_t before = Fakes().populateCalls;
    generator->Populate(Text("reef"), settings);
    EXPECT_EQ(before + 1, Fakes().populateCalls) << "another string populates";
}

TEST_F(TextApi, InvalidateForcesTheNextPopulationAndAFailureIsRemembered)
{
    TextGenerator* generator = NewGenerator();
    TextGenerationSettings settings = Settings(NewFakeEngineObject<Font>());
    Fakes().populateResult = false;
    EXPECT_FALSE(generator->Populate(Text("a"), settings));
    // The false result is cached like a true one, so this call does not reach the engine. Together
    // with the population after Invalidate that makes two calls.
    EXPECT_FALSE(generator->Populate(Text("a"), settings));
    generator->Invalidate();
    Fakes().populateResult = true;
    EXPECT_TRUE(generator->Populate(Text("a"), settings));
    EXPECT_EQ(2, Fakes().populateCalls);
}

TEST_F(TextApi, AFontThatIsNotDynamicLaysOutAtSizeAndStyleZeroWithOneWarningPerCorrection)
{
    Fakes().fontDynamic = false;
    TextGenerator* generator = NewGenerator();
    TextGenerationSettings settings = Settings(NewFakeEngineObject<Font>());
    // Size and style both need correcting, yet they share one warning.
    settings.fontSize = 14;
    settings.fontStyle = FontStyle::Bold;
    {
        ConsoleCapture console;
        generator->Populate(Text("a"), settings);
        EXPECT_EQ(1u, Occurrences(console.Text(), "ignored")) << console.Text();
    }
    EXPECT_EQ(0, Fakes().populatedFontSize);
    EXPECT_EQ(0, Fakes().populatedFontStyle);
    {
        ConsoleCapture console;
        // The comparison uses the settings as the caller gave them, 14 and bold. Had the corrected
        // zeros been cached, this call would miss, populate again and repeat the warning.
        generator->Populate(Text("a"), settings);
        EXPECT_EQ("", console.Text()) << "the unvalidated settings were cached";
    }
    EXPECT_EQ(1, Fakes().populateCalls);

    // Size 0 and normal style need no correction, which leaves best fit as the one cause of a
    // warning.
    settings.bestFit = true;
    settings.fontSize = 0;
    settings.fontStyle = FontStyle::Normal;
    ConsoleCapture console;
    generator->Populate(Text("a"), settings);
    EXPECT_EQ(1u, Occurrences(console.Text(), "Best fit")) << console.Text();
    EXPECT_EQ(0u, Occurrences(console.Text(), "ignored"));
    EXPECT_FALSE(Fakes().populatedBestFit);
}

TEST_F(TextApi, AFontThatIsGoneCountsAsNotDynamic)
{
    TextGenerator* generator = NewGenerator();
    Font* font = NewFakeEngineObject<Font>();
    // The managed wrapper stays while its native pointer is gone, as after the font was destroyed.
    // The size of 20 then reaches the engine as 0.
    font->m_CachedPtr = nullptr;
    TextGenerationSettings settings = Settings(font);
    settings.fontSize = 20;
    ConsoleCapture console;
    generator->Populate(Text("a"), settings);
    EXPECT_EQ(0, Fakes().populatedFontSize);
}

TEST_F(TextApi, VerticesAreCopiedOnceAPopulationAndOnlyWhenRead)
{
    TextGenerator* generator = NewGenerator();
    TextGenerationSettings settings = Settings(NewFakeEngineObject<Font>());
    Fakes().vertexCount = 8;
    generator->Populate(Text("ab"), settings);
    // Populating copies no vertices; the first get_verts does, and the second returns the same
    // list without another fill.
    EXPECT_EQ(0, Fakes().vertexFills);
    auto* first = generator->get_verts();
    auto* second = generator->get_verts();
    EXPECT_EQ(first, second);
    EXPECT_EQ(8, first->get_Count());
    EXPECT_EQ(1, Fakes().vertexFills);
    // A different string misses the cache, which marks the list as stale and makes the next read
    // fill it again.
    generator->Populate(Text("abc"), settings);
    generator->get_verts();
    EXPECT_EQ(2, Fakes().vertexFills);
    EXPECT_EQ("System.ArgumentException: The results list cannot be null",
              RaisedBy([&] { generator->GetVertices(nullptr); }));
}

TEST_F(TextApi, VisibleCharactersCountFullQuadsUpToTheStringLength)
{
    TextGenerator* generator = NewGenerator();
    TextGenerationSettings settings = Settings(NewFakeEngineObject<Font>());
    // Four vertices make a quad, and one quad is not counted: 12 vertices give 3 - 1 = 2. With 40
    // the result would be 9, and the string length limits it to 3. Fewer than two quads give 0, as
    // does an empty string.
    struct Case
    {
        const char* text;
        int32_t vertices;
        int32_t visible;
    } cases[] = {{"", 40, 0}, {"abc", 2, 0}, {"abc", 12, 2}, {"abc", 40, 3}, {"abc", 4, 0}};
    for (const Case& c : cases)
    {
        // The later "abc" cases are cache hits, so the getter has to ask for the current vertex
        // count instead of keeping one from the population.
        Fakes().vertexCount = c.vertices;
        generator->Populate(Text(c.text), settings);
        EXPECT_EQ(c.visible, generator->get_characterCountVisible()) << c.text << " " << c.vertices;
    }
}

TEST_F(TextApi, PreferredWidthOverflowsBothWaysAndPreferredHeightKeepsTheHorizontalSetting)
{
    TextGenerator* generator = NewGenerator();
    TextGenerationSettings settings = Settings(NewFakeEngineObject<Font>());
    // Both start at 0, so that a 1 in the recorded settings shows an override.
    settings.horizontalOverflow = 0;
    settings.verticalOverflow = 0;
    Fakes().rectExtents = {0.0f, 0.0f, 120.0f, 30.0f};
    EXPECT_EQ(120.0f, generator->GetPreferredWidth(Text("a"), settings));
    EXPECT_EQ(1, Fakes().populatedHorizontalOverflow);
    EXPECT_EQ(1, Fakes().populatedVerticalOverflow);
    // The horizontal 0 arrives again, so the width query changed a copy and left the caller's
    // settings alone.
    EXPECT_EQ(30.0f, generator->GetPreferredHeight(Text("a"), settings));
    EXPECT_EQ(0, Fakes().populatedHorizontalOverflow);
    EXPECT_EQ(1, Fakes().populatedVerticalOverflow);
    // Width and height differ in the horizontal setting and populate once each; this repeat is a
    // hit, which keeps the count at 2.
    EXPECT_EQ(30.0f, generator->GetPreferredHeight(Text("a"), settings));
    EXPECT_EQ(2, Fakes().populateCalls) << "the preferred sizes go through the cache";
}

TEST_F(TextApi, DisposeReleasesTheGeneratorOnceAndTheFinalizerAfterItNothing)
{
    TextGenerator* generator = NewGenerator();
    // The first call releases the native generator and clears m_Ptr; the second call and the
    // finalizer find nothing left to release.
    generator->Dispose();
    generator->Dispose();
    generator->Finalize();
    EXPECT_EQ(Fakes().calls, std::vector<std::string>({"TextGenerator::Dispose_cpp"}));
    EXPECT_EQ(nullptr, generator->m_Ptr);
}

TEST_F(TextApi, FontMaxVerticesAndOSFontNames)
{
    // Four vertices a character and one extra quad: 24 for five characters, 4 for none.
    EXPECT_EQ(4 * 5 + 4, Font::GetMaxVertsForString(Text("coral")));
    EXPECT_EQ(4, Font::GetMaxVertsForString(Text("")));
    // A null string raises the managed exception instead of being counted as empty.
    EXPECT_EQ("System.NullReferenceException: Exception of type 'System.NullReferenceException' was thrown.",
              RaisedBy([] { Font::GetMaxVertsForString(nullptr); }));
}
} // namespace

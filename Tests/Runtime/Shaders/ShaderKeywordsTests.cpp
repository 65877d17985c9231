/*
 * Checks how shader keyword names become small integer indices and how those indices become bits
 * in a keyword set. The registry numbers names in the order they are first asked for, after a
 * fixed block of built-in ones; the set stores each index as a bit and turns names into bits
 * through the registry. The global switches do the same on one shared set. Since the numbers
 * depend on what was registered earlier, the fixture rebuilds the registry around each test.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/Shaders/ShaderGlobalState.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Tests/Support/ConsoleCapture.h"

namespace
{
class ShaderKeywords : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Names registered before this test would shift the numbers: "MY_FIRST" gets 31 only while
        // nothing but the built-in names is present.
        ShaderKeywordRegistry::Cleanup();
        ShaderKeywordRegistry::Initialize();
    }
    void TearDown() override
    {
        // One test fills the registry to its limit, so it is emptied again for whatever runs next
        // in this process.
        ShaderKeywordRegistry::Cleanup();
        ShaderKeywordRegistry::Initialize();
    }
};

TEST_F(ShaderKeywords, BuiltinKeywordsHaveFixedIndicesAndNewOnesFollow)
{
    struct
    {
        const char* name;
        int index;
    } cases[] = {{"SPOT", 0}, {"SHADOWS_SCREEN", 7}, {"FOG_EXP2", 22}, {"ZENTU_HDR_ON", 28}, {"LOD_FADE_CROSSFADE", 30}};
    for (const auto& c : cases)
        EXPECT_EQ(c.index, ShaderKeywordRegistry::GetOrCreate(c.name)) << c.name;
    // The built-in names end at index 30. New names follow in the order of the calls, not by
    // alphabet, and asking again returns the index already given.
    EXPECT_EQ(31, ShaderKeywordRegistry::GetOrCreate("MY_FIRST"));
    EXPECT_EQ(32, ShaderKeywordRegistry::GetOrCreate("A_SECOND"));
    EXPECT_EQ(31, ShaderKeywordRegistry::GetOrCreate("MY_FIRST"));
    EXPECT_STREQ("A_SECOND", ShaderKeywordRegistry::GetName(32));
    EXPECT_STREQ("", ShaderKeywordRegistry::GetName(33));
    EXPECT_STREQ("", ShaderKeywordRegistry::GetName(-1));
}

TEST_F(ShaderKeywords, FromStringSkipsEmptyPiecesAndToStringSortsNames)
{
    ShaderKeywordSet set;
    set.Enable(5);
    set.FromString("  FOG_EXP2   SPOT ");
    EXPECT_EQ(2, set.Count());
    EXPECT_TRUE(set.IsEnabled(22));
    EXPECT_TRUE(set.IsEnabled(0));
    EXPECT_FALSE(set.IsEnabled(5)) << "the set is cleared first";
    // The order is by name and not by index: FOG_EXP2 is 22 and SPOT is 0, yet FOG_EXP2 comes
    // first.
    EXPECT_EQ("FOG_EXP2 SPOT", std::string(set.ToString().c_str()));

    ShaderKeywordSet empty;
    EXPECT_EQ("", std::string(empty.ToString().c_str()));
    empty.FromString("");
    EXPECT_EQ(0, empty.Count());
}

TEST_F(ShaderKeywords, GlobalSwitchesSetAndClearTheGlobalBit)
{
    EnableGlobalShaderKeyword("FOG_LINEAR");
    EXPECT_TRUE(GetShaderGlobalState().keywords.IsEnabled(20));
    EXPECT_TRUE(IsGlobalShaderKeywordEnabled("FOG_LINEAR"));
    DisableGlobalShaderKeyword("FOG_LINEAR");
    EXPECT_FALSE(GetShaderGlobalState().keywords.IsEnabled(20));
}

TEST_F(ShaderKeywords, HighIndicesUseTheSecondWord)
{
    ShaderKeywordSet set;
    set.Enable(64);
    set.Enable(127);
    // Each word holds 64 bits, so index 64 is bit 0 of the second word and 127 is bit 63 of it.
    EXPECT_EQ(0u, set.words[0]);
    EXPECT_EQ((uint64_t(1) << 63) | 1u, set.words[1]);
    set.Disable(64);
    EXPECT_EQ(uint64_t(1) << 63, set.words[1]);
}

TEST_F(ShaderKeywords, PastTheLimitANameIsRefusedAndSetsNoBit)
{
    for (int i = ShaderKeywordRegistry::Count(); i < ShaderKeywordRegistry::kMaxKeywords; ++i)
        ASSERT_EQ(i, ShaderKeywordRegistry::GetOrCreate(("KW_" + std::to_string(i)).c_str()));

    // The refusal is logged once per message, so the history is emptied to make sure the first
    // refusal below is seen.
    ClearLogMessageOnceHistory();
    ConsoleCapture console;
    EXPECT_EQ(-1, ShaderKeywordRegistry::GetOrCreate("ONE_TOO_MANY"));
    const std::string& text = console.Text();
    EXPECT_NE(std::string::npos,
              text.find("Maximum number (128) of shader keywords exceeded, keyword ONE_TOO_MANY will be ignored.\n"
                        "You will have to delete some shaders or make them use less keywords.\n"
                        "Keywords used in project now: DIRECTIONAL DIRECTIONAL_COOKIE"));
    EXPECT_EQ(128, ShaderKeywordRegistry::Count());
    EXPECT_STREQ("", ShaderKeywordRegistry::GetName(128));
    console.Clear();
    EXPECT_EQ(-1, ShaderKeywordRegistry::GetOrCreate("ONE_TOO_MANY"));
    EXPECT_EQ("", console.Text()) << "the same message is logged once";

    ShaderKeywordSet set;
    set.FromString("ONE_TOO_MANY SPOT");
    EXPECT_EQ(1, set.Count()) << "only the registered keyword is set";
    EXPECT_TRUE(set.IsEnabled(0));
    set.Enable(-1);
    EXPECT_EQ(1, set.Count());

    ShaderKeywordSet before = GetShaderGlobalState().keywords;
    EnableGlobalShaderKeyword("ANOTHER_TOO_MANY");
    EXPECT_TRUE(before.Equals(GetShaderGlobalState().keywords)) << "the global set is untouched";
    EXPECT_FALSE(IsGlobalShaderKeywordEnabled("ANOTHER_TOO_MANY"));
}
} // namespace

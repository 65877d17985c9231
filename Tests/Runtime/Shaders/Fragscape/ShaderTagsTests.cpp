/*
 * Checks how shader text is turned into numbers the renderer can use: tag names into IDs, queue
 * names into queue values, light modes into path groups, and a set of passes into one sub-shader
 * summary. Tag IDs live in a process-wide table, so the fixture rebuilds it before a test and the
 * ID numbers expected here hold only from that start. The summary tests build tag maps, hand
 * pointers to them in pass records and read back the computed fields. The last test covers the
 * choice of sub-programs by renderer.
 */
#include <gtest/gtest.h>

#include <vector>

#include "Runtime/Shaders/Fragscape/ShaderTags.h"
#include "Tests/Support/ConsoleCapture.h"

namespace
{
class ShaderTags : public ::testing::Test
{
protected:
    // Each test starts from the built-in names alone, as the player does after start-up.
    void SetUp() override
    {
        // The table has to be emptied first: names added by an earlier test would otherwise keep
        // their IDs, and the first new name would no longer get 12.
        DestroyShaderTags();
        RegisterBuiltinShaderTags();
    }
};

// A lookup ignores case, but the name returned for an ID is the spelling it was registered with,
// hence LIGHTMODE for 0 and true for 6.
TEST_F(ShaderTags, BuiltinNamesHaveFixedIdsAndLetterCaseDoesNotMatter)
{
    EXPECT_EQ(0, ShaderTagNameToID("LightMode"));
    EXPECT_EQ("LIGHTMODE", ShaderTagIDToName(0));
    EXPECT_EQ(7, ShaderTagNameToID("queue"));
    EXPECT_EQ(6, ShaderTagNameToID("TRUE"));
    EXPECT_EQ("true", ShaderTagIDToName(6));
    EXPECT_EQ(11, ShaderTagNameToID("ShadowSupport"));
}

// The built-in names end at ID 11, so the first new name gets 12 and the next 13. Looking up an
// unknown name adds it, so the order of these calls decides the numbers. Asking for RENDERTYPE
// finds entry 12 and leaves its spelling alone.
TEST_F(ShaderTags, NewNamesGetTheNextIdAndKeepTheirFirstSpelling)
{
    EXPECT_EQ(12, ShaderTagNameToID("RenderType"));
    EXPECT_EQ(13, ShaderTagNameToID("Opaque"));
    EXPECT_EQ(12, ShaderTagNameToID("RENDERTYPE"));
    EXPECT_EQ("RenderType", ShaderTagIDToName(12));
    // With 12 and 13 taken, 14 is one past the end. Out-of-range IDs on either side give the
    // placeholder text instead of failing.
    EXPECT_EQ("<unknown tag>", ShaderTagIDToName(14));
    EXPECT_EQ("<unknown tag>", ShaderTagIDToName(-1));
}

// A name gives a base value and an optional signed number is added to it: Transparent+1 is 3000 +
// 1 = 3001, and geometry-1 is 2000 - 1 = 1999. A space before the sign and text after the digits
// are tolerated, so "Geometry +7junk" is 2007. Other text straight after the name is refused, as
// in Overlayx, and so are a shortened name and a bare number.
TEST(RenderQueueNames, NamesWithOptionalOffsets)
{
    struct Case
    {
        const char* text;
        bool accepted;
        int32_t queue;
    } cases[] = {
        {"Geometry", true, 2000},      {"Transparent+1", true, 3001}, {"geometry-1", true, 1999},
        {"Overlay", true, 4000},       {"AlphaTest+50", true, 2500},  {"background", true, 1000},
        {"Geometry +7junk", true, 2007}, {"Overlayx", false, -5},     {"3000", false, -5},
        {"", false, -5},               {"Geo", false, -5},
    };
    for (const Case& c : cases)
    {
        // Starting from -5, which no accepted case yields, shows that a refused name leaves the
        // output untouched.
        int32_t queue = -5;
        EXPECT_EQ(c.accepted, ParseRenderQueueName(c.text, queue)) << c.text;
        EXPECT_EQ(c.queue, queue) << c.text;
    }
}

// The whole name must match, so Forward finds nothing although ForwardAdd exists. Modes outside
// the rendering paths, such as the shadow caster, map to the no-path group.
TEST(LightModes, NamesIndicesAndGroups)
{
    EXPECT_EQ(kLightModeAlways, FindLightModeIndex("Always"));
    EXPECT_EQ(kLightModeForwardAdd, FindLightModeIndex("forwardadd"));
    EXPECT_EQ(kLightModeMeta, FindLightModeIndex("META"));
    EXPECT_EQ(kLightModeNone, FindLightModeIndex("Forward"));
    EXPECT_EQ(kPathGroupVertexLitLightmaps, LightModeGroupBit(kLightModeVertexLMRGBM));
    EXPECT_EQ(kPathGroupDeferred, LightModeGroupBit(kLightModeDeferred));
    EXPECT_EQ(kPathGroupNoPath, LightModeGroupBit(kLightModeShadowCaster));
}

// Derives from the tag fixture so that the table is rebuilt for these tests too.
class SubShaderSummary : public ShaderTags
{
protected:
    // The map's value is itself a tag ID, not text, so the light mode name goes through the same
    // table as the tag names.
    ShaderTagMap PassTags(const char* lightMode)
    {
        ShaderTagMap tags;
        tags[kShaderTagLightMode] = ShaderTagNameToID(lightMode);
        return tags;
    }
};

TEST_F(SubShaderSummary, AnAlwaysPassAloneCountsAsVertexLitAndForward)
{
    ShaderTagMap tags = PassTags("Always");
    ShaderPassTagInfo passes[] = {{LightModeFromTags(tags), &tags, false}};
    SubShaderTagSummary summary;
    ComputeSubShaderTagSummary(ShaderTagMap(), passes, 1, summary);
    // 5 is 1 + 4, the vertex-lit bit and the forward bit, both set by the single Always pass.
    EXPECT_EQ(5u, summary.renderingPathMask);
    EXPECT_FALSE(summary.litPath) << "the lit-path flag is taken from the passes, before the Always rule";
    EXPECT_EQ(-1, summary.queue);
    EXPECT_TRUE(summary.castsShadows);
}

TEST_F(SubShaderSummary, ForwardPassesAndShadowCasterAndQueue)
{
    ShaderTagMap base = PassTags("ForwardBase");
    ShaderTagMap add = PassTags("ForwardAdd");
    ShaderTagMap caster = PassTags("shadowcaster");
    // The records keep the addresses of the maps, so the maps must outlive them, and later changes
    // to a map are seen without rebuilding the array.
    ShaderPassTagInfo passes[] = {{LightModeFromTags(base), &base, false},
                                  {LightModeFromTags(add), &add, false},
                                  {LightModeFromTags(caster), &caster, false}};
    ShaderTagMap subShaderTags;
    // The queue also travels as a tag ID. The summary turns it back into its name and parses that,
    // giving 3000 + 1 = 3001.
    subShaderTags[kShaderTagQueue] = ShaderTagNameToID("Transparent+1");
    SubShaderTagSummary summary;
    ComputeSubShaderTagSummary(subShaderTags, passes, 3, summary);
    // The two forward passes share bit 4, and the shadow caster adds no bit of its own.
    EXPECT_EQ(4u, summary.renderingPathMask);
    EXPECT_TRUE(summary.hasForwardAdd);
    EXPECT_FALSE(summary.forwardAddShadows);
    EXPECT_TRUE(summary.litPath);
    // This is the index in the passes array, where the caster comes third.
    EXPECT_EQ(2, summary.shadowCasterPass);
    EXPECT_EQ(3001, summary.queue);

    // The forward-add pass supports shadows through its tag or its programs' keywords.
    add[kShaderTagShadowSupport] = kShaderTagTrue;
    ComputeSubShaderTagSummary(subShaderTags, passes, 3, summary);
    EXPECT_TRUE(summary.forwardAddShadows);
    // Removing the tag leaves the keyword flag as the only possible source of shadow support in
    // the next call.
    add.erase(kShaderTagShadowSupport);
    passes[1].usesShadowKeywords = true;
    ComputeSubShaderTagSummary(subShaderTags, passes, 3, summary);
    EXPECT_TRUE(summary.forwardAddShadows);
}

TEST_F(SubShaderSummary, MaskCollectsEveryRenderingPathGroup)
{
    const char* modes[] = {"Vertex", "VertexLM", "PrePassBase", "Deferred", "Meta", "ShadowCollector"};
    std::vector<ShaderTagMap> tags;
    for (const char* mode : modes)
        tags.push_back(PassTags(mode));
    std::vector<ShaderPassTagInfo> passes;
    // A second loop is needed because the records point into the tags vector. Taking the addresses
    // while it was still growing would leave them dangling after a reallocation.
    for (const ShaderTagMap& map : tags)
        passes.push_back({LightModeFromTags(map), &map, false});
    SubShaderTagSummary summary;
    ComputeSubShaderTagSummary(ShaderTagMap(), passes.data(), passes.size(), summary);
    // 0x1B is 1 + 2 + 8 + 16. Bit 4 stays clear because no forward or Always pass is in the list.
    EXPECT_EQ(0x1Bu, summary.renderingPathMask);
    EXPECT_EQ(-1, summary.shadowCasterPass);
}

TEST_F(SubShaderSummary, NoShadowCastingTagAndUndefinedQueue)
{
    ShaderTagMap subShaderTags;
    subShaderTags[kShaderTagForceNoShadowCasting] = ShaderTagNameToID("True");
    subShaderTags[kShaderTagQueue] = ShaderTagNameToID("Sometimes");
    SubShaderTagSummary summary;
    // A preset value shows that the call overwrites the queue with -1 when the name cannot be
    // parsed, rather than leaving the old one.
    summary.queue = 2000;
    ConsoleCapture console;
    // No passes at all is valid input: a null array goes with a count of 0.
    ComputeSubShaderTagSummary(subShaderTags, nullptr, 0, summary);
    EXPECT_FALSE(summary.castsShadows);
    EXPECT_EQ(-1, summary.queue);
    EXPECT_NE(std::string::npos, console.Text().find("Undefined Queue: 'Sometimes'")) << console.Text();
}

// When a list of names is given, a program is kept if its text contains one of them anywhere, so
// "d3d11 gles " is kept. With an empty list the renderer number decides which texts are kept. A
// null text is kept.
TEST(ShaderPlatforms, SubProgramsAreKeptForTheRunningRenderer)
{
    ShaderPlatformNames gles;
    // The trailing space is part of the name. It stops "gles " from matching inside "gles3 ", and
    // it is why "gles3" without a space is skipped.
    gles.names[0] = "gles ";
    gles.names[1] = "gles3 ";
    gles.count = 2;
    ShaderPlatformNames none;
    struct Case
    {
        int32_t renderer;
        const ShaderPlatformNames* names;
        const char* text;
        bool skipped;
    } cases[] = {
        {kGfxRendererOpenGLES3, &gles, "gles3 ", false},
        {kGfxRendererOpenGLES3, &gles, "glcore ", true},
        {kGfxRendererOpenGLES3, &gles, "gles3", true},
        {kGfxRendererOpenGLES3, &gles, "d3d11 gles ", false},
        {kGfxRendererOpenGLES3, &gles, nullptr, false},
        {kGfxRendererOpenGLES2, &none, "gles ", true},
        {kGfxRendererMetal, &none, "anything", false},
        {kGfxRendererNone, &none, "gles ", false},
        {0, &none, "myopengl", false},
        {2, &none, "d3d9", true},
        {14, &none, "xboxone", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.skipped, IsSubProgramForOtherPlatform(c.renderer, *c.names, c.text))
            << c.renderer << " " << (c.text ? c.text : "(null)");
}
} // namespace

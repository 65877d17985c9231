/*
 * Checks the structure of the built-in and Standard shaders without a graphics device: which
 * subshaders and passes they have, what render state they set and which variant a keyword request
 * selects. Texts are parsed for a target that either keeps the programs of every platform or only
 * the OpenGL ES ones, and the tests inspect the resulting runtime shader. Pass positions matter
 * throughout, because several checks address passes by index.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "Runtime/Shaders/BuiltinShaders.h"
#include "Runtime/Shaders/Fragscape/ShaderBuild.h"
#include "Runtime/Shaders/PropertySheet.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Shaders/Fragscape/ShaderTags.h"

using namespace Fragscape;

namespace
{
// Keeps the outcome of one build together, so that a test can look at the runtime shader, the
// parsed form and the messages side by side. The shader is null when the build failed or the text
// was not found.
struct Built
{
    std::unique_ptr<RuntimeShader> shader;
    std::unique_ptr<ParserShader> parsed;
    ShaderErrors errors;
};

// Looks the text up by file name and builds it with an empty build context, that is, without a
// device. It uses EXPECT because gtest's ASSERT macros need a function returning void; on a
// missing text it returns a null shader, which the callers assert on.
Built BuildBuiltin(const char* fileName, const ShaderParseTarget& target = ShaderParseTarget())
{
    Built built;
    const char* text = FindBuiltinShaderText(fileName);
    EXPECT_NE(nullptr, text) << fileName;
    if (text == nullptr)
        return built;
    built.shader = ParseAndBuildShader(text, std::strlen(text), target, ShaderBuildContext(), built.errors, built.parsed);
    return built;
}

// Both names are listed because an OpenGL ES 3 device runs the ES 2 texts too. Sub-programs for
// either name are kept and Metal ones are dropped, which takes the error shader from three
// variants to two.
ShaderParseTarget Gles3Target()
{
    ShaderParseTarget target;
    target.renderer = kGfxRendererOpenGLES3;
    target.platformNames.names[0] = "gles ";
    target.platformNames.names[1] = "gles3 ";
    target.platformNames.count = 2;
    return target;
}
} // namespace

TEST(BuiltinShaders, EveryBuiltinShaderBuildsWithoutMessages)
{
    size_t count = 0;
    const BuiltinShaderText* shaders = GetBuiltinShaderTexts(count);
    // The table below has one entry per shader, in the order of the list. Stopping here on another
    // count keeps the loop from indexing past the table, so a new built-in shader needs an entry
    // there and a new number here.
    ASSERT_EQ(3u, count);
    // The shadow collection has its 5 x 5 filtered subshader beside the plain one.
    const size_t subShaders[] = {1, 1, 2};
    for (size_t i = 0; i < count; ++i)
    {
        for (const ShaderParseTarget& target : {ShaderParseTarget(), Gles3Target()})
        {
            Built built = BuildBuiltin(shaders[i].fileName, target);
            ASSERT_NE(nullptr, built.shader) << shaders[i].fileName;
            // The streamed message is evaluated only when the check fails, so begin() is not
            // dereferenced on an empty list.
            EXPECT_TRUE(built.errors.empty()) << shaders[i].fileName << ": " << built.errors.begin()->message.c_str();
            EXPECT_EQ(subShaders[i], built.shader->SubShaderCount()) << shaders[i].fileName;
        }
    }
    // An unknown file name gives null rather than a fallback text.
    EXPECT_EQ(nullptr, FindBuiltinShaderText("Missing.shader"));
}

TEST(BuiltinShaders, ErrorShaderHasOnePassWithVariantsPerDevice)
{
    Built built = BuildBuiltin("Internal-ErrorShader.shader");
    ASSERT_NE(nullptr, built.shader);
    // The name declared inside the text is not the file name: lookups use
    // Internal-ErrorShader.shader, while the shader calls itself Hidden/InternalErrorShader.
    EXPECT_EQ("Hidden/InternalErrorShader", std::string(built.parsed->name.c_str()));
    const RuntimeSubShader& sub = built.shader->GetSubShader(0);
    ASSERT_EQ(1u, sub.PassCount());
    // Without a device every platform's program is kept: gles, gles3 and Metal.
    EXPECT_EQ(3u, sub.GetPass(0)->GetProgram(kVertexProgramSlot)->VariantCount());

    Built gles3 = BuildBuiltin("Internal-ErrorShader.shader", Gles3Target());
    ASSERT_NE(nullptr, gles3.shader);
    // The gles and gles3 programs remain; the Metal one is filtered out by the target.
    EXPECT_EQ(2u, gles3.shader->GetSubShader(0).GetPass(0)->GetProgram(kVertexProgramSlot)->VariantCount());
}

// The pass number is a bit mask: 1 writes colour, 2 writes depth and 4 writes stencil, which makes
// eight passes. Pass 5, for example, is 4 + 1, so it must have colour mask 15 and stencil enabled
// but depth writes off. Reordering the passes in the shader text would make a clear touch the
// wrong buffers.
TEST(BuiltinShaders, ClearPassIndexIsTheClearFlags)
{
    Built built = BuildBuiltin("Internal-Clear.shader");
    ASSERT_NE(nullptr, built.shader);
    const RuntimeSubShader& sub = built.shader->GetActiveSubShader();
    ASSERT_EQ(8u, sub.PassCount());
    for (size_t flags = 0; flags < 8; ++flags)
    {
        const PassStateCacheEntry& state = *sub.GetPass(flags)->GetState().FindEntry(0);
        // 15 has all four channel bits set; passes without the colour flag must write no channel
        // at all.
        EXPECT_EQ((flags & 1) ? 15u : 0u, state.blendDesc.renderTargetWriteMask) << flags;
        EXPECT_EQ((flags & 2) ? 1 : 0, state.depthDesc.depthWrite) << flags;
        // The depth test always passes and culling is off, in every pass, so neither earlier depth
        // values nor the winding of the geometry can stop a clear.
        EXPECT_EQ(kFuncAlways, state.depthDesc.depthFunc) << flags;
        EXPECT_EQ(kCullOff, state.rasterDesc.cullMode) << flags;
        EXPECT_EQ((flags & 4) ? 1 : 0, state.stencilDesc.stencilEnable) << flags;
        // The stencil operation is checked only where stencil is enabled, as it has no effect
        // otherwise.
        if (flags & 4)
        {
            EXPECT_EQ(kStencilOpReplace, state.stencilDesc.stencilPassOpFront) << flags;
        }
    }
}

// Fixes the order of the Standard passes, which other tests here rely on when they fetch passes by
// number, and checks that the default property sheet holds the material's values. It runs for both
// targets because filtering programs by platform must not change the pass list.
TEST(BuiltinShaders, StandardShaderLightsInForwardBaseAndCastsShadows)
{
    for (const ShaderParseTarget& target : {ShaderParseTarget(), Gles3Target()})
    {
        Built built;
        const char* text = GetStandardShaderText();
        built.shader = ParseAndBuildShader(text, std::strlen(text), target, ShaderBuildContext(), built.errors, built.parsed);
        ASSERT_NE(nullptr, built.shader);
        EXPECT_TRUE(built.errors.empty()) << built.errors.begin()->message.c_str();
        // The name is read from global state rather than from the built shader, so it has to be
        // checked before anything else is built.
        EXPECT_STREQ("Standard", GetCurrentShaderName().c_str());
        const RuntimeSubShader& sub = built.shader->GetActiveSubShader();
        // Without a device that runs deferred shading its geometry pass is left out.
        ASSERT_EQ(5u, sub.PassCount());
        EXPECT_EQ(kLightModeForwardBase, sub.GetPass(0)->GetLightMode());
        EXPECT_EQ(kLightModeForwardAdd, sub.GetPass(1)->GetLightMode());
        EXPECT_EQ(kLightModeShadowCaster, sub.GetPass(2)->GetLightMode());
        EXPECT_EQ(kLightModePrePassBase, sub.GetPass(3)->GetLightMode());
        EXPECT_EQ(kLightModePrePassFinal, sub.GetPass(4)->GetLightMode());
        // The summary stores the index of the caster pass, so it must match the position checked
        // above.
        EXPECT_EQ(2, sub.GetSummary().shadowCasterPass);
        // The Find calls return an index, where 0 is a valid hit and a negative number means the
        // property is missing; hence the comparison with 0 below.
        PropertySheet& sheet = *built.shader->GetDefaultSheet();
        for (const char* name : {"_Color", "_MainTex_ST"})
            EXPECT_GE(sheet.FindVector(FastPropertyName{FastPropertyName::NameToID(name)}), 0) << name;
        for (const char* name : {"_Glossiness", "_Metallic"})
            EXPECT_GE(sheet.FindFloat(FastPropertyName{FastPropertyName::NameToID(name)}), 0) << name;
    }
}

namespace
{
// The keyword set of the variant a program chooses for the requested built-in keywords.
ShaderKeywordSet ChosenKeywords(Program& program, std::initializer_list<int> requested)
{
    ShaderKeywordSet request;
    for (int keyword : requested)
        request.Enable(keyword);
    const int index = program.FindBestVariantIndex(request);
    // A negative index means that no variant was found, and the result is then an empty set, the
    // same as for a variant without keywords. The expected sets in the tests below are never
    // empty, so a failed lookup still shows up as a mismatch.
    return index < 0 ? ShaderKeywordSet() : program.GetVariant(size_t(index))->GetKeywords();
}

ShaderKeywordSet BuiltinKeywordSet(std::initializer_list<int> keywords)
{
    ShaderKeywordSet set;
    for (int keyword : keywords)
        set.Enable(keyword);
    return set;
}

// Built-in keyword bits: light kinds, then the shadow keywords.
enum BuiltinReceiverKeyword
{
    // The values are positions passed one at a time to Enable, not masks, so they must not be
    // combined with a bitwise or.
    kReceiverSpot = 0,
    kReceiverDirectional = 1,
    kReceiverPoint = 3,
    kReceiverShadowsOff = 5,
    kReceiverShadowsDepth = 6,
    kReceiverShadowsScreen = 7,
    kReceiverShadowsCube = 8,
    kReceiverShadowsSplitSpheres = 10,
    kReceiverShadowsNative = 11
};
} // namespace

// Requests the keywords a light would set and compares the chosen variant's set with the expected
// one. Keywords a program has no variants for drop out of the result, which is what most of the
// cases are about.
TEST(BuiltinShaders, StandardShaderReceivesTheShadowOfTheLightItIsDrawnWith)
{
    Built built;
    const char* text = GetStandardShaderText();
    built.shader = ParseAndBuildShader(text, std::strlen(text), Gles3Target(), ShaderBuildContext(), built.errors,
                                       built.parsed);
    ASSERT_NE(nullptr, built.shader);
    const RuntimeSubShader& sub = built.shader->GetActiveSubShader();
    ASSERT_EQ(5u, sub.PassCount());
    Program& base = *sub.GetPass(0)->GetProgram(kFragmentProgramSlot);
    Program& add = *sub.GetPass(1)->GetProgram(kFragmentProgramSlot);
    Program& caster = *sub.GetPass(2)->GetProgram(kFragmentProgramSlot);
    // The keyword lists refer to arrays that live as long as the cases array initialized from
    // them; copying a Case elsewhere would not copy the keywords.
    struct Case
    {
        Program* program;
        std::initializer_list<int> requested;
        std::initializer_list<int> chosen;
    };
    // The base pass drops the light kind: directional plus depth shadows selects the variant with
    // depth shadows alone. An empty request there falls back to the shadows-off variant. The
    // additive pass keeps the light kind, so spot plus depth comes back unchanged. The caster
    // ignores both the light kind and native comparison, so spot, depth and native together give
    // just depth.
    const Case cases[] = {
        {&base, {kReceiverDirectional, kReceiverShadowsOff}, {kReceiverShadowsOff}},
        {&base, {}, {kReceiverShadowsOff}},
        {&base, {kReceiverDirectional, kReceiverShadowsDepth}, {kReceiverShadowsDepth}},
        {&base, {kReceiverDirectional, kReceiverShadowsDepth, kReceiverShadowsNative}, {kReceiverShadowsDepth, kReceiverShadowsNative}},
        {&base, {kReceiverDirectional, kReceiverShadowsScreen, kReceiverShadowsSplitSpheres}, {kReceiverShadowsScreen}},
        {&add, {kReceiverPoint, kReceiverShadowsOff}, {kReceiverPoint, kReceiverShadowsOff}},
        {&add, {kReceiverPoint, kReceiverShadowsCube}, {kReceiverPoint, kReceiverShadowsCube}},
        {&add, {kReceiverSpot, kReceiverShadowsDepth}, {kReceiverSpot, kReceiverShadowsDepth}},
        {&add, {kReceiverSpot, kReceiverShadowsDepth, kReceiverShadowsNative}, {kReceiverSpot, kReceiverShadowsDepth, kReceiverShadowsNative}},
        {&add, {kReceiverDirectional, kReceiverShadowsDepth, kReceiverShadowsNative}, {kReceiverDirectional, kReceiverShadowsDepth, kReceiverShadowsNative}},
        {&caster, {kReceiverSpot, kReceiverShadowsDepth, kReceiverShadowsNative}, {kReceiverShadowsDepth}},
        {&caster, {kReceiverPoint, kReceiverShadowsCube}, {kReceiverShadowsCube}},
    };
    for (const Case& c : cases)
    {
        const ShaderKeywordSet chosen = ChosenKeywords(*c.program, c.requested);
        const ShaderKeywordSet expected = BuiltinKeywordSet(c.chosen);
        // Both words of the set are compared, so an unexpected extra keyword fails the case as
        // well as a missing one.
        EXPECT_TRUE(chosen.words[0] == expected.words[0] && chosen.words[1] == expected.words[1])
            << "case " << (&c - cases) << ": chose " << chosen.words[0];
    }
    // Receiving passes and the caster say they use shadow keywords; the render loops look for that.
    for (size_t p = 0; p < 3; ++p)
        EXPECT_TRUE(sub.GetPass(p)->UsesShadowKeywords()) << p;
}

// Tells the two subshaders apart by a tag, then checks that each offers the same choice of shadow
// variants. The plain one must come first and must lack the tag altogether.
TEST(BuiltinShaders, CollectShadowsHasAPlainAndAFiveByFiveFilteredSubShader)
{
    Built built = BuildBuiltin("Internal-PrePassCollectShadows.shader", Gles3Target());
    ASSERT_NE(nullptr, built.shader);
    EXPECT_TRUE(built.errors.empty());
    EXPECT_EQ("Hidden/Internal-PrePassCollectShadows", std::string(built.parsed->name.c_str()));
    ASSERT_EQ(2u, built.shader->SubShaderCount());
    // Tag names and tag values are both turned into ids by the same call, so the checks below
    // compare integers instead of strings.
    const int32_t filter = ShaderTagNameToID("ShadowmapFilter");
    const int32_t pcf = ShaderTagNameToID("PCF_5x5");
    EXPECT_EQ(built.shader->GetSubShader(0).GetTags().end(), built.shader->GetSubShader(0).GetTags().find(filter));
    const auto tag = built.shader->GetSubShader(1).GetTags().find(filter);
    // Stops here when the tag is missing, because the next line dereferences the iterator.
    ASSERT_NE(built.shader->GetSubShader(1).GetTags().end(), tag);
    EXPECT_EQ(pcf, tag->second);
    // Both take the directional light's depth keywords, with the native comparison where it exists.
    for (size_t u = 0; u < 2; ++u)
    {
        Program& program = *built.shader->GetSubShader(u).GetPass(0)->GetProgram(kFragmentProgramSlot);
        const ShaderKeywordSet chosen = ChosenKeywords(program, {kReceiverDirectional, kReceiverShadowsDepth, kReceiverShadowsNative});
        EXPECT_EQ(BuiltinKeywordSet({kReceiverShadowsDepth, kReceiverShadowsNative}).words[0], chosen.words[0]) << u;
        // Split spheres are kept in the result here, whereas the Standard base pass drops them
        // when asked together with screen shadows. The directional keyword drops out in both
        // requests.
        EXPECT_EQ(BuiltinKeywordSet({kReceiverShadowsDepth, kReceiverShadowsSplitSpheres}).words[0],
                  ChosenKeywords(program, {kReceiverDirectional, kReceiverShadowsDepth, kReceiverShadowsSplitSpheres}).words[0])
            << u;
    }
}

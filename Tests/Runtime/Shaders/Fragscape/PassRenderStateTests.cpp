/*
 * Checks how the state commands of a pass become blend, depth, raster and stencil descriptions.
 * BuildPass wraps the commands in a complete shader, whose build makes the entry with key 0 that
 * Key0 returns. PreparePassRenderState then makes entries for other keys, taking property values
 * from a material. The capability test changes process-wide settings that the build itself reads,
 * so they are restored at its end.
 */
#include <gtest/gtest.h>

#include <string>

#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Shaders/Fragscape/ShaderBuild.h"
#include "Runtime/Shaders/PropertySheet.h"
#include "Runtime/Shaders/ShaderGlobalState.h"

using namespace Fragscape;

namespace
{
struct BuiltPass
{
    std::unique_ptr<RuntimeShader> shader;
    std::unique_ptr<ParserShader> parsed;
    ShaderErrors errors;

    RuntimePassState& State() { return shader->GetSubShader(0).GetPass(0)->GetState(); }
    // Dereferences the result of FindEntry directly; this relies on the build having succeeded,
    // which the tests assert first.
    const PassStateCacheEntry& Key0() { return *State().FindEntry(0); }
};

// One drawable pass with the given commands; properties are declared in the shader.
BuiltPass BuildPass(const std::string& commands, const std::string& properties = "")
{
    // Both programs are needed, because a pass without a fragment program is dropped and there
    // would be no state to look at.
    const std::string text = "Shader \"Test/State\" {\nProperties {\n" + properties + "\n}\nSubShader { Pass { " +
                             commands +
                             "\nProgram \"vp\" { SubProgram { \"!!GLES3 v\" } }\n"
                             "Program \"fp\" { SubProgram { \"!!GLES3 f\" } } } }\n}\n";
    BuiltPass built;
    built.shader = ParseAndBuildShader(text.data(), text.size(), ShaderParseTarget(), ShaderBuildContext(),
                                       built.errors, built.parsed);
    return built;
}
} // namespace

TEST(PassRenderState, PassWithoutStateCommandsGetsTheDefaults)
{
    BuiltPass built = BuildPass("");
    ASSERT_NE(nullptr, built.shader);
    const PassStateCacheEntry& entry = built.Key0();
    EXPECT_EQ(kBlendOne, entry.blendDesc.srcBlend);
    EXPECT_EQ(kBlendZero, entry.blendDesc.dstBlend);
    EXPECT_EQ(kBlendOne, entry.blendDesc.srcBlendAlpha);
    EXPECT_EQ(kBlendZero, entry.blendDesc.dstBlendAlpha);
    EXPECT_EQ(kBlendOpAdd, entry.blendDesc.blendOp);
    // 15 sets all four channel bits, so colour and alpha are both written.
    EXPECT_EQ(15u, entry.blendDesc.renderTargetWriteMask);
    EXPECT_EQ(0, entry.blendDesc.alphaToMask);
    EXPECT_EQ(1, entry.depthDesc.depthWrite);
    EXPECT_EQ(kFuncLEqual, entry.depthDesc.depthFunc);
    EXPECT_EQ(kCullBack, entry.rasterDesc.cullMode);
    EXPECT_EQ(0, entry.rasterDesc.depthBias);
    EXPECT_EQ(0.0f, entry.rasterDesc.slopeScaledDepthBias);
    EXPECT_EQ(0, entry.stencilDesc.stencilEnable);
    EXPECT_EQ(255, entry.stencilDesc.readMask);
    EXPECT_EQ(255, entry.stencilDesc.writeMask);
    // The reference is kept in the pass state and not in the cache entry, unlike the masks above.
    EXPECT_TRUE(built.State().stencilRef.IsLiteral(0.0f));
    EXPECT_EQ(-1, built.State().gpuProgramID);
}

TEST(PassRenderState, ShadowCasterOffsetOneOneIsDropped)
{
    BuiltPass caster = BuildPass("Tags { \"LightMode\"=\"ShadowCaster\" } Offset 1, 1");
    ASSERT_NE(nullptr, caster.shader);
    EXPECT_EQ(0, caster.Key0().rasterDesc.depthBias);
    EXPECT_EQ(0.0f, caster.Key0().rasterDesc.slopeScaledDepthBias);
    // The same offset without the tag is kept, so dropping it depends on the light mode and not on
    // the values alone.
    BuiltPass other = BuildPass("Offset 1, 1");
    ASSERT_NE(nullptr, other.shader);
    EXPECT_EQ(1, other.Key0().rasterDesc.depthBias);
    EXPECT_EQ(1.0f, other.Key0().rasterDesc.slopeScaledDepthBias);
}

TEST(PassRenderState, StencilFacesFollowTheGroupsAndTheCullMode)
{
    BuiltPass general = BuildPass("Cull Back Stencil { Comp Always Pass Replace }");
    ASSERT_NE(nullptr, general.shader);
    const GfxStencilState& a = general.Key0().stencilDesc;
    EXPECT_EQ(1, a.stencilEnable);
    EXPECT_EQ(kFuncAlways, a.stencilFuncFront);
    EXPECT_EQ(kStencilOpReplace, a.stencilPassOpFront);
    EXPECT_EQ(kFuncAlways, a.stencilFuncBack);
    // With back faces culled, the general commands set the front face only. This operation shows
    // it, since Always would be the back comparison either way.
    EXPECT_EQ(kStencilOpKeep, a.stencilPassOpBack);

    // One command for one face is enough to enable the stencil; the other face keeps Always.
    BuiltPass front = BuildPass("Cull Back Stencil { CompFront Equal }");
    ASSERT_NE(nullptr, front.shader);
    const GfxStencilState& b = front.Key0().stencilDesc;
    EXPECT_EQ(1, b.stencilEnable);
    EXPECT_EQ(kFuncEqual, b.stencilFuncFront);
    EXPECT_EQ(kFuncAlways, b.stencilFuncBack);

    // With culling off both faces are drawn, so the general comparison has to reach both.
    BuiltPass off = BuildPass("Cull Off Stencil { Comp Equal }");
    ASSERT_NE(nullptr, off.shader);
    EXPECT_EQ(kFuncEqual, off.Key0().stencilDesc.stencilFuncFront);
    EXPECT_EQ(kFuncEqual, off.Key0().stencilDesc.stencilFuncBack);
}

TEST(PassRenderState, PropertyValuesAreClampedWhenAKeyIsPrepared)
{
    // Cull is held within 0 to 2, so 7 gives 2 and -1 gives 0; the colour mask stops at 15 and the
    // depth function at 8. The read mask is cut to its low eight bits instead: 257 is 256 + 1 and
    // leaves 1.
    const struct
    {
        const char* commands;
        const char* property;
        float value;
        int expected;
        // Lambdas without captures convert to plain function pointers, so each row can carry its
        // own reader.
        int (*read)(const PassStateCacheEntry&);
    } cases[] = {
        {"Cull [_V]", "_V", 7.0f, 2, [](const PassStateCacheEntry& e) { return int(e.rasterDesc.cullMode); }},
        {"Cull [_V]", "_V", -1.0f, 0, [](const PassStateCacheEntry& e) { return int(e.rasterDesc.cullMode); }},
        {"ColorMask [_V]", "_V", 20.0f, 15,
         [](const PassStateCacheEntry& e) { return int(e.blendDesc.renderTargetWriteMask); }},
        {"ZTest [_V]", "_V", 12.0f, 8, [](const PassStateCacheEntry& e) { return int(e.depthDesc.depthFunc); }},
        {"Stencil { ReadMask [_V] }", "_V", 257.0f, 1,
         [](const PassStateCacheEntry& e) { return int(e.stencilDesc.readMask); }},
    };
    for (const auto& c : cases)
    {
        // Each row builds a new pass; in a shared one, key 77 could already hold the state of the
        // row before.
        BuiltPass built = BuildPass(c.commands);
        ASSERT_NE(nullptr, built.shader) << c.commands;
        PropertySheet material(kMemShader);
        material.SetFloat(FastPropertyName{FastPropertyName::NameToID(c.property)}, c.value);
        PreparePassRenderState(built.State(), 77, &material, GetShaderGlobalState(), nullptr);
        const PassStateCacheEntry* entry = built.State().FindEntry(77);
        // Comparing the key shows that this is the newly prepared entry and not the one with key
        // 0.
        ASSERT_EQ(77, entry->key);
        EXPECT_EQ(c.expected, c.read(*entry)) << c.commands << " = " << c.value;
    }
}

TEST(PassRenderState, ColorMaskRGBIsFourteen)
{
    BuiltPass built = BuildPass("ColorMask RGB");
    ASSERT_NE(nullptr, built.shader);
    // 14 is binary 1110: three colour bits set and the lowest bit, alpha, clear.
    EXPECT_EQ(14u, built.Key0().blendDesc.renderTargetWriteMask);
}

TEST(PassRenderState, UndeclaredStatePropertiesNeedAPerDrawKey)
{
    BuiltPass undeclared = BuildPass("Blend [_Src] [_Dst]", "_Src (\"S\", Float) = 1");
    ASSERT_NE(nullptr, undeclared.shader);
    // _Src is declared and _Dst is not; one undeclared property is enough to require the key. Both
    // are still listed, in the pass and in the shader.
    EXPECT_TRUE(undeclared.State().needsPerDrawKey);
    EXPECT_EQ(2u, undeclared.State().stateProperties.size());
    EXPECT_EQ(2u, undeclared.shader->GetStateProperties().size());

    BuiltPass declared = BuildPass("Blend [_Src] [_Dst]", "_Src (\"S\", Float) = 1\n_Dst (\"D\", Float) = 0");
    ASSERT_NE(nullptr, declared.shader);
    EXPECT_FALSE(declared.State().needsPerDrawKey);
}

TEST(PassRenderState, BlendSupportFollowsTheCapabilities)
{
    GraphicsCaps& caps = GetGraphicsCaps();
    const GraphicsCaps saved = caps;
    // Both must be on before the passes are built, since the build drops a pass that the device
    // cannot blend.
    caps.hasSeparateAlphaBlend = caps.hasBlendSubtract = true;
    BuiltPass subtract = BuildPass("BlendOp Sub");
    BuiltPass separate = BuildPass("Blend SrcAlpha OneMinusSrcAlpha, One Zero");
    ASSERT_NE(nullptr, subtract.shader);
    ASSERT_NE(nullptr, separate.shader);
    EXPECT_TRUE(IsPassBlendStateSupported(subtract.State()));
    EXPECT_TRUE(IsPassBlendStateSupported(separate.State()));

    // Support is worked out from the current capabilities at each call, so passes already built
    // give a new answer without being rebuilt.
    caps.hasBlendSubtract = false;
    EXPECT_FALSE(IsPassBlendStateSupported(subtract.State()));
    caps.hasSeparateAlphaBlend = false;
    // The colour factors are SrcAlpha and OneMinusSrcAlpha but the alpha factors are One and Zero,
    // so this pass needs separate alpha blending.
    EXPECT_FALSE(IsPassBlendStateSupported(separate.State()));
    // A device that cannot blend as asked cannot draw the pass: the build drops it.
    EXPECT_EQ(nullptr, BuildPass("BlendOp Sub").shader);
    caps = saved;
}

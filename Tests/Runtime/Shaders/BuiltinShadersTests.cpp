#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "Runtime/Shaders/BuiltinShaders.h"
#include "Runtime/Shaders/Fragscape/ShaderBuild.h"
#include "Runtime/Shaders/PropertySheet.h"

using namespace Fragscape;

namespace
{
struct Built
{
    std::unique_ptr<RuntimeShader> shader;
    std::unique_ptr<ParserShader> parsed;
    ShaderErrors errors;
};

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
    ASSERT_EQ(2u, count);
    for (size_t i = 0; i < count; ++i)
    {
        for (const ShaderParseTarget& target : {ShaderParseTarget(), Gles3Target()})
        {
            Built built = BuildBuiltin(shaders[i].fileName, target);
            ASSERT_NE(nullptr, built.shader) << shaders[i].fileName;
            EXPECT_TRUE(built.errors.empty()) << shaders[i].fileName << ": " << built.errors.begin()->message.c_str();
            EXPECT_EQ(1u, built.shader->SubShaderCount());
        }
    }
    EXPECT_EQ(nullptr, FindBuiltinShaderText("Missing.shader"));
}

TEST(BuiltinShaders, ErrorShaderHasOnePassWithVariantsPerDevice)
{
    Built built = BuildBuiltin("Internal-ErrorShader.shader");
    ASSERT_NE(nullptr, built.shader);
    EXPECT_EQ("Hidden/InternalErrorShader", std::string(built.parsed->name.c_str()));
    const RuntimeSubShader& sub = built.shader->GetSubShader(0);
    ASSERT_EQ(1u, sub.PassCount());
    // Without a device every platform's program is kept: gles, gles3 and Metal.
    EXPECT_EQ(3u, sub.GetPass(0)->GetProgram(kVertexProgramSlot)->VariantCount());

    Built gles3 = BuildBuiltin("Internal-ErrorShader.shader", Gles3Target());
    ASSERT_NE(nullptr, gles3.shader);
    EXPECT_EQ(2u, gles3.shader->GetSubShader(0).GetPass(0)->GetProgram(kVertexProgramSlot)->VariantCount());
}

TEST(BuiltinShaders, ClearPassIndexIsTheClearFlags)
{
    Built built = BuildBuiltin("Internal-Clear.shader");
    ASSERT_NE(nullptr, built.shader);
    const RuntimeSubShader& sub = built.shader->GetActiveSubShader();
    ASSERT_EQ(8u, sub.PassCount());
    for (size_t flags = 0; flags < 8; ++flags)
    {
        const PassStateCacheEntry& state = *sub.GetPass(flags)->GetState().FindEntry(0);
        EXPECT_EQ((flags & 1) ? 15u : 0u, state.blendDesc.renderTargetWriteMask) << flags;
        EXPECT_EQ((flags & 2) ? 1 : 0, state.depthDesc.depthWrite) << flags;
        EXPECT_EQ(kFuncAlways, state.depthDesc.depthFunc) << flags;
        EXPECT_EQ(kCullOff, state.rasterDesc.cullMode) << flags;
        EXPECT_EQ((flags & 4) ? 1 : 0, state.stencilDesc.stencilEnable) << flags;
        if (flags & 4)
        {
            EXPECT_EQ(kStencilOpReplace, state.stencilDesc.stencilPassOpFront) << flags;
        }
    }
}

TEST(BuiltinShaders, StandardShaderLightsInForwardBaseAndCastsShadows)
{
    for (const ShaderParseTarget& target : {ShaderParseTarget(), Gles3Target()})
    {
        Built built;
        const char* text = GetStandardShaderText();
        built.shader = ParseAndBuildShader(text, std::strlen(text), target, ShaderBuildContext(), built.errors, built.parsed);
        ASSERT_NE(nullptr, built.shader);
        EXPECT_TRUE(built.errors.empty()) << built.errors.begin()->message.c_str();
        EXPECT_STREQ("Standard", GetCurrentShaderName().c_str());
        const RuntimeSubShader& sub = built.shader->GetActiveSubShader();
        ASSERT_EQ(2u, sub.PassCount());
        EXPECT_EQ(kLightModeForwardBase, sub.GetPass(0)->GetLightMode());
        EXPECT_EQ(kLightModeShadowCaster, sub.GetPass(1)->GetLightMode());
        EXPECT_EQ(1, sub.GetSummary().shadowCasterPass);
        PropertySheet& sheet = *built.shader->GetDefaultSheet();
        for (const char* name : {"_Color", "_MainTex_ST"})
            EXPECT_GE(sheet.FindVector(FastPropertyName{FastPropertyName::NameToID(name)}), 0) << name;
        for (const char* name : {"_Glossiness", "_Metallic"})
            EXPECT_GE(sheet.FindFloat(FastPropertyName{FastPropertyName::NameToID(name)}), 0) << name;
    }
}

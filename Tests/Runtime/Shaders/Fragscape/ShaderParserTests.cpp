/*
 * Feeds short shader sources to ParseShaderText and checks the resulting tree and the collected
 * messages. A test usually builds a text, often with WithSubShader, runs it through Parse, asserts
 * that a shader came back and then reads passes through PassAt or StateOf. A non-null shader means
 * that the syntax was accepted, not that there were no errors: an invalid binding or a duplicate
 * program is recorded while the parse goes on, whereas a syntax error leaves no shader. Expected
 * messages contain line numbers, so adding or removing a line in a source text shifts them. The
 * current shader name lives outside the parse result and outlasts the parse.
 */
#include <gtest/gtest.h>

#include <string>

#include "Runtime/Shaders/Fragscape/ShaderParser.h"
#include "Tests/Runtime/Shaders/Fragscape/RepresentativeShader.h"

using namespace Fragscape;

namespace
{
// Keeps the tree and its messages together, so a test can still print the reason when the shader
// is null. It owns the tree: the references that PassAt and StateOf return point into it and are
// valid only while it lives.
struct Parsed
{
    std::unique_ptr<ParserShader> shader;
    ShaderErrors errors;

    std::string Messages() const
    {
        std::string text;
        for (const ShaderError& error : errors)
            text += std::to_string(error.line) + (error.warning ? " W " : " E ") + error.message.c_str() + "\n";
        return text;
    }
};

// Tests that depend on the renderer or on platform names pass their own target; the others take
// the default one. The messages are filled in even when the returned shader is null.
Parsed Parse(const std::string& text, const ShaderParseTarget& target = ShaderParseTarget())
{
    Parsed parsed;
    parsed.shader = ParseShaderText(text.data(), text.size(), target, parsed.errors);
    return parsed;
}

// A shader with one subshader holding the given passes (and subshader-level commands).
std::string WithSubShader(const std::string& body)
{
    return "Shader \"Test/Shader\" {\nSubShader {\n" + body + "\n}\n}\n";
}

// The caller must have asserted that the shader is not null, since it is dereferenced here without
// a test. An index out of range makes at() throw instead of reading past the end.
const ParserPass& PassAt(const Parsed& parsed, size_t subShader, size_t pass)
{
    const ParserBasePass& base = *parsed.shader->subShaders.at(subShader)->passes.at(pass);
    // The kind is the tag that tells which derived type a base pass really is, so the cast below
    // holds for normal passes only. Use and grab passes have to be cast to their own types, as
    // PassKinds does.
    EXPECT_EQ(kParserPassNormal, base.kind);
    return static_cast<const ParserPass&>(base);
}

// Looks at the first subshader only; tests with several subshaders call PassAt directly.
const ParserRenderState& StateOf(const Parsed& parsed, size_t pass = 0)
{
    return PassAt(parsed, 0, pass).state.state;
}

// A value counts as literal only if no property name is attached, so both halves are checked. The
// label is printed on failure because the reported line is the one in this helper, not the calling
// test.
void ExpectLiteral(float value, const FloatOrProperty& actual, const char* what)
{
    EXPECT_FALSE(actual.property.IsValid()) << what;
    EXPECT_FLOAT_EQ(value, actual.value) << what;
}

void ExpectProperty(const char* name, const FloatOrProperty& actual, const char* what)
{
    EXPECT_STREQ(name, actual.property.GetName()) << what;
    // Naming a property also resets the literal to 0. For example, depth write defaults to 1, but
    // after ZWrite [_ZWrite] its value must be 0 and not the old 1.
    EXPECT_FLOAT_EQ(0.0f, actual.value) << what;
}

TEST(ShaderParser, OneEmptyPassHasTheDefaultState)
{
    Parsed parsed = Parse(WithSubShader("Pass { }"));
    ASSERT_NE(nullptr, parsed.shader) << parsed.Messages();
    EXPECT_TRUE(parsed.errors.empty());
    EXPECT_EQ("Test/Shader", parsed.shader->name);
    EXPECT_EQ("Test/Shader", GetCurrentShaderName());
    ASSERT_EQ(1u, parsed.shader->subShaders.size());
    ASSERT_EQ(1u, parsed.shader->subShaders[0]->passes.size());
    const ParserPass& pass = PassAt(parsed, 0, 0);
    const ParserRenderState& state = pass.state.state;
    ExpectLiteral(4, state.depthTest, "depth test");
    ExpectLiteral(1, state.depthWrite, "depth write");
    ExpectLiteral(2, state.cull, "cull");
    ExpectLiteral(15, state.colorMask, "colour mask");
    ExpectLiteral(1, state.blendSrcColor, "blend");
    ExpectLiteral(0, state.blendDstAlpha, "blend");
    // Without a Color command the alpha component is 1.1, which differs from the 1 that a Color
    // with three components gives.
    EXPECT_FLOAT_EQ(1.1f, state.color.components[3].value);
    EXPECT_EQ(-1, state.gpuProgramID);
    // Minus one means that no mode was given. Fog { Mode Off } stores 0 instead, so "not set" and
    // "off" stay distinguishable.
    EXPECT_EQ(-1, state.fogMode);
    EXPECT_TRUE(pass.state.name.empty());
    EXPECT_TRUE(pass.state.tags.empty());
    EXPECT_TRUE(pass.textureStages.empty());
    for (const auto& program : pass.programs)
        EXPECT_EQ(nullptr, program);
}

TEST(ShaderParser, RenderStateCommands)
{
    // Commands may share a line and come in any of the orders used here. The second pass gives
    // ZTest and Blend twice, so the later command has to replace the earlier one.
    Parsed parsed = Parse(WithSubShader(R"(
Pass {
  ZTest On Cull Off ZWrite [_ZWrite] Blend SrcAlpha OneMinusSrcAlpha
  BlendOp RevSub, Max ColorMask RGB Offset -1, [_Units] AlphaToMask On
  AlphaTest Greater 0.5 GpuProgramID 7.9 Lighting On SeparateSpecular Off
  Color (1, 0.5, [_Blue]) ColorMaterial AmbientAndDiffuse LOD 300.7 Name "base"
}
Pass { ZTest Off Blend Off Cull Front ZTest [_ZTest] ColorMask Off AlphaTest Off
  Blend One Zero, SrcAlpha [_Dst] Color [_Tint] }
Pass { ZTest Greater Cull [_Cull] ColorMask [_Mask] AlphaTest [_Fn] [_Ref] BlendOp Min }
)"));
    ASSERT_NE(nullptr, parsed.shader) << parsed.Messages();
    const ParserRenderState& a = StateOf(parsed, 0);
    ExpectLiteral(4, a.depthTest, "ZTest On");
    ExpectLiteral(0, a.cull, "Cull Off");
    ExpectProperty("_ZWrite", a.depthWrite, "ZWrite [_ZWrite]");
    ExpectLiteral(5, a.blendSrcColor, "Blend");
    ExpectLiteral(10, a.blendDstColor, "Blend");
    // One pair of factors serves colour and alpha alike, so 5 and 10 appear twice. The comma form
    // in the second pass sets the two pairs separately.
    ExpectLiteral(5, a.blendSrcAlpha, "Blend alpha");
    ExpectLiteral(10, a.blendDstAlpha, "Blend alpha");
    // With a comma the first operation goes to colour and the second to alpha, here 2 and 4. The
    // single BlendOp Min of the third pass fills both with 3.
    ExpectLiteral(2, a.blendOpColor, "BlendOp");
    ExpectLiteral(4, a.blendOpAlpha, "BlendOp alpha");
    // The full mask is 15 and leaving out alpha takes away 1, hence 14.
    ExpectLiteral(14, a.colorMask, "ColorMask RGB");
    ExpectLiteral(-1, a.offsetFactor, "Offset");
    ExpectProperty("_Units", a.offsetUnits, "Offset");
    ExpectLiteral(1, a.alphaToMask, "AlphaToMask");
    EXPECT_EQ(5, a.alphaTestFunction);
    ExpectLiteral(0.5f, a.alphaTestReference, "AlphaTest");
    // The fraction is cut off, not rounded: 7.9 becomes 7, and LOD 300.7 becomes 300 below.
    EXPECT_EQ(7, a.gpuProgramID);
    EXPECT_TRUE(a.lighting);
    EXPECT_FALSE(a.separateSpecular);
    ExpectLiteral(0.5f, a.color.components[1], "Color");
    ExpectProperty("_Blue", a.color.components[2], "Color");
    ExpectLiteral(1, a.color.components[3], "Color with three components");
    // A property inside the parentheses replaces one component. Only the form without parentheses,
    // such as Color [_Tint] in the second pass, names a property for the whole colour.
    EXPECT_FALSE(a.color.wholeColor.IsValid());
    EXPECT_EQ(2, a.colorMaterial);
    EXPECT_EQ(300, PassAt(parsed, 0, 0).state.lod);
    // Pass names are stored in upper case, so "base" is read back as "BASE".
    EXPECT_EQ("BASE", PassAt(parsed, 0, 0).state.name);

    const ParserRenderState& b = StateOf(parsed, 1);
    // The pass first says ZTest Off and later ZTest [_ZTest]; the last command wins and leaves no
    // literal behind.
    ExpectProperty("_ZTest", b.depthTest, "ZTest [_ZTest]");
    ExpectLiteral(1, b.cull, "Cull Front");
    ExpectLiteral(0, b.colorMask, "ColorMask Off");
    EXPECT_EQ(0, b.alphaTestFunction);
    ExpectLiteral(1, b.blendSrcColor, "Blend One Zero, ...");
    ExpectLiteral(0, b.blendDstColor, "Blend One Zero, ...");
    ExpectLiteral(5, b.blendSrcAlpha, "Blend ..., SrcAlpha [_Dst]");
    ExpectProperty("_Dst", b.blendDstAlpha, "Blend ..., SrcAlpha [_Dst]");
    EXPECT_STREQ("_Tint", b.color.wholeColor.GetName());

    const ParserRenderState& c = StateOf(parsed, 2);
    ExpectLiteral(5, c.depthTest, "ZTest Greater");
    ExpectProperty("_Cull", c.cull, "Cull [_Cull]");
    ExpectProperty("_Mask", c.colorMask, "ColorMask [_Mask]");
    EXPECT_EQ(0, c.alphaTestFunction) << "a property cannot choose the alpha test";
    // The two operands of AlphaTest are treated differently: the function stays at 0 when a
    // property is given, while the reference keeps its property name.
    ExpectProperty("_Ref", c.alphaTestReference, "AlphaTest");
    ExpectLiteral(3, c.blendOpColor, "BlendOp Min");
    ExpectLiteral(3, c.blendOpAlpha, "BlendOp Min");
}

TEST(ShaderParser, BlocksCopyOnlyTheirOwnFieldsDown)
{
    // The first pass fills in some fields of each block and leaves others out, so a block that
    // copied its whole state down would show up in the untouched fields. The second pass checks
    // that nothing of the first pass's fog remains.
    Parsed parsed = Parse(WithSubShader(R"(
Pass {
  Material { Diffuse (1,0,0,1) Shininess [_Shininess] Emission [_Glow] }
  Fog { Mode Linear Color (0.5,0.5,0.5,1) Density 0.1 Range 1, [_FogEnd] }
  Stencil { Ref 2 ReadMask [_Read] Comp Always Pass Replace ZFailFront IncrSat CompBack Equal FailBack Invert }
}
Pass { Fog { Mode Off } }
)"));
    ASSERT_NE(nullptr, parsed.shader) << parsed.Messages();
    const ParserRenderState& a = StateOf(parsed, 0);
    ExpectLiteral(1, a.diffuse.components[0], "Diffuse");
    ExpectProperty("_Shininess", a.shininess, "Shininess");
    EXPECT_STREQ("_Glow", a.emission.wholeColor.GetName());
    EXPECT_EQ(1, a.fogMode);
    ExpectLiteral(0.1f, a.fogDensity, "Density");
    ExpectLiteral(1, a.fogStart, "Range");
    ExpectProperty("_FogEnd", a.fogEnd, "Range");
    ExpectLiteral(0.5f, a.fogColor.components[0], "Fog Color");
    // The fog colour starts out as a whole-colour property, as the second pass shows. A literal
    // colour has to clear that name, or the property would still be attached to it.
    EXPECT_FALSE(a.fogColor.wholeColor.IsValid());
    ExpectLiteral(2, a.stencilRef, "Ref");
    ExpectProperty("_Read", a.stencilReadMask, "ReadMask");
    // WriteMask is not mentioned in the block, so it keeps its default of 255.
    ExpectLiteral(255, a.stencilWriteMask, "WriteMask");
    // Commands without a suffix set the general entry, while those ending in Front or Back set
    // that side alone. Comp Always gives 8 here and CompBack Equal gives 3 for the back.
    ExpectLiteral(8, a.stencilGeneral.compare, "Comp");
    ExpectLiteral(2, a.stencilGeneral.pass, "Pass");
    ExpectLiteral(3, a.stencilFront.depthFail, "ZFailFront");
    ExpectLiteral(3, a.stencilBack.compare, "CompBack");
    ExpectLiteral(5, a.stencilBack.fail, "FailBack");
    // Pass Replace put 2 into the general entry; it must not spread to the back entry, which stays
    // at 0.
    ExpectLiteral(0, a.stencilBack.pass, "PassBack untouched");

    const ParserRenderState& b = StateOf(parsed, 1);
    EXPECT_EQ(0, b.fogMode);
    EXPECT_STREQ("zentu_FogColor", b.fogColor.wholeColor.GetName()) << "each pass starts from the subshader's state";
}

TEST(ShaderParser, SubShaderTagsWinOverPassTagsAndStateFlowsBetweenPasses)
{
    // Tags are accepted as quoted pairs and as bare pairs. The commands sit before, inside and
    // between the passes because their position decides which passes see them.
    Parsed parsed = Parse(WithSubShader(R"(
Tags { "Queue"="Transparent" "LightMode"="Always" RenderType=Opaque RenderType=Cutout }
LOD 200 Cull Front
Pass { Tags { "LightMode"="ForwardBase" "Extra"="Yes" } }
ZWrite Off
Pass { Name "second" }
)"));
    ASSERT_NE(nullptr, parsed.shader) << parsed.Messages();
    const ParserSubShader& subShader = *parsed.shader->subShaders[0];
    EXPECT_EQ(200, subShader.lod);
    EXPECT_EQ(ShaderTagNameToID("Transparent"), subShader.tags.at(kShaderTagQueue));
    EXPECT_EQ(ShaderTagNameToID("Cutout"), subShader.tags.at(ShaderTagNameToID("RenderType")))
        << "a later duplicate in one block overwrites";
    const ParserPass& first = PassAt(parsed, 0, 0);
    // The subshader already set LightMode to Always, so the pass's own ForwardBase is ignored.
    // This is the reverse of a duplicate inside one block, where the later value wins.
    EXPECT_EQ(ShaderTagNameToID("Always"), first.state.tags.at(kShaderTagLightMode));
    // The text spells the tag "Extra" and the lookup uses "extra": both spellings must lead to the
    // same ID.
    EXPECT_EQ(ShaderTagNameToID("Yes"), first.state.tags.at(ShaderTagNameToID("extra")));
    ExpectLiteral(1, first.state.state.cull, "inherited Cull Front");
    // A pass takes the state as it is when the pass is reached, so a command further down must not
    // change it. The next pass does see ZWrite Off.
    ExpectLiteral(1, first.state.state.depthWrite, "ZWrite Off comes after the first pass");
    const ParserPass& second = PassAt(parsed, 0, 1);
    ExpectLiteral(0, second.state.state.depthWrite, "ZWrite Off between passes");
    EXPECT_EQ("SECOND", second.state.name);
    // Tags set inside a pass stay there; the next pass must not inherit them.
    EXPECT_EQ(0u, second.state.tags.count(ShaderTagNameToID("Extra")));
}

TEST(ShaderParser, CategoryCommandsApplyInsideOnly)
{
    // The categories hold one subshader directly and one in a nested category, and a third
    // subshader follows outside. That gives three scopes whose state can be compared.
    Parsed parsed = Parse(R"(Shader "C" {
Category { Cull Off Tags { "Queue"="Overlay" }
  SubShader { Pass { } }
  Category { ZWrite Off SubShader { Pass { } } }
}
SubShader { Pass { } }
Fallback "Diffuse", 2
Dependency "BaseMap"="Hidden/Base"
Dependency "Other"="Hidden/Other"
CustomEditor "MyEditor"
})");
    ASSERT_NE(nullptr, parsed.shader) << parsed.Messages();
    // Categories leave no level of their own in the tree: the subshaders lie in one flat list in
    // text order, so index 1 is the one from the inner category.
    ASSERT_EQ(3u, parsed.shader->subShaders.size());
    ExpectLiteral(0, StateOf(parsed, 0).cull, "inside the category");
    EXPECT_EQ(ShaderTagNameToID("Overlay"), parsed.shader->subShaders[0]->tags.at(kShaderTagQueue));
    const ParserRenderState& nested = PassAt(parsed, 1, 0).state.state;
    ExpectLiteral(0, nested.cull, "outer category");
    ExpectLiteral(0, nested.depthWrite, "inner category");
    const ParserRenderState& after = PassAt(parsed, 2, 0).state.state;
    // Closing the outer category brings back the state from before it, so cull is the default 2
    // again and the Queue tag is gone.
    ExpectLiteral(2, after.cull, "after the category");
    EXPECT_TRUE(parsed.shader->subShaders[2]->tags.empty());
    EXPECT_EQ("Diffuse", parsed.shader->fallbackName);
    EXPECT_FALSE(parsed.shader->fallbackOff);
    ASSERT_EQ(2u, parsed.shader->dependencies.size());
    EXPECT_EQ("Other", parsed.shader->dependencies[1].dependencyName);
    EXPECT_EQ("Hidden/Other", parsed.shader->dependencies[1].shaderName);
    EXPECT_EQ("MyEditor", parsed.shader->customEditorName);

    // Fallback Off sets a flag instead of a name. A shader without any subshader is accepted too,
    // whereas a subshader without a pass is a syntax error.
    Parsed off = Parse("Shader \"X\" { Fallback Off }");
    ASSERT_NE(nullptr, off.shader) << off.Messages();
    EXPECT_TRUE(off.shader->fallbackOff);
    EXPECT_TRUE(off.shader->subShaders.empty());
}

TEST(ShaderParser, Properties)
{
    Parsed parsed = Parse(R"(Shader "P" {
Properties {
  _Color ("Main Color", Color) = (1, 0.5, 0.25, 1)
  [HDR] [Foo] [sRGB] _Emission ("Emission", Color) = (1, 1, 1)
  _Offsets ("Offsets", Float) = (1, 2, 3, 4)
  _Cutoff ("Cutoff", Float) = 0.5
  _Count ("Count", Int) = 3
  _Dir ("Direction", Vector) = (0, 1, 0, 0)
  _Gloss ("Gloss", Range (0.03, 1)) = 0.078125
  [NoScaleOffset] _MainTex ("Base", 2D) = "white" { TexGen EyeLinear LightmapMode Matrix [_M] Cube }
  _Cube ("Reflection", Cube) = "" {}
  _Volume ("Volume", 3D) = "gray" {}
}
SubShader { Pass { } }
})");
    ASSERT_NE(nullptr, parsed.shader) << parsed.Messages();
    const ParserPropertyList& properties = parsed.shader->properties;
    ASSERT_EQ(10u, properties.size());
    EXPECT_EQ(kParserPropertyColor, properties[0].kind);
    EXPECT_EQ("Main Color", properties[0].description);
    EXPECT_FLOAT_EQ(0.25f, properties[0].defaultValue[2]);
    // HDR and sRGB are taken out of the attribute list and show up in the flags, together 48. Foo
    // is not a known attribute and stays as a string.
    EXPECT_EQ(48u, properties[1].flags);
    EXPECT_EQ(ParserStringList{"Foo"}, properties[1].attributes);
    EXPECT_FLOAT_EQ(1.0f, properties[1].defaultValue[3]) << "three components give alpha 1";
    // The shape of the default decides over the declared type: four numbers in parentheses turn a
    // Float into a vector.
    EXPECT_EQ(kParserPropertyVector, properties[2].kind) << "a Float with a vector default";
    EXPECT_EQ(kParserPropertyFloat, properties[3].kind);
    EXPECT_FLOAT_EQ(0.5f, properties[3].defaultValue[0]);
    EXPECT_EQ(kParserPropertyFloat, properties[4].kind) << "Int is declared as a float";
    EXPECT_EQ(kParserPropertyVector, properties[5].kind);
    EXPECT_EQ(kParserPropertyRange, properties[6].kind);
    // A range shares the default array with its limits: the default comes first, then the minimum
    // and the maximum, so Range (0.03, 1) = 0.078125 is stored as 0.078125, 0.03, 1.
    EXPECT_FLOAT_EQ(0.078125f, properties[6].defaultValue[0]);
    EXPECT_FLOAT_EQ(0.03f, properties[6].defaultValue[1]);
    EXPECT_FLOAT_EQ(1.0f, properties[6].defaultValue[2]);
    EXPECT_EQ(kParserPropertyTexture, properties[7].kind);
    EXPECT_EQ(4u, properties[7].flags);
    EXPECT_EQ("white", properties[7].textureDefault.name);
    EXPECT_EQ(kTexDim2D, properties[7].textureDefault.dimension) << "the options block changes nothing";
    EXPECT_EQ(kTexDimCube, properties[8].textureDefault.dimension);
    EXPECT_EQ(kTexDim3D, properties[9].textureDefault.dimension);
    // A property that is not a texture, here _Cutoff, still has a texture default; its dimension
    // stays at "any".
    EXPECT_EQ(kTexDimAny, properties[3].textureDefault.dimension);
    // The fixed-function texture options are accepted with a warning each.
    EXPECT_EQ("10 W Fixed function TexGen used; it doesn't do anything now\n"
              "10 W Fixed function texture matrix '_M' used; they don't do anything now\n",
              parsed.Messages());
}

TEST(ShaderParser, PassKinds)
{
    // The two grab passes differ in whether they name a texture. The last one has two Tags blocks
    // with the same tag, to see which value is kept.
    Parsed parsed = Parse(WithSubShader(R"(
UsePass "Other/Shader/BASE"
GrabPass { }
GrabPass { Name "grab" "_GrabTexture" Tags { "LightMode"="Always" } Tags { "LightMode"="Vertex" } }
Pass { }
)"));
    ASSERT_NE(nullptr, parsed.shader) << parsed.Messages();
    const auto& passes = parsed.shader->subShaders[0]->passes;
    ASSERT_EQ(4u, passes.size());
    ASSERT_EQ(kParserPassUse, passes[0]->kind);
    // The path is kept as written, including the pass name at its end; no lookup of the other
    // shader is needed for this parse to succeed.
    EXPECT_EQ("Other/Shader/BASE", static_cast<const ParserUsePass&>(*passes[0]).name);
    ASSERT_EQ(kParserPassGrab, passes[1]->kind);
    EXPECT_TRUE(static_cast<const ParserGrabPass&>(*passes[1]).textureName.empty());
    const ParserGrabPass& grab = static_cast<const ParserGrabPass&>(*passes[2]);
    // Name is turned to upper case as in a normal pass, while the texture name keeps its spelling.
    EXPECT_EQ("GRAB", grab.passName);
    EXPECT_EQ("_GrabTexture", grab.textureName);
    EXPECT_EQ(ShaderTagNameToID("Always"), grab.tags.at(kShaderTagLightMode)) << "the first value stays";
    EXPECT_EQ(kParserPassNormal, passes[3]->kind);
}

TEST(ShaderParser, CombinerEncodings)
{
    // Each row gives the commands of one stage, the expected colour and alpha encodings and the
    // one warning allowed, if any. A combine without a comma writes the same value to both
    // channels. The row with a comma sets alpha apart: its "texture" gives 0x01050004, the same
    // alpha as a stage with no combine at all. A removed combiner still yields an encoding:
    // "texture +- previous" gives the 0x01010200 of "texture + previous", plus a warning.
    struct Case
    {
        const char* commands;
        uint32_t color;
        uint32_t alpha;
        const char* warning;
    } cases[] = {
        {"", 0x01010000, 0x01050004, nullptr},
        {"combine texture * primary double", 0x02010103, 0x02010103, nullptr},
        {"combine previous lerp(texture) constant", 0x01008102, 0x01008102, nullptr},
        {"combine texture", 0x01010000, 0x01010000, nullptr},
        {"combine one-texture quad", 0x04090000, 0x04090000, nullptr},
        {"combine texture + previous", 0x01010200, 0x01010200, nullptr},
        {"combine texture - previous", 0x01010400, 0x01010400, nullptr},
        {"combine texture * primary + constant", 0x0101A302, 0x0101A302, nullptr},
        {"combine texture * primary, texture", 0x01010103, 0x01050004, nullptr},
        {"combine texture alpha * primary", 0x01050103, 0x01050103, nullptr},
        {"combine texture +- previous", 0x01010200, 0x01010200, "Support for SetTexture combiner +- has been removed"},
        {"combine texture dot3 previous", 0x01010200, 0x01010200, "Support for SetTexture combiner dot3 has been removed"},
        {"combine texture dot3rgba previous", 0x01010200, 0x01010200,
         "Support for SetTexture combiner dot3rgba has been removed"},
        {"combine texture * primary - constant", 0x01010402, 0x01010402,
         "Support for SetTexture combiner *- has been removed"},
        {"combine texture * primary + - constant", 0x01010402, 0x01010402,
         "Support for SetTexture combiner *+- has been removed"},
    };
    for (const Case& c : cases)
    {
        Parsed parsed = Parse(WithSubShader(std::string("Pass { SetTexture [_MainTex] { ") + c.commands + " } }"));
        ASSERT_NE(nullptr, parsed.shader) << c.commands << "\n" << parsed.Messages();
        const ParserPass& pass = PassAt(parsed, 0, 0);
        ASSERT_EQ(1u, pass.textureStages.size());
        const ParserTextureStage& stage = pass.textureStages[0];
        EXPECT_STREQ("_MainTex", stage.texture.GetName());
        EXPECT_EQ(c.color, stage.colorCombiner) << std::hex << c.commands;
        EXPECT_EQ(c.alpha, stage.alphaCombiner) << std::hex << c.commands;
        // A row with a warning must give exactly that one message, and a row without one must give
        // none, so an additional message fails the test as well.
        if (c.warning != nullptr)
        {
            ASSERT_EQ(1u, parsed.errors.size()) << c.commands;
            EXPECT_EQ(c.warning, parsed.errors.begin()->message);
            EXPECT_TRUE(parsed.errors.begin()->warning);
        }
        else
        {
            EXPECT_TRUE(parsed.errors.empty()) << c.commands << "\n" << parsed.Messages();
        }
    }
}

TEST(ShaderParser, SetTextureStages)
{
    Parsed parsed = Parse(WithSubShader(R"(Pass {
SetTexture [_A] { ConstantColor (1, 0, 0, 1) Matrix [zentu_LightmapMatrix] }
SetTexture [_B] { matrix [_Other] }
SetTexture [_C]
})"));
    ASSERT_NE(nullptr, parsed.shader) << parsed.Messages();
    const ParserPass& pass = PassAt(parsed, 0, 0);
    ASSERT_EQ(3u, pass.textureStages.size());
    EXPECT_TRUE(pass.textureStages[0].constantColorGiven);
    // The lightmap matrix is recognised by its property name and sets a flag without a warning.
    // Another name, as in the next stage, leaves the flag off and gives a warning.
    EXPECT_TRUE(pass.textureStages[0].lightmapMatrix);
    ExpectLiteral(1, pass.textureStages[0].constantColor.components[0], "ConstantColor");
    EXPECT_FALSE(pass.textureStages[1].lightmapMatrix);
    EXPECT_EQ("5 W Fixed function texture matrix '_Other' used; they don't do anything now\n", parsed.Messages());
    EXPECT_STREQ("_C", pass.textureStages[2].texture.GetName());
}

TEST(ShaderParser, ChannelBindings)
{
    // The last Bind pairs the vertex source with the colour target, which is not allowed. The
    // three valid ones before it must survive.
    Parsed parsed = Parse(WithSubShader(R"(Pass {
BindChannels { Bind "Vertex", vertex Bind "normal", normal Bind "texcoord1", TexCoord0 Bind "Vertex", Color }
})"));
    ASSERT_NE(nullptr, parsed.shader) << "an invalid binding does not stop the parse";
    const ParserChannelBindings& bindings = StateOf(parsed).channelBindings;
    // The array is indexed by target and holds the source, with -1 for a target that is not bound.
    // "texcoord1" to TexCoord0 therefore puts source 4 at index 4, and the refused colour binding
    // leaves index 1 at -1.
    EXPECT_EQ(0, bindings.sources[0]);
    EXPECT_EQ(1, bindings.sources[2]);
    EXPECT_EQ(4, bindings.sources[4]);
    EXPECT_EQ(-1, bindings.sources[1]);
    // One bit per bound target: 0, 2 and 4 give 1 + 4 + 16 = 21, which is 0x15.
    EXPECT_EQ(0x15u, bindings.boundTargets);
    EXPECT_EQ("0 E Invalid channel binding (0 to 1)\n", parsed.Messages());
    EXPECT_TRUE(ShaderErrorsHaveErrors(parsed.errors));
}

const char kProgramPass[] = R"(Pass {
Program "vp" {
SubProgram "gles " {
Keywords { "DIRECTIONAL" "SHADOWS_OFF" }
Bind "vertex" Vertex
Bind "texcoord" TexCoord0
"!!GLES
vertex text"
Vector 0 [_Color]
Vector 4 [_Packed] 2
Float 5 [_Scale]
Matrix 0 [_Object2World]
Matrix 8 [_Rows] 3
MatrixHalf 12 [_HalfMatrix]
ScalarInt 1 [_Count]
VectorBool 2 [_Flags] 3
ScalarHalf 3 [_H]
VectorShort 4 [_S] 2
ConstBuffer "Globals" 100
Vector 0 [_InBuffer]
BindCB "Globals" 3
SetBuffer 2 [_Data]
SetTexture 0 [_MainTex] 2D 1
SetTexture [_Second] Cube
SetTexture 5 [_Third] 3D
}
SubProgram "glcore " { "!!GLSL core" }
SubProgram { "!!GLES3 any" }
}
Program "fp" { SubProgram "gles " { "first fragment" } }
Program "fp" { SubProgram "gles " { "second fragment" } }
Program "dp" { }
Program "xp" { SubProgram { "unknown" } }
})";

TEST(ShaderParser, ProgramsAndSubPrograms)
{
    ShaderParseTarget target;
    target.renderer = kGfxRendererOpenGLES2;
    // The platform name must match the text including its trailing space, as "gles " is written in
    // the sub-programs.
    target.platformNames.names[0] = "gles ";
    target.platformNames.count = 1;
    Parsed parsed = Parse(WithSubShader(kProgramPass), target);
    ASSERT_NE(nullptr, parsed.shader) << parsed.Messages();
    // Each message carries the line of its program's closing brace.
    EXPECT_EQ("33 E Shader program of type 'fp' already exists\n"
              "35 E Shader program had errors\n",
              parsed.Messages());
    const ParserPass& pass = PassAt(parsed, 0, 0);
    // Programs lie in fixed slots by type: "vp" in 1, "fp" in 2 and "dp" in 5. The unknown "xp"
    // ends up in no slot and is reported as an error.
    EXPECT_EQ(nullptr, pass.programs[0]);
    ASSERT_NE(nullptr, pass.programs[1]);
    ASSERT_NE(nullptr, pass.programs[2]);
    EXPECT_EQ(nullptr, pass.programs[3]);
    EXPECT_EQ(nullptr, pass.programs[4]);
    ASSERT_NE(nullptr, pass.programs[5]);
    // An empty program block still creates a program object, which tells it apart from a type that
    // was not given.
    EXPECT_TRUE(pass.programs[5]->subPrograms.empty());
    ASSERT_EQ(1u, pass.programs[2]->subPrograms.size());
    // The duplicate is reported as an error, yet the later program replaces the earlier one.
    EXPECT_EQ("second fragment", pass.programs[2]->subPrograms[0]->text);

    // The glcore sub-program is skipped; one without a platform name is always kept.
    const ParserProgram& vertex = *pass.programs[1];
    ASSERT_EQ(2u, vertex.subPrograms.size());
    EXPECT_EQ("!!GLES3 any", vertex.subPrograms[1]->text);
    const ParserSubProgram& sub = *vertex.subPrograms[0];
    EXPECT_EQ("!!GLES\nvertex text", sub.text);
    EXPECT_TRUE(sub.keywords.IsEnabled(ShaderKeywordRegistry::GetOrCreate("DIRECTIONAL")));
    EXPECT_TRUE(sub.keywords.IsEnabled(ShaderKeywordRegistry::GetOrCreate("SHADOWS_OFF")));
    EXPECT_EQ(2, sub.keywords.Count());
    // The sub-program has bindings of its own with the same layout as those of the pass:
    // "texcoord" is source 3, and TexCoord0 is target 4.
    EXPECT_EQ(0, sub.channelBindings.sources[0]);
    EXPECT_EQ(3, sub.channelBindings.sources[4]);

    // The text declares eight vector-like parameters. _InBuffer follows ConstBuffer and is stored
    // there, which leaves seven here.
    ASSERT_EQ(7u, sub.vectorParams.size());
    struct VectorCase
    {
        const char* name;
        // The type tells the number format: 0 for Vector and Float, then 1 for Int, 2 for Bool, 3
        // for Half and 4 for Short. A Vector without a count has four components and a scalar has
        // one.
        int32_t type, index, components;
    } vectors[] = {{"_Color", 0, 0, 4}, {"_Packed", 0, 4, 2}, {"_Scale", 0, 5, 1}, {"_Count", 1, 1, 1},
                   {"_Flags", 2, 2, 3}, {"_H", 3, 3, 1},      {"_S", 4, 4, 2}};
    for (size_t i = 0; i < 7; ++i)
    {
        EXPECT_EQ(vectors[i].name, sub.vectorParams[i].name) << i;
        EXPECT_EQ(vectors[i].type, sub.vectorParams[i].type) << i;
        EXPECT_EQ(vectors[i].index, sub.vectorParams[i].index) << i;
        EXPECT_EQ(vectors[i].components, sub.vectorParams[i].componentCount) << i;
    }
    ASSERT_EQ(3u, sub.matrixParams.size());
    // A matrix without a row count has four rows. The third matrix is a MatrixHalf, whose type 3
    // is the same code that the half vectors use.
    EXPECT_EQ(4, sub.matrixParams[0].rowCount);
    EXPECT_EQ(3, sub.matrixParams[1].rowCount);
    EXPECT_EQ(3, sub.matrixParams[2].type);
    ASSERT_EQ(1u, sub.constantBuffers.size());
    EXPECT_EQ(100, sub.constantBuffers[0].size);
    ASSERT_EQ(1u, sub.constantBuffers[0].vectorParams.size());
    EXPECT_EQ("_InBuffer", sub.constantBuffers[0].vectorParams[0].name);
    ASSERT_EQ(1u, sub.constantBufferBindings.size());
    EXPECT_EQ(3, sub.constantBufferBindings[0].slot);
    ASSERT_EQ(1u, sub.bufferParams.size());
    EXPECT_EQ(2, sub.bufferParams[0].index);
    ASSERT_EQ(3u, sub.textureParams.size());
    // For SetTexture 0 [_MainTex] 2D 1 the number before the name is the unit and the one after
    // the dimension is the sampler.
    EXPECT_EQ(0, sub.textureParams[0].unit);
    EXPECT_EQ(1, sub.textureParams[0].sampler);
    EXPECT_EQ(kTexDim2D, sub.textureParams[0].dimension);
    EXPECT_EQ(1, sub.textureParams[1].unit) << "without a unit: the count so far";
    // The sampler falls back to the unit even when the unit itself was derived: one texture came
    // before, so _Second gets unit 1 and sampler 1.
    EXPECT_EQ(1, sub.textureParams[1].sampler);
    EXPECT_EQ(kTexDimCube, sub.textureParams[1].dimension);
    EXPECT_EQ(5, sub.textureParams[2].sampler) << "without a sampler: the unit";
}

// No platform name is given here, yet the "gles " and "glcore " sub-programs are both kept along
// with the unnamed one, hence three where the test above expects two.
TEST(ShaderParser, MetalKeepsEverySubProgram)
{
    ShaderParseTarget target;
    target.renderer = kGfxRendererMetal;
    Parsed parsed = Parse(WithSubShader(kProgramPass), target);
    ASSERT_NE(nullptr, parsed.shader);
    EXPECT_EQ(3u, PassAt(parsed, 0, 0).programs[1]->subPrograms.size());
}

TEST(ShaderParser, OneSyntaxErrorAtTheLineOfTheOffendingToken)
{
    Parsed parsed = Parse("Shader \"S\" {\n"
                          "SubShader {\n"
                          "Pass {\n"
                          "Cull Back\n"
                          "\n"
                          "\n"
                          "Cull Sideways Blend Nonsense\n"
                          "}\n}\n}\n");
    EXPECT_EQ(nullptr, parsed.shader);
    EXPECT_EQ("7 E Parse error: syntax error\n", parsed.Messages());
}

TEST(ShaderParser, TextsTheGrammarRejects)
{
    // Some rows have no note of their own: a texture default needs its options block before the
    // next property, BindChannels needs at least one Bind, the shader name must be quoted, and an
    // empty text or a stray character is an ordinary syntax error.
    const char* texts[] = {
        "Shader \"S\" { SubShader { } }",                          // a subshader needs a pass
        "Shader \"S\" { SubShader { Pass { } Cull Off } }",        // commands after the last pass
        "Shader \"S\" { SubShader { Pass { } } Properties { } }",  // properties after a subshader
        "Shader \"S\" { SubShader { Pass { SetTexture [_T] Cull Off } } }", // commands after SetTexture
        "Shader \"S\" { SubShader { Pass { } } } Pass",            // text after the shader
        "Shader \"S\" { SubShader { Pass { ZTest [_ZTest] SetTexture [_T] } } }", // compare context
        "Shader \"S\" { Properties { _T (\"T\", 2D) = \"white\" _C (\"C\", Color) = (1,1,1,1) } }",
        "Shader \"S\" { SubShader { Pass { Tags { \"A\" = B } } } }", // a tag pairs like with like
        "Shader \"S\" { SubShader { Pass { BindChannels { } } } }",
        "Shader S { }",
        "",
        "Shader \"S\" { SubShader { Pass { ! } } }",
    };
    for (const char* text : texts)
    {
        Parsed parsed = Parse(text);
        EXPECT_EQ(nullptr, parsed.shader) << text;
        // Exactly one message is required, so a rejected text must not set off follow-up errors.
        ASSERT_EQ(1u, parsed.errors.size()) << text << "\n" << parsed.Messages();
        EXPECT_EQ("Parse error: syntax error", parsed.errors.begin()->message) << text;
    }
}

TEST(ShaderParser, DirectivesAndCommentsInAShader)
{
    Parsed parsed = Parse("\xEF\xBB\xBFShader \"S\" { // the name\n"
                          "/* a /* nested */ comment */ SubShader {\n"
                          "#warning check this\n"
                          "#LINE 100\n"
                          "Pass { }\n"
                          "#error failed\n"
                          "} }");
    ASSERT_NE(nullptr, parsed.shader) << "a byte-order mark is skipped; directives do not stop the parse";
    EXPECT_EQ("101 E failed\n3 W check this\n", parsed.Messages());
    EXPECT_TRUE(ShaderErrorsHaveErrors(parsed.errors));

    // Both messages are wanted here: the open comment is reported first, and since it swallows the
    // rest of the text, the missing closing brace then gives a syntax error.
    Parsed unclosed = Parse("Shader \"S\" { SubShader { Pass { } }\n/* no end");
    EXPECT_EQ(nullptr, unclosed.shader);
    EXPECT_EQ("2 E Parse error: Block comment not closed (EOF in comment)\n2 E Parse error: syntax error\n",
              unclosed.Messages());
}

TEST(ShaderParser, ProgramTextsLargerThanAStringBlock)
{
    // Puts a line break after every 80 characters, 1234 in all, so the long string also spans many
    // lines, and these have to come back unchanged.
    std::string program(100000, 'x');
    for (size_t i = 80; i < program.size(); i += 81)
        program[i] = '\n';
    Parsed parsed = Parse(WithSubShader("Pass { Program \"vp\" { SubProgram { \"" + program + "\" } } }"));
    ASSERT_NE(nullptr, parsed.shader) << parsed.Messages();
    // Compares inside EXPECT_TRUE, so a mismatch does not print two texts of 100000 characters.
    EXPECT_TRUE(program == PassAt(parsed, 0, 0).programs[1]->subPrograms[0]->text.c_str());
}

TEST(ShaderParser, RunningOutOfMemoryGivesAParseErrorAndNoShader)
{
    std::string text = WithSubShader("Pass { Program \"vp\" { SubProgram { \"" + std::string(50000, 'x') + "\" } } }");
    // The first budget is far smaller than the text. The second exceeds the text's length by 2000
    // bytes and must still fail, because the parse needs more memory than the text itself takes
    // up.
    for (size_t budget : {size_t(100), text.size() + 2000})
    {
        ShaderErrors errors;
        // The budget is the optional last argument; the other tests leave it out, and with the
        // default a program text of twice this length parses.
        std::unique_ptr<ParserShader> shader =
            ParseShaderText(text.data(), text.size(), ShaderParseTarget(), errors, budget);
        EXPECT_EQ(nullptr, shader) << budget;
        ASSERT_EQ(1u, errors.size()) << budget;
        EXPECT_EQ("Parse error: memory exhausted", errors.begin()->message);
    }
}

TEST(ShaderParser, NestingIsBounded)
{
    // Builds the given number of nested categories around one subshader, with as many closing
    // braces, so the text is well formed at any depth and only the nesting can make it fail.
    auto nested = [](int depth) {
        std::string text = "Shader \"N\" {\n";
        for (int i = 0; i < depth; ++i)
            text += "Category { Cull Off\n";
        text += "SubShader { Pass { } }\n";
        for (int i = 0; i < depth; ++i)
            text += "}\n";
        return text + "}\n";
    };
    Parsed shallow = Parse(nested(100));
    ASSERT_NE(nullptr, shallow.shader) << shallow.Messages();
    ExpectLiteral(0, PassAt(shallow, 0, 0).state.state.cull, "nested categories");

    // Too deep a nesting ends in an ordinary parse error with the same message as a spent memory
    // budget, not in a crash.
    Parsed deep = Parse(nested(5000));
    EXPECT_EQ(nullptr, deep.shader);
    ASSERT_EQ(1u, deep.errors.size());
    EXPECT_EQ("Parse error: memory exhausted", deep.errors.begin()->message);
}

TEST(ShaderParser, NumbersOutsideTheIntegerRangeSaturate)
{
    // Both numbers are beyond what 32 bits can hold. They must stop at the nearest limit in their
    // own direction instead of wrapping around.
    Parsed parsed = Parse(WithSubShader("LOD 99999999999 Pass { GpuProgramID -99999999999 }"));
    ASSERT_NE(nullptr, parsed.shader) << parsed.Messages();
    EXPECT_EQ(INT32_MAX, parsed.shader->subShaders[0]->lod);
    EXPECT_EQ(INT32_MIN, StateOf(parsed).gpuProgramID);
}

// Every construct of the language in one text (the fuzz target's seed too).
TEST(ShaderParser, ARepresentativeShaderParses)
{
    ShaderParseTarget target;
    target.renderer = kGfxRendererOpenGLES3;
    target.platformNames.names[0] = "gles3 ";
    target.platformNames.count = 1;
    Parsed parsed = Parse(kRepresentativeShader, target);
    ASSERT_NE(nullptr, parsed.shader) << parsed.Messages();
    // The only message allowed is the warning for the ignored texture option; any other would mean
    // that a construct was not fully accepted.
    EXPECT_EQ("4 W Fixed function TexGen used; it doesn't do anything now\n", parsed.Messages());
    ASSERT_EQ(2u, parsed.shader->subShaders.size());
    EXPECT_EQ(3u, parsed.shader->subShaders[0]->passes.size());
    const ParserPass& pass = PassAt(parsed, 0, 0);
    EXPECT_EQ("BASE", pass.state.name);
    ASSERT_EQ(1u, pass.programs[1]->subPrograms.size());
    EXPECT_EQ(2u, pass.textureStages.size());
    EXPECT_TRUE(pass.textureStages[1].lightmapMatrix);
    ExpectLiteral(-1, PassAt(parsed, 1, 0).state.state.offsetUnits, "Offset");
}
TEST(ShaderParser, AParseStartsWithAnEmptyMessageSetAndKeepsTheShaderName)
{
    // The left-over error shows whether the parse clears the caller's set: had it stayed, the size
    // below would be 2.
    ShaderErrors errors;
    AddShaderError(errors, "left over", 3, false);
    // A subshader without a pass is rejected, but the name has been read by then.
    std::string text = "Shader \"Kept/Name\" { SubShader { } }";
    EXPECT_EQ(nullptr, ParseShaderText(text.data(), text.size(), ShaderParseTarget(), errors));
    ASSERT_EQ(1u, errors.size());
    EXPECT_EQ("Parse error: syntax error", errors.begin()->message);
    EXPECT_EQ("Kept/Name", GetCurrentShaderName()) << "the name stays after the parse, also a failed one";

    // A two-byte text that starts like a byte-order mark is not changed (and is no shader).
    std::string twoBytes = "\xEF\xBB";
    EXPECT_EQ(nullptr, ParseShaderText(twoBytes.data(), twoBytes.size(), ShaderParseTarget(), errors));
    // The name from the parse before is gone: a parse that reaches no name leaves it empty instead
    // of keeping the old one.
    EXPECT_EQ("", GetCurrentShaderName());
}
} // namespace

/*
 * Checks the records a shader parser fills: the ordered error set, channel bindings, property
 * lists, sub-program parameters, the default render state and the stack of states. Each test
 * builds its own records, so the tests can run in any order. Within a test the order of calls
 * often matters: parameters go to the constant buffer added last, a merge overrides earlier
 * bindings, and a pushed copy starts from the state on top of the stack.
 */
#include <gtest/gtest.h>

#include "Runtime/Shaders/Fragscape/ParserRecords.h"

using namespace Fragscape;

namespace
{
TEST(ShaderErrors, ErrorsFirstThenLineThenTextWithoutDuplicates)
{
    ShaderErrors errors;
    AddShaderError(errors, "late warning", 9, true);
    AddShaderError(errors, "early warning", 1, true);
    AddShaderError(errors, "b", 5, false);
    AddShaderError(errors, "ab", 5, false);
    AddShaderError(errors, "a", 5, false);
    AddShaderError(errors, "a", 5, false);
    AddShaderError(errors, "a", 6, false);
    AddShaderError(errors, "a", 5, true);
    const char* expected[][2] = {{"a", "5E"}, {"ab", "5E"}, {"b", "5E"}, {"a", "6E"},
                                 {"early warning", "1W"}, {"a", "5W"}, {"late warning", "9W"}};
    // Must stop the test on a mismatch, since the loop below uses the running index on a table of
    // seven rows.
    ASSERT_EQ(7u, errors.size());
    size_t i = 0;
    for (const ShaderError& error : errors)
    {
        EXPECT_EQ(expected[i][0], error.message) << i;
        EXPECT_EQ(expected[i][1][0] - '0', error.line) << i;
        EXPECT_EQ(expected[i][1][1] == 'W', error.warning) << i;
        ++i;
    }
    EXPECT_TRUE(ShaderErrorsHaveErrors(errors));

    ShaderErrors warnings;
    AddShaderError(warnings, "only a warning", 0, true);
    // Warnings alone do not count as errors, even though the set is not empty.
    EXPECT_FALSE(ShaderErrorsHaveErrors(warnings));
    ClearShaderErrors(warnings);
    EXPECT_TRUE(warnings.empty());
}

// A source or a target of -1 is accepted by validation. Apart from that, the table pins which
// pairs are refused, for instance source 0 with target 1, while source 0 with target 0 passes.
TEST(ParserChannelBindings, ValidationAndBinding)
{
    struct Case
    {
        int32_t source, target;
        bool valid;
    } cases[] = {
        {0, 0, true}, {0, 1, false}, {1, 2, true}, {2, 1, true}, {2, 2, false}, {5, 20, true},
        {3, 11, true}, {7, 3, true}, {7, 2, false}, {-1, 12, true}, {4, -1, true}, {0, 3, false},
    };
    for (const Case& c : cases)
    {
        ShaderErrors errors;
        // A new record for each case, so the masks checked below hold the bits of that single
        // binding.
        ParserChannelBindings bindings;
        EXPECT_EQ(c.valid, bindings.Bind(c.source, c.target, true, &errors)) << c.source << " to " << c.target;
        if (c.valid)
        {
            EXPECT_TRUE(errors.empty());
            // Source 4 with target -1 is valid but binds no target, and -1 must not be used as an
            // index or a shift count.
            if (c.target >= 0)
            {
                EXPECT_EQ(c.source, bindings.sources[c.target]);
                // Both masks have one bit per channel. Source 5 to target 20 gives sources[20] =
                // 5, boundTargets = 1 << 20 and usedSources = 1 << 5 = 32.
                EXPECT_EQ(1u << c.target, bindings.boundTargets);
            }
            // Source -1 to target 12 binds the target but uses no source, so this mask stays 0.
            EXPECT_EQ(c.source >= 0 ? 1u << c.source : 0u, bindings.usedSources);
        }
        else
        {
            ASSERT_EQ(1u, errors.size());
            char expected[64];
            // The longest text for two 32-bit numbers is 52 characters, so 64 bytes hold it with
            // its terminator.
            std::snprintf(expected, sizeof(expected), "Invalid channel binding (%d to %d)", c.source, c.target);
            EXPECT_EQ(expected, errors.begin()->message);
            EXPECT_EQ(0, errors.begin()->line);
            // A refused binding leaves no trace in the target mask.
            EXPECT_EQ(0u, bindings.boundTargets);
        }
    }
    // Without validation anything binds.
    ParserChannelBindings unchecked;
    // The same pair that validation refuses in the table above. The error set may be null here,
    // because nothing is reported.
    EXPECT_TRUE(unchecked.Bind(0, 1, false, nullptr));
    EXPECT_EQ(0, unchecked.sources[1]);

    ParserChannelBindings merged;
    merged.Bind(2, 1, true, nullptr);
    // Both records bind target 1, and the one merged in wins: sources[1] changes from 2 to 0. The
    // used sources are combined and not recomputed, (1 << 2) | (1 << 0) = 5, so source 2 stays
    // marked although its binding was replaced.
    merged.Merge(unchecked);
    EXPECT_EQ(0, merged.sources[1]);
    EXPECT_EQ(2u, merged.boundTargets);
    EXPECT_EQ(5u, merged.usedSources);
}

// Names match in any case and an unknown name gives -1. The numbered texture coordinates have an
// upper limit, which TexCoord4 exceeds.
TEST(ParserChannelBindings, VertexChannelNames)
{
    EXPECT_EQ(5, VertexChannelFromName("texcoord2"));
    EXPECT_EQ(7, VertexChannelFromName("Tangent"));
    EXPECT_EQ(0, VertexChannelFromName("VERTEX"));
    EXPECT_EQ(-1, VertexChannelFromName("POSITION"));
    EXPECT_EQ(-1, VertexChannelFromName("TexCoord4"));
}

TEST(ParserProperty, KnownAttributesBecomeFlags)
{
    ParserPropertyList list;
    ParserStringList attributes{"hdr", "Foo", "SRGB", "foo"};
    float values[4] = {1, 2, 3, 4};
    AppendParserProperty(list, "_Color", "Tint", attributes, kParserPropertyColor, values);
    ASSERT_EQ(1u, list.size());
    // 48 is 16 + 32, from "hdr" and "SRGB". Bit 32 turns up again in the second property, whose
    // attributes share no name with these, so one flag can be reached through different names.
    EXPECT_EQ(48u, list[0].flags);
    // Unknown attributes are kept in their order and spelling. "Foo" and "foo" are not merged,
    // although known names are matched in any case.
    EXPECT_EQ((ParserStringList{"Foo", "foo"}), list[0].attributes);
    EXPECT_EQ(4.0f, list[0].defaultValue[3]);
    EXPECT_EQ(kTexDimAny, list[0].textureDefault.dimension);

    ParserStringList known{"HideInInspector", "perrendererdata", "NoScaleOffset", "Normal", "Gamma"};
    float range[4] = {0.5f, 0, 1, 9};
    AppendParserProperty(list, "_Glossiness", "Smoothness", known, kParserPropertyRange, range);
    EXPECT_EQ(1u + 2 + 4 + 8 + 32, list[1].flags);
    EXPECT_TRUE(list[1].attributes.empty());
    EXPECT_EQ(0.0f, list[1].defaultValue[3]) << "a range stores default, minimum and maximum only";

    // A float keeps its first value only. The 7s are fillers that must not reach the stored
    // default.
    float single[4] = {0.25f, 7, 7, 7};
    AppendParserProperty(list, "_Cutoff", "Cutoff", {}, kParserPropertyFloat, single);
    EXPECT_EQ(0.25f, list[2].defaultValue[0]);
    EXPECT_EQ(0.0f, list[2].defaultValue[1]);

    ParserTextureDefault texture{"bump", kTexDim2D};
    // This overload takes a texture default in place of a kind and values, and sets the texture
    // kind itself.
    AppendParserProperty(list, "_BumpMap", "Normal map", {}, texture);
    EXPECT_EQ(kParserPropertyTexture, list[3].kind);
    EXPECT_EQ("bump", list[3].textureDefault.name);
    EXPECT_EQ(kTexDim2D, list[3].textureDefault.dimension);
}

// The place of a call decides where a parameter ends up. _Color and _Matrix come before the first
// buffer and go to the sub-program's own lists, _Half goes to Globals, and _World goes to PerDraw.
// Moving an AddConstantBuffer call would silently move the parameters after it.
TEST(ParserSubProgram, ParametersAfterAConstantBufferBelongToIt)
{
    ParserSubProgram subProgram;
    subProgram.AddVectorParam(0, 0, 4, "_Color");
    subProgram.AddMatrixParam(0, 0, "_Matrix", 4);
    subProgram.AddConstantBuffer("Globals", 96);
    subProgram.AddVectorParam(3, 16, 2, "_Half");
    subProgram.AddConstantBuffer("PerDraw", 64);
    subProgram.AddMatrixParam(0, 0, "_World", 3);
    // Textures and buffer bindings stay with the sub-program even after a constant buffer was
    // added.
    subProgram.AddTextureParam(0, "_MainTex", kTexDim2D, 0);
    subProgram.AddConstantBufferBinding("PerDraw", 3);
    ASSERT_EQ(1u, subProgram.vectorParams.size());
    ASSERT_EQ(1u, subProgram.matrixParams.size());
    ASSERT_EQ(2u, subProgram.constantBuffers.size());
    EXPECT_EQ("_Half", subProgram.constantBuffers[0].vectorParams.at(0).name);
    EXPECT_EQ(2, subProgram.constantBuffers[0].vectorParams.at(0).componentCount);
    EXPECT_EQ(3, subProgram.constantBuffers[1].matrixParams.at(0).rowCount);
    EXPECT_EQ(1u, subProgram.textureParams.size());
    EXPECT_EQ(3, subProgram.constantBufferBindings.at(0).slot);
}

TEST(ParserShaderState, DefaultsOfTheRenderState)
{
    ParserShaderState state;
    EXPECT_TRUE(state.state.depthTest.IsLiteral(0)) << "a constructed state is all zeros";
    // Construction does not give the defaults; they have to be applied by this separate call.
    ParserShaderState::SetDefaults(state);
    const ParserRenderState& s = state.state;
    EXPECT_TRUE(s.depthTest.IsLiteral(4));
    // Several numbers match those the scanner gives to words: 2 for Cull back, 1 for Blend One, 15
    // for ColorMask rgba and 8 for always.
    EXPECT_TRUE(s.depthWrite.IsLiteral(1));
    EXPECT_TRUE(s.cull.IsLiteral(2));
    EXPECT_TRUE(s.blendSrcColor.IsLiteral(1) && s.blendDstColor.IsLiteral(0));
    EXPECT_TRUE(s.blendSrcAlpha.IsLiteral(1) && s.blendDstAlpha.IsLiteral(0));
    EXPECT_TRUE(s.colorMask.IsLiteral(15));
    EXPECT_FLOAT_EQ(1.1f, s.color.components[3].value);
    EXPECT_FLOAT_EQ(1.0f, s.diffuse.components[3].value);
    EXPECT_TRUE(s.stencilGeneral.compare.IsLiteral(8) && s.stencilBack.pass.IsLiteral(0));
    EXPECT_TRUE(s.stencilReadMask.IsLiteral(255) && s.stencilWriteMask.IsLiteral(255) && s.stencilRef.IsLiteral(0));
    // Fog start and fog colour default to named properties, not to literal values.
    EXPECT_STREQ("zentu_FogStart", s.fogStart.property.GetName());
    EXPECT_STREQ("zentu_FogColor", s.fogColor.wholeColor.GetName());
    // -1 differs from the numbers the scanner tests give for fog modes, among them 0 for Off, so
    // an unset mode can be told from one that was switched off.
    EXPECT_EQ(-1, s.fogMode);
    EXPECT_EQ(-1, s.gpuProgramID);
    EXPECT_EQ(0u, s.channelBindings.boundTargets);
}

// The bottom record belongs to the caller and is a local here, so the stack must not free it; it
// is declared first and outlives the stack. Copies made by PushCopy belong to the stack.
TEST(ParserStateStack, CopiesAreOwnedAndTheBottomIsNot)
{
    ParserShaderState bottom;
    bottom.lod = 100;
    ParserStateStack stack;
    stack.PushRecord(&bottom);
    stack.PushCopy();
    // Writes to the copy only. The next copy inherits 200, while the bottom still has 100 at the
    // end.
    stack.Top()->lod = 200;
    stack.PushCopy();
    EXPECT_EQ(3u, stack.Size());
    EXPECT_EQ(200, stack.Top()->lod);
    stack.PopAndFree();
    stack.PopAndFree();
    stack.PopAndFree(); // never frees the bottom
    EXPECT_EQ(&bottom, stack.Top());
    EXPECT_EQ(100, bottom.lod);
    stack.PushCopy();
    // Unlike PopAndFree, Reset lets go of the bottom record too, so the size drops to 0.
    stack.Reset();
    EXPECT_EQ(0u, stack.Size());
}
} // namespace

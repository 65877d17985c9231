// GLSL programs on the recording fake driver: the stage split, the ES 2 precision patch, attribute
// locations and channel bindings, the reflection of uniforms (renames, arrays, samplers) and the
// uniform cache.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "Runtime/GfxDevice/GLES/GlslGpuProgramGLES.h"
#include "Runtime/GfxDevice/GpuProgramParameterTable.h"
#include "Runtime/GfxDevice/VertexChannelBindings.h"
#include "Tests/Runtime/GfxDevice/GLES/GLTestSupport.h"
#include "Tests/Support/RecordingDevice.h"
#include "Tests/Support/ConsoleCapture.h"

namespace
{
// The map is a function-local static, so every test in the process shares it and nothing clears
// it: a name keeps its id from one test to the next. Tests should therefore compare ids through
// NameID and not expect particular numbers.
std::map<std::string, int32_t>& Names()
{
    static std::map<std::string, int32_t> names;
    return names;
}

// The size is read before the insertion, so the first name gets 1, the second 2, and 0 is never
// handed out. For a known name emplace leaves the stored entry alone, and the old id comes back.
int32_t ResolveName(const char* name)
{
    auto found = Names().emplace(name, int32_t(Names().size() + 1)).first;
    return found->second;
}

// Goes through the same map as the resolver installed in SetUp, so the id a test looks up equals
// the one the program registered under that name.
int32_t NameID(const char* name)
{
    return ResolveName(name);
}

// Installs the fake GL interface and the name resolver as global state before each test and takes
// both away afterwards. Programs are locals of the test bodies, so they are destroyed before
// TearDown, while the fake is still current.
class FakeGlsl : public testing::Test
{
protected:
    void SetUp() override
    {
        SetCurrentGLApi(api.api.get());
        GpuProgramParameterTable::SetNameResolver(&ResolveName);
    }
    void TearDown() override
    {
        GpuProgramParameterTable::SetNameResolver(nullptr);
        SetCurrentGLApi(nullptr);
    }

    FakeGLApi api{kGLLevelES3};
    // Refers into api, so it must stay declared after it: members are initialized in declaration
    // order.
    FakeGL& gl = api.gl;
};

// Each stage holds text the other lacks, which lets the split test notice a leak between them. The
// uniform tests reuse this source although it declares no uniforms, because the fake reports what
// gl.uniforms holds.
const char kTwoStages[] = "#version 300 es\n"
                          "#ifdef VERTEX\nin vec4 in_POSITION0;\nvoid main() { gl_Position = in_POSITION0; }\n#endif\n"
                          "#ifdef FRAGMENT\nout vec4 color;\nvoid main() { color = vec4(1.0); }\n#endif\n";

TEST(GlslStages, TheCommonTextStandsBeforeEachStage)
{
    const GlslStageSources stages = SplitGlslStages(kTwoStages);
    // Position 0, not merely a match: GLSL requires the version directive ahead of all other
    // statements.
    EXPECT_EQ(0u, stages.vertex.find("#version 300 es\n")) << stages.vertex;
    EXPECT_NE(std::string::npos,
              stages.vertex.find("in vec4 in_POSITION0;\nvoid main() { gl_Position = in_POSITION0; }"));
    EXPECT_EQ(std::string::npos, stages.vertex.find("out vec4 color;")) << stages.vertex;
    EXPECT_EQ(0u, stages.fragment.find("#version 300 es\n")) << stages.fragment;
    EXPECT_NE(std::string::npos, stages.fragment.find("out vec4 color;")) << stages.fragment;
    EXPECT_EQ(std::string::npos, stages.fragment.find("gl_Position")) << stages.fragment;
    EXPECT_TRUE(stages.geometry.empty() && stages.hull.empty() && stages.domain.empty());
}

TEST(GlslStages, ASourceWithoutBlocksIsBothStages)
{
    // Whitespace at both ends is trimmed, and the same remaining text serves as vertex and
    // fragment stage.
    const GlslStageSources stages = SplitGlslStages("  void main() {}\n\t");
    EXPECT_EQ("void main() {}", stages.vertex);
    EXPECT_EQ("void main() {}", stages.fragment);
}

TEST(GlslPrecision, ES2FragmentsGetADefaultPrecisionAfterTheirPreprocessorLines)
{
    // The body already states a precision, yet the patch still inserts its default. It goes in
    // front, so the source's own later statement overrides it.
    const std::string body = "precision highp float;\nvoid main() {}\n";
    const std::string source = "#version 100\n#define X 1\n" + body;
    EXPECT_EQ("#version 100\n#define X 1\nprecision mediump float;\n" + body,
              PatchGlslFragmentPrecision(source, kGLLevelES2, false));
    EXPECT_EQ("#version 100\n#define X 1\nprecision highp float;\n" + body,
              PatchGlslFragmentPrecision(source, kGLLevelES2, true));
    // Without a statement of its own the fragment would not compile on ES 2.
    EXPECT_EQ("precision mediump float;\nvoid main() {}",
              PatchGlslFragmentPrecision("void main() {}", kGLLevelES2, false));
    // From ES 3 on the text must come back unchanged.
    EXPECT_EQ(source, PatchGlslFragmentPrecision(source, kGLLevelES3, false));
}

TEST_F(FakeGlsl, AttributesAreBoundAtTheirLocationsAndFeedTheirChannels)
{
    GpuProgramCreateOutput output;
    GlslGpuProgramGLES program("#ifdef VERTEX\nattribute vec4 _glesVertex; attribute vec3 _glesNormal;\n"
                               "attribute vec4 _glesMultiTexCoord0; attribute vec4 _glesMultiTexCoord5;\n#endif\n",
                               output);
    std::vector<GLCall> binds;
    // Keeps only the second argument, the attribute location, so the comparison doesn't depend on
    // the program name or the attribute strings.
    for (const GLCall& call : gl.Named("glBindAttribLocation"))
        binds.push_back(GLCall{"bind", {call.args[1]}});
    EXPECT_EQ((std::vector<GLCall>{C("bind", 0), C("bind", 2), C("bind", 3), C("bind", 8)}), binds);
    const VertexChannelBindings& channels = *output.channels;
    EXPECT_EQ(0, channels.targets[kShaderChannelVertex]);
    EXPECT_EQ(2, channels.targets[kShaderChannelNormal]);
    // Channel targets are numbered apart from attribute locations: texture coordinate 0 is bound
    // at location 3 but has target 4. A channel the source doesn't use, like the tangent below,
    // stays at -1.
    EXPECT_EQ(4, channels.targets[kShaderChannelTexCoord0]);
    EXPECT_EQ(-1, channels.targets[kShaderChannelTangent]);
    EXPECT_TRUE(program.IsSupported());
}

TEST_F(FakeGlsl, TheTangentTakesTheFirstTexCoordLocationTheSourceLeavesFree)
{
    struct Case
    {
        const char* source;
        int target;
    };
    // With no texture coordinates the tangent gets 4, the target of coordinate 0. In the last case
    // coordinates 0 and 1 occupy 4 and 5, so it gets 6; coordinate 4 lies further up and doesn't
    // matter.
    const Case cases[] = {
        // Once is a declaration without a use: no binding.
        {"#ifdef VERTEX\nattribute vec4 _glesVertex; attribute vec4 _glesTANGENT;\n#endif\n", -1},
        {"#ifdef VERTEX\nattribute vec4 _glesTANGENT; vec4 t = _glesTANGENT;\n#endif\n", 4},
        {"#ifdef VERTEX\nattribute vec4 _glesMultiTexCoord0; attribute vec4 _glesMultiTexCoord1;\n"
         "attribute vec4 _glesMultiTexCoord4; attribute vec4 _glesTANGENT; vec4 t = _glesTANGENT;\n#endif\n",
         6},
    };
    for (const Case& c : cases)
    {
        GpuProgramCreateOutput output;
        GlslGpuProgramGLES program(c.source, output);
        EXPECT_EQ(c.target, output.channels->targets[kShaderChannelTangent]) << c.source;
    }
}

TEST_F(FakeGlsl, UniformsAreRenamedAndArraysRegisterTheirElements)
{
    // Each entry is name, array size and type. gl_DepthRange.near deliberately has no location
    // below and must not be registered.
    gl.uniforms = {{"_glesLightSource[0].diffuse", 1, GL_FLOAT_VEC4},
                   {"c[0]", 3, GL_FLOAT_VEC4},
                   {"d[0]", 1, GL_FLOAT_VEC2},
                   {"gl_DepthRange.near", 1, GL_FLOAT},
                   {"hlslcc_zcmpShadow", 1, GL_FLOAT}};
    gl.uniformLocations = {
        {"_glesLightSource[0].diffuse", 1}, {"c[0]", 10}, {"c[1]", 11}, {"c[2]", 12}, {"c", 10}, {"d[0]", 20},
        {"hlslcc_zcmpShadow", 30}};
    GpuProgramCreateOutput output;
    GlslGpuProgramGLES program(kTwoStages, output);
    GpuProgramParameterTable& table = *output.params;
    struct Expected
    {
        const char* name;
        int location, columns;
    };
    // The array c of size 3 gives one entry for the whole, with 0 columns, plus c0 to c2 at
    // locations 10 to 12. The array d of size 1 gives only d0.
    const Expected expected[] = {{"zentu_LightColor0", 1, 4},
                                 {"c", 10, 0},
                                 {"c0", 10, 4},
                                 {"c1", 11, 4},
                                 {"c2", 12, 4},
                                 {"d0", 20, 2},
                                 {"Shadow", 30, 1}};
    for (const Expected& e : expected)
    {
        const GpuProgramValueParam* param = table.FindParam(NameID(e.name));
        ASSERT_NE(nullptr, param) << e.name;
        EXPECT_EQ(e.location, param->index) << e.name;
        EXPECT_EQ(e.columns, param->columns) << e.name;
    }
    EXPECT_EQ(nullptr, table.FindParam(NameID("d")));
    // The exact count also rules out entries not looked up by name, such as the built-in depth
    // range.
    EXPECT_EQ(size_t(std::size(expected)), table.GetValueParams().size());
    // The cache is indexed by location, so the highest location, 30, needs 31 slots.
    EXPECT_EQ(31, program.UniformCache().Count());
}

TEST_F(FakeGlsl, ArraysOfAHundredOrMoreKeepNinetyNineElements)
{
    gl.uniforms = {{"big[0]", 120, GL_FLOAT_VEC4}};
    LogCapture log;
    GpuProgramCreateOutput output;
    GlslGpuProgramGLES program(kTwoStages, output);
    EXPECT_EQ((std::vector<std::string>{"GLSL: array sizes larger than 99 not supported"}), log.Messages());
    GpuProgramParameterTable& table = *output.params;
    EXPECT_NE(nullptr, table.FindParam(NameID("big98")));
    EXPECT_EQ(nullptr, table.FindParam(NameID("big99")));
    // One entry for the whole array plus big0 to big98.
    EXPECT_EQ(100u, table.GetValueParams().size());
}

TEST_F(FakeGlsl, SamplersTakeUnitsInOrderAndTooManyMakeTheProgramUnsupported)
{
    gl.uniforms = {{"_MainTex", 1, GL_SAMPLER_2D}, {"_Cube", 1, GL_SAMPLER_CUBE}};
    gl.uniformLocations = {{"_MainTex", 7}, {"_Cube", 8}};
    {
        // The scope ends the first program before the uniform list and the caps change for the
        // second.
        GpuProgramCreateOutput output;
        GlslGpuProgramGLES program(kTwoStages, output);
        EXPECT_EQ((std::vector<GLCall>{C("glUniform1i", 7, 0), C("glUniform1i", 8, 1)}), gl.Named("glUniform1i"));
        ASSERT_NE(nullptr, output.params->FindTextureParam(NameID("_Cube"), 4));
        EXPECT_EQ(1, output.params->FindTextureParam(NameID("_Cube"), 4)->unit);
        EXPECT_TRUE(program.IsSupported());
    }
    api.caps.maxTextureUnits = 8;
    gl.uniforms.clear();
    // Nine samplers against eight units, one too many.
    for (int i = 0; i < 9; ++i)
        gl.uniforms.push_back({"_Tex" + std::to_string(i), 1, GL_SAMPLER_2D});
    // The capture must exist before the constructor runs, since the warning is printed there.
    ConsoleCapture console;
    GpuProgramCreateOutput output;
    GlslGpuProgramGLES program(kTwoStages, output, "Budget");
    EXPECT_FALSE(program.IsSupported());
    // Exceeding the units still leaves a GL program, unlike a failed link, which leaves 0.
    EXPECT_NE(0u, program.GetProgram());
    EXPECT_NE(std::string::npos,
              console.Text().find(
                  "Warning: Shader 'Budget' exceeds the number of texture image units, marking as unsupported.\n"));
}

TEST_F(FakeGlsl, AFailedLinkLeavesAnUnsupportedProgramWithoutAGLProgram)
{
    gl.linkStatus = GL_FALSE;
    ConsoleCapture console;
    LogCapture log;
    GpuProgramCreateOutput output;
    GlslGpuProgramGLES program(kTwoStages, output);
    EXPECT_FALSE(program.IsSupported());
    EXPECT_EQ(0u, program.GetProgram());
    EXPECT_NE(std::string::npos,
              console.Text().find("Note: Creation of internal variant of shader '<unknown>' failed.\n"));
}

TEST_F(FakeGlsl, AnEmptySourceIsNotBuiltAndNotMarkedFailed)
{
    GpuProgramCreateOutput output;
    GlslGpuProgramGLES program("", output);
    // Supported doesn't imply a GL program exists: here GetProgram returns 0 all the same.
    EXPECT_TRUE(program.IsSupported());
    EXPECT_EQ(0u, program.GetProgram());
    EXPECT_TRUE(gl.calls.empty());
}

TEST_F(FakeGlsl, TheUniformCacheSkipsValuesItAlreadySent)
{
    UniformValueCacheGLES cache;
    // Four slots cover locations 0 to 3, the highest used below.
    cache.Resize(4);
    const float value[4] = {1, 2, 3, 4};
    SetCachedUniformGLES(*api, cache, 4, 0, 2, value);
    SetCachedUniformGLES(*api, cache, 4, 0, 2, value);
    EXPECT_EQ((std::vector<GLCall>{C("glUniform4fv", 2, 1, 1, 2, 3, 4)}), gl.Named("glUniform4fv"));
    // Integer uniforms are truncated towards zero: 2.9 is sent as 2 and -1.7 as -1, not -2.
    const float integer[4] = {2.9f, -1.7f, 0, 0};
    SetCachedUniformGLES(*api, cache, 2, 1, 3, integer);
    EXPECT_EQ((std::vector<GLCall>{C("glUniform2iv", 3, 1, 2, -1)}), gl.Named("glUniform2iv"));
    // Only the components a setter sends are compared: the same first two send nothing.
    const float sameStart[4] = {2.9f, -1.7f, 5, 5};
    SetCachedUniformGLES(*api, cache, 2, 1, 3, sameStart);
    EXPECT_EQ(1u, gl.Count("glUniform2iv"));
    // A column count outside 1..4 sends nothing.
    SetCachedUniformGLES(*api, cache, 0, 0, 1, value);
    SetCachedUniformGLES(*api, cache, 5, 0, 1, value);
    // Counts all GL calls, so the total is the one glUniform4fv and the one glUniform2iv from
    // above.
    EXPECT_EQ(2u, gl.calls.size());
}
} // namespace

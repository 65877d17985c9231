/*
 * Checks what applying a pass does to a device: which program variants are bound, how the stencil
 * state arrives and how a state key follows from material values. Build turns a small shader text
 * into a pass whose programs are made by RecordingDevice, ApplyPassState calls back into that
 * device, and the tests read its fields. The global keywords and the stencil switch are shared by
 * the whole process, so a test that changes them has to put them back.
 */
#include <gtest/gtest.h>

#include <string>

#include "Runtime/GfxDevice/GfxThreadableDevice.h"
#include "Runtime/GfxDevice/RenderStateCache.h"
#include "Runtime/Shaders/Fragscape/PassApply.h"
#include "Runtime/Shaders/Fragscape/ShaderBuild.h"
#include "Runtime/Shaders/PropertySheet.h"
#include "Runtime/Shaders/ShaderGlobalState.h"

using namespace Fragscape;

namespace
{
// Builds programs (texts containing "FAIL" fail) and records what a pass application binds.
class RecordingDevice : public GfxThreadableDevice
{
public:
    // Matches the "!!GLES3" header of the program texts used in these tests.
    RecordingDevice() { m_Renderer = kGfxRendererOpenGLES3; }
    GpuProgram* CreateGpuProgram(const GpuProgramSource& source, GpuProgramCreateOutput&) override
    {
        GpuProgram* program = new GpuProgram();
        // A program that fails is still returned as an object with its failed flag set, not as
        // null.
        program->SetFailed(std::string(source.text).find("FAIL") != std::string::npos);
        return program;
    }
    void SetShadersThreadable(const GpuProgramStageBinding* stages) override
    {
        ++shaderBinds;
        vertex = stages[kGpuProgramVertex].program;
        fragment = stages[kGpuProgramFragment].program;
    }
    void SetStencilState(const DeviceStencilState* state, int ref) override
    {
        stencil = state;
        stencilRef = ref;
    }
    void SetGlobalStencilRef(uint32_t bits) override { globalStencilRef = int(bits); }

    int shaderBinds = 0;
    GpuProgram* vertex = nullptr;
    GpuProgram* fragment = nullptr;
    const DeviceStencilState* stencil = nullptr;
    // Starts at -1 so that a recorded reference of 0 can be told from no call at all.
    int stencilRef = -1;
    int globalStencilRef = -1;
};

struct BuiltShader
{
    std::unique_ptr<RuntimeShader> shader;
    std::unique_ptr<ParserShader> parsed;
    ShaderErrors errors;
    // Valid only once shader is known to be non-null, so the tests assert that first.
    RuntimePass& Pass() { return *shader->GetSubShader(0).GetPass(0); }
};

BuiltShader Build(const std::string& passBody, GfxDevice& device, const std::string& properties = "")
{
    const std::string text = "Shader \"Test/Apply\" {\nProperties {\n" + properties + "\n}\nSubShader { Pass { " +
                             passBody + " } }\n}\n";
    BuiltShader built;
    ShaderBuildContext context;
    // The context holds a plain pointer. Tests declare the device before the BuiltShader, so the
    // shader is destroyed first.
    context.device = &device;
    built.shader = ParseAndBuildShader(text.data(), text.size(), ShaderParseTarget(), context, built.errors, built.parsed);
    return built;
}

// Each stage has a plain and a SPOT variant. Only the SPOT vertex text contains "FAIL", so the
// fragment stage alone could still run with SPOT.
const char* const kTwoVariantPrograms =
    "Program \"vp\" { SubProgram { \"!!GLES3 plain\" } SubProgram { Keywords { \"SPOT\" } \"!!GLES3 FAIL spot\" } }\n"
    "Program \"fp\" { SubProgram { \"!!GLES3 f\" } SubProgram { Keywords { \"SPOT\" } \"!!GLES3 f spot\" } }\n";
} // namespace

TEST(PassApply, BindsTheChosenVariantsAndTheStencilReference)
{
    RecordingDevice device;
    BuiltShader built = Build(std::string("Stencil { Ref 3 Comp Always Pass Replace }\n") + kTwoVariantPrograms, device);
    ASSERT_NE(nullptr, built.shader);
    ShaderGlobalState& global = GetShaderGlobalState();
    const ShaderKeywordSet saved = global.keywords;
    // Cleared so that keywords left on elsewhere cannot change which variant is chosen; variant 0
    // is expected below.
    global.keywords.Reset();

    PassApplyResult result = ApplyPassState(built.Pass(), 0, nullptr, global, device);
    EXPECT_TRUE(result.programsBound);
    ASSERT_NE(nullptr, result.channels);
    EXPECT_EQ(1, device.shaderBinds);
    EXPECT_EQ(built.Pass().GetProgram(kVertexProgramSlot)->GetVariant(0)->GetGpuProgram(), device.vertex);
    EXPECT_NE(nullptr, device.fragment);
    EXPECT_EQ(3, device.stencilRef);
    ASSERT_NE(nullptr, device.stencil);
    EXPECT_EQ(1, device.stencil->sourceState.stencilEnable);

    g_ShaderPassStencilEnabled = false;
    // Cleared so that the pointer left by the first call cannot hide the result: with the pass
    // stencil switched off, the reference 3 arrives through SetGlobalStencilRef and this stays
    // null.
    device.stencil = nullptr;
    ApplyPassState(built.Pass(), 0, nullptr, global, device);
    g_ShaderPassStencilEnabled = true;
    EXPECT_EQ(3, device.globalStencilRef);
    EXPECT_EQ(nullptr, device.stencil);
    global.keywords = saved;
}

TEST(PassApply, AFailingVariantRestartsTheChoiceAndStagesAgree)
{
    RecordingDevice device;
    BuiltShader built = Build(kTwoVariantPrograms, device);
    ASSERT_NE(nullptr, built.shader);
    ShaderKeywordSet spot;
    // Relies on index 0 being SPOT. With another keyword the plain variants would match at once
    // and no failure would be met.
    spot.Enable(0);
    ProgramVariant* variants[kProgramSlotCount];
    EXPECT_TRUE(SelectPassPrograms(built.Pass(), spot, variants));
    // The SPOT vertex variant cannot run: both stages fall back to their plain variants.
    ASSERT_NE(nullptr, variants[kVertexProgramSlot]);
    ASSERT_NE(nullptr, variants[kFragmentProgramSlot]);
    EXPECT_EQ(0, variants[kVertexProgramSlot]->GetKeywords().Count());
    // The SPOT fragment variant is given up although it does not fail, because both stages must
    // run with the same keywords.
    EXPECT_EQ(0, variants[kFragmentProgramSlot]->GetKeywords().Count());
    // Two variants became one: the failed variant is removed from the program, so a later choice
    // does not meet it again.
    EXPECT_EQ(1u, built.Pass().GetProgram(kVertexProgramSlot)->VariantCount());
}

TEST(PassApply, StateKeyHashesTheListedValues)
{
    ShaderGlobalState& global = GetShaderGlobalState();
    ParserList<int32_t> none;
    // With no properties listed the key is 0, which is also the key of the entry made by the
    // build.
    EXPECT_EQ(0, ComputeStatePropertyHash(none, nullptr, global));
    PropertySheet material(kMemShader);
    const FastPropertyName cull{FastPropertyName::NameToID("_ApplyCull")};
    ParserList<int32_t> list;
    list.push_back(cull.index);
    material.SetFloat(cull, 1.0f);
    const int32_t first = ComputeStatePropertyHash(list, &material, global);
    material.SetFloat(cull, 2.0f);
    EXPECT_NE(first, ComputeStatePropertyHash(list, &material, global));
    material.SetFloat(cull, 1.0f);
    // Setting the old value again gives the old key, so the key depends on the values and not on
    // how often they were written.
    EXPECT_EQ(first, ComputeStatePropertyHash(list, &material, global));
}

TEST(PassApply, UndeclaredStatePropertyGivesAPerDrawKey)
{
    RecordingDevice device;
    BuiltShader built = Build(std::string("Cull [_ApplyUndeclared]\n") +
                                  "Program \"vp\" { SubProgram { \"!!GLES3 v\" } }\n"
                                  "Program \"fp\" { SubProgram { \"!!GLES3 f\" } }\n",
                              device);
    ASSERT_NE(nullptr, built.shader);
    ASSERT_TRUE(built.Pass().GetState().needsPerDrawKey);
    PropertySheet material(kMemShader);
    material.SetFloat(FastPropertyName{FastPropertyName::NameToID("_ApplyUndeclared")}, 0.0f);
    ApplyPassState(built.Pass(), 0, &material, GetShaderGlobalState(), device);
    // Key 0 is passed in, yet a second entry appears: for such a pass the key is worked out from
    // the material. Entry 0 comes from the build, and entry 1 holds the material's value 0, which
    // is kCullOff.
    ASSERT_EQ(2u, built.Pass().GetState().stateCache.size());
    EXPECT_EQ(kCullOff, built.Pass().GetState().stateCache[1].rasterDesc.cullMode);
    // The same values give the same key: no new entry.
    ApplyPassState(built.Pass(), 0, &material, GetShaderGlobalState(), device);
    EXPECT_EQ(2u, built.Pass().GetState().stateCache.size());
}

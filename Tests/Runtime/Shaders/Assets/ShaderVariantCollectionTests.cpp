// Variant warm-up on a recording device that compiles programs: which pass of which subshader each
// listed variant draws, with which keywords, into what geometry, and what the device is left with.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "Runtime/GfxDevice/GpuProgram.h"
#include "Runtime/GfxDevice/GpuProgramParameterTable.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/Fragscape/RuntimeShader.h"
#include "Runtime/Shaders/ShaderGlobalState.h"
#include "Runtime/Shaders/ShaderVariantCollection.h"
#include "Runtime/Textures/RenderTexture.h"
#include "Tests/Runtime/Shaders/Assets/ShaderAssetsTestSupport.h"
#include "Tests/Support/RecordingDevice.h"

namespace
{
// Compiles every program text it is given (remembering it and which program it became); vertex programs read position
// and the first texture coordinates and every program reads "_Color". Binds programs the main-thread way.
class CompilingDevice : public RecordingDevice
{
public:
    // Lets a test change the renderer between warm-ups, including to none.
    void SetRenderer(GfxRenderer renderer) { m_Renderer = renderer; }
    GpuProgram* CreateGpuProgram(const GpuProgramSource& source, GpuProgramCreateOutput& output) override
    {
        compiled.emplace_back(source.text);
        GpuProgramParameterTable& table = output.GetParams();
        // The parameter is added before Finalize, which closes the table. Each program gets it, so
        // each bind has a colour to report.
        table.AddVectorParam("_Color", 0, 0, 4, -1, nullptr);
        table.Finalize();
        // The stage is recognised by the word "vertex" in the text, so shader text used with this
        // device must contain it in vertex programs and not in fragment ones. Just these two
        // channels are bound, which is what the layout check in the first test relies on.
        if (std::string(source.text).find("vertex") != std::string::npos)
        {
            output.GetChannels().Bind(kShaderChannelVertex, 0);
            output.GetChannels().Bind(kShaderChannelTexCoord0, 1);
        }
        GpuProgram* program = new GpuProgram();
        // Lets a later bind, which carries only the program pointer, be turned back into readable
        // text.
        texts[program] = source.text;
        return program;
    }
    void SetShadersMainThread(const GpuProgramStageData* stages, const Fragscape::PropertySheet*,
                              const Fragscape::PropertySheet*) override
    {
        const GpuProgramStageData& vertex = stages[kGpuProgramVertex];
        // A fatal assertion leaves just this method, so a bind without a program or values is
        // reported but not recorded, and the expected lists then come out short.
        ASSERT_NE(nullptr, vertex.program);
        ASSERT_NE(nullptr, vertex.values);
        FastPropertyName color;
        color.Init("_Color");
        float value[4];
        vertex.values->GetVector(color.index, value);
        // One component is enough to recognise the default: _Color is (0, 0.75, 0, 1) in the test
        // shader, so 0.75 can only be the green.
        boundColors.push_back(value[1]);
        boundVertexPrograms.push_back(texts[vertex.program]);
    }

    std::vector<std::string> compiled;
    std::map<const GpuProgram*, std::string> texts;
    std::vector<std::string> boundVertexPrograms;
    std::vector<float> boundColors; // green of "_Color" as each bind saw it
};

// A pass of the light mode whose programs name themselves.
std::string NamedPass(const std::string& lightMode, const std::string& name)
{
    // The name goes into each program text, so a recorded bind tells which pass and subshader it
    // came from. Only the vertex stage has a WARM_FOG variant; the single fragment variant serves
    // with and without the keyword.
    return "Pass { Tags { \"LightMode\"=\"" + lightMode +
           "\" }\n"
           "Program \"vp\" { SubProgram \"gles3 \" { \"!!GLES3 vertex " +
           name +
           "\" }\n"
           "SubProgram \"gles3 \" { Keywords { \"WARM_FOG\" } \"!!GLES3 vertex " +
           name +
           " fog\" } }\n"
           "Program \"fp\" { SubProgram \"gles3 \" { \"!!GLES3 fragment " +
           name + "\" } }\n}\n";
}

// The first subshader has a grab pass and a base pass; only the second has a shadow caster.
const std::string kWarmUpShader = "Shader \"Test/WarmUp\" {\n"
                                  "Properties { _Color (\"C\", Color) = (0, 0.75, 0, 1) }\n"
                                  "SubShader { GrabPass { }\n" +
                                  NamedPass("ForwardBase", "high-base") +
                                  "}\n"
                                  "SubShader {\n" +
                                  NamedPass("ForwardBase", "low-base") + NamedPass("ShadowCaster", "low-caster") +
                                  "}\n}\n";

// Null stands for no keywords and gives an empty set.
ShaderKeywordSet Keywords(const char* name)
{
    ShaderKeywordSet set;
    if (name != nullptr)
        set.Enable(ShaderKeywordRegistry::GetOrCreate(name));
    return set;
}

// Gives each test its own recording device and a shader with two runnable subshaders. The order in
// SetUp matters: device and capabilities first, then the shader, because parsing decides which
// subshaders can run and compiles programs on the current device.
class VariantWarmUp : public testing::Test
{
protected:
    void SetUp() override
    {
        EnsureTestErrorShader();
        SetGfxDevice(m_Device);
        m_SavedCaps = GetGraphicsCaps();
        GetGraphicsCaps().allowsGLES3Programs = true;
        // The grab pass runs only where render textures of any size can be made.
        GetGraphicsCaps().hasRenderTextures = true;
        GetGraphicsCaps().npotRenderTextureLevel = 2;
        RenderTexture::SetTemporarilyEnabled(true);
        m_Shader = NewShaderFromText(kWarmUpShader);
        ASSERT_TRUE(m_Shader->IsSupported());
        // Guards the tests' premise. Were the grab pass refused, its subshader would be missing
        // and the expected "high-base" programs would not appear.
        ASSERT_EQ(2u, m_Shader->GetRuntimeShader()->SubShaderCount());
        // The build compiles each program's first variant to know that the pass can run.
        m_Device->compiled.clear();
    }
    void TearDown() override
    {
        // Programs go back through the device that made them, so the shader goes before it.
        DeleteTestObject(m_Shader);
        RenderTexture::SetTemporarilyEnabled(false);
        // Only the capabilities changed in SetUp are put back, field by field, and only once the
        // shader that was built under them is gone.
        GetGraphicsCaps().allowsGLES3Programs = m_SavedCaps.allowsGLES3Programs;
        GetGraphicsCaps().hasRenderTextures = m_SavedCaps.hasRenderTextures;
        GetGraphicsCaps().npotRenderTextureLevel = m_SavedCaps.npotRenderTextureLevel;
        SetGfxDevice(nullptr);
    }
    CompilingDevice* m_Device = new CompilingDevice();
    Shader* m_Shader = nullptr;
    GraphicsCaps m_SavedCaps;
};
} // namespace

TEST_F(VariantWarmUp, EachVariantDrawsTheFirstMatchingPassWithItsKeywordsOnce)
{
    ShaderVariantCollection collection;
    // Three variants cover the three questions: a plain pass, the same pass with a keyword, and a
    // pass type that the first subshader lacks, so that the search must go on to the second.
    collection.AddVariant(m_Shader->GetInstanceID(), Keywords(nullptr), kLightModeForwardBase);
    collection.AddVariant(m_Shader->GetInstanceID(), Keywords("WARM_FOG"), kLightModeForwardBase);
    collection.AddVariant(m_Shader->GetInstanceID(), Keywords(nullptr), kLightModeShadowCaster);
    ASSERT_EQ(collection.GetInstanceID(), FindShaderVariantCollection(collection.GetInstanceID())->GetInstanceID());
    // Warm-up needs each variant's keywords while it draws; this copy shows afterwards that
    // WARM_FOG did not stay on globally.
    const ShaderKeywordSet globalBefore = GetShaderGlobalState().keywords;
    m_Device->calls.clear();

    collection.WarmUp();
    EXPECT_TRUE(collection.IsWarmedUp());
    // The plain programs were compiled while the shader was built and that record was cleared in
    // SetUp, so the fog variant is the one compile left for the warm-up.
    EXPECT_EQ(std::vector<std::string>{"!!GLES3 vertex high-base fog"}, m_Device->compiled)
        << "the keyword variant is compiled now, not in the first frame that needs it";
    // The first subshader that has the pass type serves it.
    EXPECT_EQ((std::vector<std::string>{"!!GLES3 vertex high-base", "!!GLES3 vertex high-base fog",
                                        "!!GLES3 vertex low-caster"}),
              m_Device->boundVertexPrograms);
    ASSERT_EQ(3u, m_Device->Chunks().draws.size());
    EXPECT_EQ(std::vector<float>(3, 0.75f), m_Device->boundColors) << "values come from the shader's defaults";
    for (const RecordedDraw& draw : m_Device->Chunks().draws)
    {
        EXPECT_EQ(kPrimitiveTriangleStrip, draw.ranges[0].topology);
        EXPECT_EQ(3u, draw.ranges[0].vertexCount);
        // Three vertices of 60 bytes make 180 bytes. With all of them zero the corners coincide,
        // so the draw covers no pixels while the device still goes through a full bind and draw.
        EXPECT_EQ(std::vector<uint8_t>(180, 0), draw.vertices) << "a degenerate triangle";
    }
    EXPECT_EQ(1, m_Device->Chunks().chunks) << "one chunk serves every variant";
    EXPECT_EQ(60u, m_Device->Chunks().stride);
    // The declaration holds just the channels the programs read, where the 60-byte vertex has them.
    ASSERT_FALSE(m_Device->layouts.empty());
    const VertexChannelLayout& layout = m_Device->layouts.back();
    EXPECT_EQ(3, layout.channels[kShaderChannelVertex].dimension);
    EXPECT_EQ(28, layout.channels[kShaderChannelTexCoord0].offset);
    // Dimension 0 marks a channel as absent. The device binds no normals for its programs, so none
    // may be declared even though the vertex has room for more.
    EXPECT_EQ(0, layout.channels[kShaderChannelNormal].dimension);

    EXPECT_EQ(globalBefore.words[0], GetShaderGlobalState().keywords.words[0]);
    EXPECT_EQ(globalBefore.words[1], GetShaderGlobalState().keywords.words[1]);
    // No frame was open, so the warm-up has to open one and close it again, once for the whole
    // collection and not once per variant.
    EXPECT_EQ(std::vector<std::string>{"BeginFrame"}, m_Device->CallsStartingWith("BeginFrame"));
    EXPECT_EQ(std::vector<std::string>{"EndFrame"}, m_Device->CallsStartingWith("EndFrame"));
    EXPECT_FALSE(m_Device->IsInsideFrame());

    // The draw count stays at 3 because a collection that is already warm does nothing on a second
    // call.
    collection.WarmUp();
    EXPECT_EQ(3u, m_Device->Chunks().draws.size()) << "a collection warms up once";
}

TEST_F(VariantWarmUp, DeviceMatricesAreRestoredAndAnOpenFrameIsKept)
{
    Matrix4x4f projection;
    // The bounds are uneven on purpose: the matrix differs from the identity and from a symmetric
    // projection, so a warm-up that put back some default would be noticed.
    projection.SetOrtho(-3.0f, 5.0f, -2.0f, 7.0f, 0.5f, 40.0f);
    m_Device->SetProjectionMatrix(projection);
    m_Device->BeginFrame();
    // Drops the BeginFrame just made here, so that any frame call found below came from the
    // warm-up.
    m_Device->calls.clear();
    ShaderVariantCollection collection;
    collection.AddVariant(m_Shader->GetInstanceID(), Keywords(nullptr), kLightModeForwardBase);

    collection.WarmUp();
    EXPECT_EQ(1u, m_Device->Chunks().draws.size());
    EXPECT_TRUE(m_Device->CallsStartingWith("BeginFrame").empty());
    EXPECT_TRUE(m_Device->CallsStartingWith("EndFrame").empty());
    EXPECT_TRUE(m_Device->IsInsideFrame());
    // All 16 elements are compared exactly: restoring means putting the same values back, not
    // recomputing them.
    EXPECT_TRUE(std::equal(projection.m_Data, projection.m_Data + 16, m_Device->GetProjectionMatrix().m_Data));
    // The frame was opened by the test, so the test closes it; the warm-up must leave that to its
    // caller.
    m_Device->EndFrame();
}

TEST_F(VariantWarmUp, WhatCannotBeDrawnIsSkipped)
{
    ShaderVariantCollection collection;
    collection.AddVariant(m_Shader->GetInstanceID(), Keywords(nullptr), kLightModeAlways); // only a grab pass
    collection.AddVariant(m_Shader->GetInstanceID(), Keywords(nullptr), kLightModeMeta);   // no such pass
    // -1 and kLightModeCount lie just outside the valid range at either end, so a pass type has to
    // be checked before it is used.
    collection.AddVariant(m_Shader->GetInstanceID(), Keywords(nullptr), -1);
    collection.AddVariant(m_Shader->GetInstanceID(), Keywords(nullptr), kLightModeCount);
    collection.AddVariant(987654, Keywords(nullptr), kLightModeForwardBase); // resolves to nothing

    collection.WarmUp();
    EXPECT_TRUE(m_Device->Chunks().draws.empty());
    EXPECT_TRUE(m_Device->boundVertexPrograms.empty());
}

TEST_F(VariantWarmUp, NothingIsDrawnWithoutARendererOrOnALostDevice)
{
    struct Case
    {
        GfxRenderer renderer;
        bool lost;
    };
    // Two separate reasons not to draw: no renderer on a healthy device, and a real renderer on a
    // lost one.
    for (const Case& c : {Case{kGfxRendererNone, false}, Case{kGfxRendererOpenGLES3, true}})
    {
        m_Device->SetRenderer(c.renderer);
        m_Device->lost = c.lost;
        m_Device->calls.clear();
        // A new collection for each case, so that a warm flag set in the first cannot be the
        // reason why the second draws nothing.
        ShaderVariantCollection collection;
        collection.AddVariant(m_Shader->GetInstanceID(), Keywords(nullptr), kLightModeForwardBase);
        collection.WarmUp();
        EXPECT_TRUE(m_Device->boundVertexPrograms.empty()) << c.renderer;
        EXPECT_EQ(0, m_Device->Chunks().chunks) << c.renderer;
        // EndFrame is expected once even though nothing was bound or drawn, and the device must
        // not be left inside a frame.
        EXPECT_EQ(std::vector<std::string>{"EndFrame"}, m_Device->CallsStartingWith("EndFrame")) << c.renderer;
        EXPECT_FALSE(m_Device->IsInsideFrame());
    }
    // The device is returned to its normal state before TearDown deletes the shader, whose
    // programs go back through it.
    m_Device->SetRenderer(kGfxRendererOpenGLES3);
    m_Device->lost = false;
}

TEST_F(VariantWarmUp, AnEmptyCollectionWaitsForItsVariants)
{
    ShaderVariantCollection collection;
    m_Device->calls.clear();
    collection.WarmUp();
    // An empty warm-up makes no device call and does not mark the collection as warm. If it did,
    // the variant added next would be skipped for good.
    EXPECT_FALSE(collection.IsWarmedUp());
    EXPECT_TRUE(m_Device->calls.empty());
    collection.AddVariant(m_Shader->GetInstanceID(), Keywords(nullptr), kLightModeForwardBase);
    collection.WarmUp();
    EXPECT_EQ(1u, m_Device->Chunks().draws.size());
}

// Uses no fixture because the registry needs neither a device nor a shader.
TEST(ShaderVariantCollectionRegistry, CollectionsAreFoundByTheirIDWhileTheyLive)
{
    // Declared outside the inner scope so that the ID can still be looked up after both
    // collections are destroyed.
    int32_t id = 0;
    {
        ShaderVariantCollection first, second;
        id = first.GetInstanceID();
        EXPECT_NE(first.GetInstanceID(), second.GetInstanceID());
        EXPECT_EQ(&first, FindShaderVariantCollection(first.GetInstanceID()));
        EXPECT_EQ(&second, FindShaderVariantCollection(second.GetInstanceID()));
    }
    // Destroying a collection takes it out of the registry, so an old ID gives null and not a
    // dangling pointer.
    EXPECT_EQ(nullptr, FindShaderVariantCollection(id));
    EXPECT_EQ(nullptr, FindShaderVariantCollection(0));
}

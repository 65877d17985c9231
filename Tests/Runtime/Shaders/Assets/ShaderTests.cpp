/*
 * Checks how a Shader behaves from parsing its text to being replaced after a frame. Tests build
 * shaders from text through the fixture, then look at which runtime form they run on: their own,
 * or the placeholder shared with the error shader. Name lookup, tags, LOD, streaming and reloading
 * are covered without a special device; the last two tests install one whose programs can fail.
 * Failures at draw time only take effect in ProcessDeferredReplacements, so those tests check the
 * state before or after that call on purpose.
 */
#include <gtest/gtest.h>

#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GfxThreadableDevice.h"
#include "Runtime/GfxDevice/GpuProgram.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Shaders/Fragscape/RuntimeShader.h"
#include "Runtime/Shaders/Fragscape/ShaderParser.h"
#include "Runtime/Shaders/PropertySheet.h"
#include "Runtime/Shaders/ShaderGlobalState.h"
#include "Runtime/Shaders/ShaderNameIndex.h"
#include "Tests/Runtime/Serialization/SerializationTestSupport.h"
#include "Tests/Runtime/Shaders/Assets/ShaderAssetsTestSupport.h"
#include "Tests/Support/ConsoleCapture.h"

namespace
{
// Owns the objects a test makes and ensures that the shared error shader exists before the test
// parses anything. A test that must delete its objects earlier does so itself and clears m_Made,
// so that TearDown finds nothing left to delete.
class ShaderAsset : public testing::Test
{
protected:
    void SetUp() override { m_Error = EnsureTestErrorShader(); }
    void TearDown() override
    {
        for (Object* object : m_Made)
            DeleteTestObject(object);
    }
    Shader* Make(const std::string& text)
    {
        Shader* shader = NewShaderFromText(text);
        m_Made.push_back(shader);
        return shader;
    }
    // Listed in the build's shader list under name.
    Shader* MakeListed(const std::string& text, const char* name)
    {
        // The shader is parsed before it is listed, so its own text cannot find it in the list
        // during that parse.
        Shader* shader = Make(text);
        TestScriptMapper().AddShader(shader, name);
        return shader;
    }

    Shader* m_Error = nullptr;
    std::vector<Object*> m_Made;
};
} // namespace

TEST_F(ShaderAsset, ParsedShaderIsNamedAfterItsDeclarationAndRunsOnItsOwnForm)
{
    Shader* shader = Make(TestShaderText("Test/Named"));
    EXPECT_STREQ("Test/Named", shader->GetName());
    EXPECT_TRUE(shader->IsSupported());
    ASSERT_NE(nullptr, shader->GetRuntimeShader());
    // IsSupported alone would not show which form is in use, so the pointer is compared with the
    // placeholder too.
    EXPECT_NE(Shader::GetPlaceholder(), shader->GetRuntimeShader());
    EXPECT_EQ(1u, shader->GetRuntimeShader()->SubShaderCount());
}

TEST_F(ShaderAsset, ShaderThatCannotRunDrawsWithTheErrorShadersForm)
{
    struct Case
    {
        const char* text;
        const char* console;
        const char* error; // null when no error is logged
    };
    // The first text is complete but declares no subshader, which gives both the console line and
    // the logged error. The second breaks off inside a pass and gives only the warning, hence its
    // null error.
    const Case cases[] = {
        {"Shader \"Test/Empty\" { }", "ERROR: Shader Test/Empty - Has No SubShaders - Setting to default shader.\n",
         "No valid subshaders in 'Test/Empty'.shader"},
        {"Shader \"Test/Broken\" { SubShader { Pass { ",
         "WARNING: Shader Unsupported: 'Test/Broken' - Setting to default shader.\n", nullptr},
    };
    for (const Case& c : cases)
    {
        // A fresh capture for each case keeps the messages of one shader out of the search for the
        // next.
        ConsoleCapture console;
        Shader* shader = Make(c.text);
        EXPECT_FALSE(shader->IsSupported()) << c.text;
        EXPECT_EQ(Shader::GetPlaceholder(), shader->GetRuntimeShader()) << c.text;
        EXPECT_NE(std::string::npos, console.Text().find(c.console)) << console.Text();
        if (c.error != nullptr)
        {
            // The second search starts one character past the first hit, so finding nothing there
            // proves that the message appears exactly once.
            const size_t first = console.Text().find(c.error);
            EXPECT_NE(std::string::npos, first) << console.Text();
            EXPECT_EQ(std::string::npos, console.Text().find(c.error, first + 1)) << "logged once per parse";
        }
    }
    EXPECT_TRUE(m_Error->IsSupported()) << "the error shader itself runs on the placeholder";
}

TEST_F(ShaderAsset, FallbackToAnOldBuiltinNameFindsTheRenamedShader)
{
    // Has to be listed before the user shader is made, because the fallback is resolved while that
    // text is parsed. The list knows it only under the new name, so a plain lookup of "Diffuse"
    // would not find it.
    Shader* diffuse = MakeListed(TestShaderText("Legacy Shaders/Diffuse"), "Legacy Shaders/Diffuse");
    Shader* user = Make(TestShaderText("Test/UsesOldName", "", "", "Fallback \"Diffuse\""));
    ASSERT_TRUE(user->IsSupported());
    ASSERT_EQ(1u, user->GetDependencies().size());
    EXPECT_EQ(diffuse->GetInstanceID(), user->GetDependencies()[0].GetInstanceID());
    EXPECT_STREQ("Test/UsesOldName", GetCurrentShaderName().c_str()) << "the nested lookup keeps the outer name";
    // The fallback's subshader was appended after the shader's own.
    EXPECT_EQ(2u, user->GetRuntimeShader()->SubShaderCount());
}

TEST_F(ShaderAsset, BakedShaderResolvesOnlyAmongItsDependencies)
{
    Shader* listed = MakeListed(TestShaderText("Test/Listed"), "Test/Listed");
    Shader::DependencyList none;
    // The name is in the shader list, yet a baked lookup with no dependencies returns null and
    // leaves the list empty: for baked shaders the dependency list is the sole source.
    EXPECT_EQ(nullptr, Shader::FindShaderForParse("Test/Listed", none, true));
    EXPECT_TRUE(none.empty());

    Shader::DependencyList own{PPtr<Shader>(listed)};
    EXPECT_EQ(listed, Shader::FindShaderForParse("Test/Listed", own, true));

    // Not baked: the shader list answers and the shader becomes a dependency, once.
    Shader::DependencyList grown;
    // Asked twice with the same list: the first call adds the shader, the second must find it
    // without adding a duplicate, so the size stays 1.
    EXPECT_EQ(listed, Shader::FindShaderForParse("Test/Listed", grown, false));
    EXPECT_EQ(listed, Shader::FindShaderForParse("Test/Listed", grown, false));
    EXPECT_EQ(1u, grown.size());
}

TEST_F(ShaderAsset, BakedDependencyMatchesAnOldNameThroughTheRenameTable)
{
    Shader* specular = Make(TestShaderText("Legacy Shaders/Specular"));
    Shader::DependencyList dependencies{PPtr<Shader>(specular)};
    // The leading space is part of the old name. The same word without it has no match, so names
    // must not be trimmed before they are looked up.
    EXPECT_EQ(specular, Shader::FindShaderForParse(" Glossy", dependencies, true));
    EXPECT_EQ(nullptr, Shader::FindShaderForParse("Glossy", dependencies, true));
}

TEST_F(ShaderAsset, ShadowCasterPassIsFoundWhateverTheCaseOfTheLightMode)
{
    // The caster is put second and spelled in lower case, so index 1 can come neither from a
    // default of 0 nor from an exact-case comparison.
    const std::string passes = TestPassText("Tags { \"LightMode\"=\"ForwardBase\" }") +
                               TestPassText("Tags { \"LightMode\"=\"shadowcaster\" }");
    Shader* shader = Make("Shader \"Test/Caster\" { SubShader { " + passes + " } }");
    ASSERT_NE(nullptr, shader->GetShadowCasterPass());
    EXPECT_EQ(1, shader->GetShadowCasterPassIndex());
    // Starts at -1 so that the 1 checked below must have been written by the call.
    int passIndex = -1;
    EXPECT_EQ(shader->GetShadowCasterPass(), shader->GetShadowCasterPass(0, passIndex));
    EXPECT_EQ(1, passIndex);

    Shader* none = Make(TestShaderText("Test/NoCaster"));
    EXPECT_EQ(nullptr, none->GetShadowCasterPass());
    // Index 0 is also a valid pass index, so callers must test the pass pointer, not the index, to
    // learn whether there is a caster.
    EXPECT_EQ(0, none->GetShadowCasterPassIndex());
}

TEST_F(ShaderAsset, BatchingFollowsTheDisableBatchingTag)
{
    struct Case
    {
        const char* tag;
        float lodFade;
        bool disabled;
    };
    // LODFading makes the answer depend on the fade: 0.5 disables batching and 0 does not.
    // Negative zero must count as zero, which a comparison of the raw bits would get wrong. The
    // other tags ignore the fade: True disables even at 0, and False does not disable even at 0.5.
    const Case cases[] = {
        {"", 0.5f, false},
        {"\"DisableBatching\"=\"True\"", 0.0f, true},
        {"\"DisableBatching\"=\"LODFading\"", 0.5f, true},
        {"\"DisableBatching\"=\"LODFading\"", 0.0f, false},
        {"\"DisableBatching\"=\"LODFading\"", -0.0f, false},
        {"\"DisableBatching\"=\"False\"", 0.5f, false},
    };
    for (const Case& c : cases)
    {
        Shader* shader = Make(TestShaderText("Test/Batching", "", std::string("Tags { ") + c.tag + " }"));
        EXPECT_EQ(c.disabled, shader->IsBatchingDisabled(c.lodFade)) << c.tag << " " << c.lodFade;
    }
}

TEST_F(ShaderAsset, MaximumLODChoosesTheActiveSubShaderAgain)
{
    const std::string pass = TestPassText();
    // Each pass text closes itself, so the brace added after it closes the subshader. The higher
    // LOD comes first, and the first subshader within the limit is the one expected.
    Shader* shader =
        Make("Shader \"Test/LOD\" { SubShader { LOD 300 " + pass + "} SubShader { LOD 100 " + pass + "} }");
    EXPECT_EQ(0, shader->GetActiveSubShaderIndex());
    // With a limit of 200 the LOD 300 subshader is too high and the LOD 100 one fits, so the
    // active index moves from 0 to 1.
    shader->SetMaximumLOD(200);
    EXPECT_EQ(1, shader->GetActiveSubShaderIndex());
    EXPECT_EQ(200, shader->GetMaximumLOD());
    // -1 lifts the limit, which makes the first subshader eligible again.
    shader->SetMaximumLOD(-1);
    EXPECT_EQ(0, shader->GetActiveSubShaderIndex());
}

TEST_F(ShaderAsset, ReplacementPutsAShaderOnThePlaceholderAfterTheFrame)
{
    Shader* shader = Make(TestShaderText("Test/Replaced"));
    Shader::QueueForReplacement(shader);
    // A null entry is accepted and must not disturb the replacement of the real shader queued
    // before it.
    Shader::QueueForReplacement(nullptr);
    EXPECT_TRUE(shader->IsSupported()) << "nothing changes before the queue is processed";
    Shader::ProcessDeferredReplacements();
    EXPECT_FALSE(shader->IsSupported());
    EXPECT_EQ(nullptr, shader->GetShadowCasterPass());
    Shader::ProcessDeferredReplacements(); // empty lists: nothing to do
    EXPECT_EQ(Shader::GetPlaceholder(), shader->GetRuntimeShader());
}

TEST_F(ShaderAsset, LoadedShaderOnThePlaceholderWaitsToBeParsed)
{
    Shader* broken = Make("Shader \"Test/WaitsBroken\" { }");
    ASSERT_FALSE(broken->IsSupported());
    // Reading leaves the placeholder behind: the shader drops it, has no runtime form at all and
    // reports that it needs parsing. Code running between the read and the parse must therefore
    // expect a null runtime shader.
    broken->PrepareAfterRead();
    EXPECT_TRUE(broken->NeedsParsing());
    EXPECT_EQ(nullptr, broken->GetRuntimeShader());

    Shader* good = Make(TestShaderText("Test/WaitsGood"));
    // Remembered so that the check below proves the very same form was kept, not an equal one
    // built by a second parse.
    Fragscape::RuntimeShader* own = good->GetRuntimeShader();
    good->PrepareAfterRead();
    EXPECT_FALSE(good->NeedsParsing()) << "a shader with its own form keeps it";
    EXPECT_EQ(own, good->GetRuntimeShader());
}

TEST_F(ShaderAsset, StreamedFormListsDependenciesAndIsAlwaysBaked)
{
    Shader* dependency = Make(TestShaderText("Test/Dependency"));
    Shader* shader = Make(TestShaderText("Test/Streamed"));
    // The text names no other shader, so the dependency is added by hand to give the writer an
    // entry to store.
    shader->GetDependencies().push_back(PPtr<Shader>(dependency));
    // The source is not baked while the copy read below is, so the flag comes from reading the
    // streamed form and is not a value carried over from the writer.
    ASSERT_FALSE(shader->IsBaked());
    std::vector<uint8_t> bytes = StreamedBytes([&](StreamedWriter& w) { shader->TransferStreamedWrite(w); });

    Shader* read = static_cast<Shader*>(ProduceObject(kClassShader, 0, kMemBaseObject, kCreateObjectDefault));
    m_Made.push_back(read);
    ByteVectorCacher cacher(bytes);
    StreamedReader reader(kNoTransferFlags, kMemBaseObject);
    reader.GetCachedReader().InitRead(cacher, 0, bytes.size());
    read->TransferStreamedRead(reader);
    EXPECT_FALSE(reader.GetCachedReader().HasFailed());
    // The read has to end exactly at the last byte written. A field handled on one side only would
    // shift this position even if the values checked below happened to match.
    EXPECT_EQ(bytes.size(), reader.GetCachedReader().EndRead());
    EXPECT_TRUE(read->IsBaked());
    ASSERT_EQ(1u, read->GetDependencies().size());
    EXPECT_EQ(dependency->GetInstanceID(), read->GetDependencies()[0].GetInstanceID());
    EXPECT_EQ(shader->GetText(), read->GetText());

    // Text and dependencies are there straight after the read; the name is checked once Awake has
    // run, as it would for an object loaded from disk.
    read->Awake(kAwakeFromLoad);
    EXPECT_STREQ("Test/Streamed", read->GetName());
}

TEST_F(ShaderAsset, PropertySheetCopiesTheDeclaredDefaults)
{
    Shader* shader = Make(TestShaderText("Test/Sheet", "_Shine (\"S\", Float) = 0.75"));
    Fragscape::PropertySheet* sheet = shader->CreatePropertySheet(kMemShader);
    ASSERT_NE(nullptr, sheet);
    // The sheet is searched by property ID and answers with an offset into its values, so the
    // offset is checked before it is used to read one.
    const int32_t offset = sheet->FindFloat(FastPropertyName{FastPropertyName::NameToID("_Shine")});
    ASSERT_GE(offset, 0);
    EXPECT_FLOAT_EQ(0.75f, sheet->GetFloatAt(offset));
    // The caller gets a sheet of its own. Were it the shader's default sheet, writing to it would
    // change the defaults for every other user.
    EXPECT_NE(shader->GetRuntimeShader()->GetDefaultSheet(), sheet);
    // The test holds the reference it was given and releases it under the same memory label it was
    // created with.
    sheet->Release(kMemShader);
}

TEST_F(ShaderAsset, ReloadingParsesEveryShaderAgainAndMarksMaterialsStale)
{
    Shader* shader = Make(TestShaderText("Test/Reloaded", "", "", "Dependency \"Helper\" = \"Test/ReloadHelper\""));
    // Made after the shader that names it, so the name had nothing to match when that shader was
    // first parsed; the dependency is looked up at the end, after the reload.
    Shader* helper = MakeListed(TestShaderText("Test/ReloadHelper"), "Test/ReloadHelper");
    Shader* broken = Make("Shader \"Test/ReloadBroken\" { }");
    Material* material = Material::CreateWithShader(shader, 0);
    m_Made.push_back(material);
    // Brings the keys up to date first. Otherwise the stale flag checked after the reload could
    // have been set since the material was made.
    material->UpdateStateKeys();
    ASSERT_FALSE(material->AreStateKeysStale());

    // As a device does after it lost its context.
    ReloadGfxResources(kGfxReloadShaders);
    EXPECT_TRUE(shader->IsSupported());
    EXPECT_FALSE(shader->NeedsParsing());
    // Still one subshader: parsing again replaces the earlier form and does not append to it.
    EXPECT_EQ(1u, shader->GetRuntimeShader()->SubShaderCount());
    EXPECT_FALSE(broken->IsSupported());
    EXPECT_TRUE(m_Error->IsSupported()) << "the error shader keeps the placeholder";
    EXPECT_TRUE(material->AreStateKeysStale());

    EXPECT_EQ(helper, shader->GetDependency("Helper"));
    EXPECT_EQ(nullptr, shader->GetDependency("Missing"));
}

namespace
{
// Builds programs; texts containing "FAIL" fail, as a driver rejects a program when it is first used.
class FailingProgramsDevice : public GfxThreadableDevice
{
public:
    // The shaders in these tests carry "gles3" programs, so the device reports the matching
    // renderer.
    FailingProgramsDevice() { m_Renderer = kGfxRendererOpenGLES3; }
    GpuProgram* CreateGpuProgram(const GpuProgramSource& source, GpuProgramCreateOutput&) override
    {
        GpuProgram* program = new GpuProgram();
        // A failed program is still returned as an object with its failure flag set, not as null,
        // so the caller has to look at the flag.
        program->SetFailed(std::string(source.text).find("FAIL") != std::string::npos);
        return program;
    }
    // Records what reached the device. The counter separates a new bind from a leftover pointer,
    // and the vertex program shows whose pass was drawn.
    void SetShadersThreadable(const GpuProgramStageBinding* stages) override
    {
        ++binds;
        vertex = stages[kGpuProgramVertex].program;
    }
    int binds = 0;
    GpuProgram* vertex = nullptr;
};
} // namespace

TEST_F(ShaderAsset, ProgramsThatFailAtDrawTimeReplaceTheShaderAfterTheFrame)
{
    FailingProgramsDevice* device = new FailingProgramsDevice();
    // Set before the shader is made, so that its programs are created by this device. The error
    // shader was already built in SetUp, before the device existed.
    SetGfxDevice(device);
    GraphicsCaps& caps = GetGraphicsCaps();
    // The capabilities are global and outlive the test, so the value is kept and put back at the
    // end.
    const bool allowedBefore = caps.allowsGLES3Programs;
    caps.allowsGLES3Programs = true;
    // The SPOT vertex variant fails when first used; the fragment stage has nothing else to agree on.
    const std::string pass = "Pass {\n"
                             "Program \"vp\" { SubProgram \"gles3 \" { \"!!GLES3 plain\" }\n"
                             "SubProgram \"gles3 \" { Keywords { \"SPOT\" } \"!!GLES3 FAIL\" } }\n"
                             "Program \"fp\" { SubProgram \"gles3 \" { Keywords { \"SPOT\" } \"!!GLES3 spot\" } }\n}\n";
    Shader* shader = Make("Shader \"Test/FailsAtDraw\" { SubShader {\n" + pass + "} }");
    ASSERT_TRUE(shader->IsSupported());
    Material* material = Material::CreateWithShader(shader, 0);
    m_Made.push_back(material);
    ShaderGlobalState& global = GetShaderGlobalState();
    // With no keyword the plain vertex variant is chosen, and the SPOT fragment variant is
    // accepted as the one available, so the pass binds.
    EXPECT_NE(nullptr, material->ApplyPass(0, global, 0)) << "without SPOT the working variants bind";
    EXPECT_EQ(1, device->binds);
    GpuProgram* const own = device->vertex;
    ASSERT_NE(nullptr, own);

    // SPOT now selects the failing vertex variant. No working pair is left, so the error shader's
    // pass is bound instead, which takes the count from 1 to 2.
    material->EnableKeyword("SPOT");
    material->ApplyPass(0, global, 0);
    // The error shader's pass draws in its place (built here without a device, it has no programs).
    Fragscape::RuntimePass& errorPass = *m_Error->GetRuntimeShader()->GetActiveSubShader().GetPass(0);
    EXPECT_EQ(2, device->binds);
    EXPECT_NE(own, device->vertex);
    EXPECT_EQ(errorPass.GetProgram(Fragscape::kVertexProgramSlot)->GetVariant(0)->GetGpuProgram(), device->vertex);
    EXPECT_TRUE(shader->IsSupported()) << "replaced only after the frame";
    Shader::ProcessDeferredReplacements();
    EXPECT_FALSE(shader->IsSupported());
    EXPECT_EQ(Shader::GetPlaceholder(), shader->GetRuntimeShader());
    // Programs go back through the device that made them, so the objects go before it.
    for (Object* object : m_Made)
        DeleteTestObject(object);
    // TearDown runs after this body and walks the same list; without the clear it would delete
    // these objects a second time.
    m_Made.clear();
    caps.allowsGLES3Programs = allowedBefore;
    SetGfxDevice(nullptr);
}

TEST_F(ShaderAsset, VariantsThatFailWhileChoosingDropOnlyTheSubShaderThatNoLongerRuns)
{
    FailingProgramsDevice* device = new FailingProgramsDevice();
    SetGfxDevice(device);
    GraphicsCaps& caps = GetGraphicsCaps();
    const bool allowedBefore = caps.allowsGLES3Programs;
    caps.allowsGLES3Programs = true;
    // In the first subshader both passes lose their only fragment variant once the SPOT vertex
    // variant fails; the second subshader runs without keywords.
    auto failingPass = [](const char* lightMode)
    {
        // Both stages have a SPOT variant but only the vertex one contains "FAIL". The light mode
        // is the sole difference between the two passes, which lets the second serve as the shadow
        // caster.
        return std::string("Pass { Tags { \"LightMode\"=\"") + lightMode +
               "\" }\n"
               "Program \"vp\" { SubProgram \"gles3 \" { \"!!GLES3 plain\" }\n"
               "SubProgram \"gles3 \" { Keywords { \"SPOT\" } \"!!GLES3 FAIL\" } }\n"
               "Program \"fp\" { SubProgram \"gles3 \" { Keywords { \"SPOT\" } \"!!GLES3 spot\" } }\n}\n";
    };
    Shader* shader = Make("Shader \"Test/RetriedAtDraw\" {\nSubShader {\n" + failingPass("ForwardBase") +
                          failingPass("ShadowCaster") + "}\nSubShader {\n" + TestPassText() +
                          TestPassText("Tags { \"LightMode\"=\"ShadowCaster\" }") + "}\n}\n");
    ASSERT_TRUE(shader->IsSupported());
    Fragscape::RuntimeShader& form = *shader->GetRuntimeShader();
    ASSERT_EQ(2u, form.SubShaderCount());
    ASSERT_EQ(form.GetSubShader(0).GetPass(1), shader->GetShadowCasterPass());
    // Taken before anything fails, because the removal renumbers the subshaders: what is index 1
    // here is index 0 at the end.
    const Fragscape::RuntimePass* const survivingCaster = form.GetSubShader(1).GetPass(1);

    ShaderGlobalState& global = GetShaderGlobalState();
    const ShaderKeywordSet saved = global.keywords;
    // No material is involved, so the keyword is switched on in the global state and the saved set
    // is put back after both passes.
    global.keywords.Enable(ShaderKeywordRegistry::GetOrCreate("SPOT"));
    // Both passes of the first subshader are applied, so each meets the failing variant before the
    // queue is processed. The loop needs subshader 0 to remain in place until then.
    for (int pass = 0; pass < 2; ++pass)
        ApplyShaderPass(*form.GetSubShader(0).GetPass(pass), 0, form.GetDefaultSheet(), global, shader, pass);
    global.keywords = saved;
    Shader::ProcessDeferredReplacements();

    EXPECT_TRUE(shader->IsSupported()) << "checked again, not replaced";
    // The same form object is kept and edited, unlike a replacement, which would switch the shader
    // to the placeholder. References to the form therefore stay valid, but those into the removed
    // subshader do not.
    EXPECT_EQ(&form, shader->GetRuntimeShader());
    ASSERT_EQ(1u, form.SubShaderCount());
    // Index 0 now means the former second subshader, since one of the two has gone.
    EXPECT_EQ(0, shader->GetActiveSubShaderIndex());
    EXPECT_EQ(survivingCaster, shader->GetShadowCasterPass()) << "the removed subshader's caster is forgotten";

    for (Object* object : m_Made)
        DeleteTestObject(object);
    // As in the test above, an emptied list keeps TearDown from deleting the objects again after
    // the device has been taken away.
    m_Made.clear();
    caps.allowsGLES3Programs = allowedBefore;
    SetGfxDevice(nullptr);
}

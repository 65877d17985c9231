/*
 * Builds the built-in shaders, along with the Standard, halo, flare and deferred ones, on a real
 * OpenGL ES device and asks that device whether the resulting programs run. The fixture brings up
 * a surfaceless context, a small display framebuffer and the device, once for each API level, and
 * hands the device to process-wide state that program creation reads. The tests then parse shader
 * text with that device in the build context, so the passes they see depend on its capabilities.
 * The GL context has to outlive the device, and the global pointers and capability flags are put
 * back afterwards.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "Platform/Host/GLContext.h"
#include "Runtime/Core/Memory/Memory.h"
#include "Runtime/GfxDevice/GLES/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/TextureIdMap.h"
#include "Runtime/Shaders/BuiltinShaders.h"
#include "Runtime/Shaders/Fragscape/ShaderBuild.h"
#include "Tests/Support/ConsoleCapture.h"
#include "Tools/DataBuilder/DeferredShaders.h"
#include "Tools/DataBuilder/SampleGlowShaders.h"

using namespace Fragscape;

namespace
{
struct DeviceDeleter
{
    // The device is released through ZentuDelete with the kMemGfxDevice label, so the smart
    // pointer needs this deleter in place of its default one.
    void operator()(GfxDevice* device) const { ZentuDelete(device, kMemGfxDevice); }
};

// The built-in shaders' GLSL really compiles and links on Mesa, for each ES level the player can
// select. Skips where there is no EGL display.
class BuiltinShadersOnMesa : public testing::TestWithParam<int>
{
protected:
    // A skip or a failed assertion returns from here at once, and gtest still calls TearDown,
    // which must therefore cope with a device that was never made.
    void SetUp() override
    {
        {
            // The braces end this capture before the assertions that follow, and let the second
            // capture further down use the same name.
            ConsoleCapture quiet;
            if (!CreateSurfacelessGLContext(3))
                GTEST_SKIP() << "no EGL display here: " << GetGLContextError();
        }
        ASSERT_TRUE(AcquireMainGLContext());
        CreateTextureIdMap();
        // A surfaceless context has no window framebuffer to draw to, so a 16 x 16 one is made and
        // named as the main display before the device is created.
        ASSERT_TRUE(CreateGLDisplayFramebuffer(16, 16, display));
        SetMainDisplayFramebuffer(display.framebuffer, 16, 16);
        SetSelectedRenderingAPI(GetParam());
        RegisterGfxDeviceGLES();
        ConsoleCapture quiet;
        device.reset(CreateGfxDeviceGLES(4));
        // If this fails, savedCaps has not been filled yet; TearDown sees the null device and
        // leaves the capabilities alone.
        ASSERT_NE(nullptr, device);
        // Program creation asks the real device which headers run.
        SetRealGfxDevice(device.get());
        // The deferred geometry passes are built only where the device can run deferred shading.
        savedCaps = GetGraphicsCaps();
        // This works directly on the process-wide capabilities, so the copy above has to be taken
        // first.
        UpdateDeferredRenderingCaps(GetGraphicsCaps(), 0);
    }
    void TearDown() override
    {
        if (device)
        {
            // Two flags are copied back rather than the whole structure, so other capability
            // changes made during the test stay in place.
            GetGraphicsCaps().supportsLegacyDeferred = savedCaps.supportsLegacyDeferred;
            GetGraphicsCaps().supportsDeferredShading = savedCaps.supportsDeferredShading;
            // The global pointer is cleared before the device is destroyed, so nothing can reach a
            // dead device through it.
            SetRealGfxDevice(nullptr);
            device.reset();
            DestroyGLDisplayFramebuffer(display);
        }
        SetMainDisplayFramebuffer(0, 0, 0);
        DestroyTextureIdMap();
        // The context goes last, since the device and the framebuffer may hold GL objects that can
        // only be released while it exists.
        DestroyMainGLContext();
    }

    GLDisplayFramebuffer display;
    // Owned here; SetRealGfxDevice gets a plain pointer, which is valid only until the reset in
    // TearDown.
    std::unique_ptr<GfxDevice, DeviceDeleter> device;
    GraphicsCaps savedCaps;
};
} // namespace

// Walks down from shader to subshader, pass, program slot and variant, and looks up each variant
// by its own keywords to get at its GPU program. Null results stop the test because the next step
// dereferences them, while a bad status or an unsupported program is recorded and the walk goes
// on, so one run can report several broken variants.
TEST_P(BuiltinShadersOnMesa, EveryPassGetsRunningPrograms)
{
    ShaderParseTarget target;
    target.renderer = device->GetRenderer();
    // Each level builds its own sub-programs: an OpenGL ES 3 context also runs the ES 2 texts, which
    // would hide a broken ES 3 one.
    target.platformNames.names[0] = GetParam() == kRenderingAPIOpenGLES3 ? "gles3 " : "gles ";
    target.platformNames.count = 1;
    ShaderBuildContext context;
    context.device = device.get();
    size_t builtinCount = 0;
    const BuiltinShaderText* builtins = GetBuiltinShaderTexts(builtinCount);
    // Copied into a vector so that more texts can be appended. The added entries put a shader name
    // where the built-in ones have a file name; here it serves only to label failures.
    std::vector<BuiltinShaderText> shaders(builtins, builtins + builtinCount);
    shaders.push_back({"Standard", GetStandardShaderText()});
    shaders.push_back({"Hidden/Internal-Halo", GetHaloShaderText()});
    shaders.push_back({"Hidden/Internal-Flare", GetFlareShaderText()});
    shaders.push_back({"Hidden/Internal-DeferredShading", GetDeferredShadingShaderText()});
    shaders.push_back({"Hidden/Internal-DeferredReflections", GetDeferredReflectionsShaderText()});
    shaders.push_back({"Hidden/Internal-PrePassLighting", GetLegacyDeferredShaderText()});
    shaders.push_back({"Hidden/Internal-CombineDepthNormals", GetCombineDepthNormalsShaderText()});
    for (size_t i = 0; i < shaders.size(); ++i)
    {
        ShaderErrors errors;
        std::unique_ptr<ParserShader> parsed;
        // A fresh capture for each shader keeps the messages of earlier shaders out of this one's
        // failure text.
        ConsoleCapture console;
        std::unique_ptr<RuntimeShader> shader = ParseAndBuildShader(
            shaders[i].text, std::strlen(shaders[i].text), target, context, errors, parsed);
        ASSERT_NE(nullptr, shader) << shaders[i].fileName << "\n" << console.Text();
        // Every variant of every subshader: the light and shadow variants are only chosen while drawing.
        for (size_t u = 0; u < shader->SubShaderCount(); ++u)
        {
            const RuntimeSubShader& sub = shader->GetSubShader(u);
            for (size_t p = 0; p < sub.PassCount(); ++p)
                for (int slot : {kVertexProgramSlot, kFragmentProgramSlot})
                {
                    Program* program = sub.GetPass(p)->GetProgram(slot);
                    ASSERT_NE(nullptr, program) << shaders[i].fileName << " pass " << p;
                    // Without this check a program with no variants would skip the loop below and
                    // pass untested.
                    ASSERT_LT(0u, program->VariantCount()) << shaders[i].fileName << " pass " << p;
                    for (size_t v = 0; v < program->VariantCount(); ++v)
                    {
                        // The request is the variant's own keyword set, so a matching variant is
                        // known to exist before the lookup.
                        const ShaderKeywordSet keywords = program->GetVariant(v)->GetKeywords();
                        ShaderKeywordSet used;
                        FindVariantStatus status;
                        ProgramVariant* variant = program->FindVariant(keywords, used, status);
                        ASSERT_NE(nullptr, variant) << shaders[i].fileName << " pass " << p;
                        EXPECT_EQ(kFindVariantOK, status)
                            << shaders[i].fileName << " subshader " << u << " pass " << p << " variant " << v << "\n"
                            << console.Text();
                        ASSERT_NE(nullptr, variant->GetGpuProgram());
                        EXPECT_TRUE(variant->GetGpuProgram()->IsSupported()) << shaders[i].fileName << "\n"
                                                                             << console.Text();
                    }
                }
        }
    }
}

// OpenGL ES 3 runs both deferred paths with "Standard"; OpenGL ES 2 only the light pre-pass.
TEST_P(BuiltinShadersOnMesa, StandardHasThePassesOfTheDeferredPathsTheLevelRuns)
{
    ShaderParseTarget target;
    target.renderer = device->GetRenderer();
    target.platformNames.names[0] = GetParam() == kRenderingAPIOpenGLES3 ? "gles3 " : "gles ";
    target.platformNames.count = 1;
    ShaderBuildContext context;
    // With the device in the context, the build can keep the deferred geometry pass where the
    // capabilities set up by the fixture allow it.
    context.device = device.get();
    ShaderErrors errors;
    std::unique_ptr<ParserShader> parsed;
    const char* text = GetStandardShaderText();
    std::unique_ptr<RuntimeShader> shader = ParseAndBuildShader(text, std::strlen(text), target, context, errors, parsed);
    ASSERT_NE(nullptr, shader);
    std::vector<ShaderLightMode> modes;
    const RuntimeSubShader& sub = shader->GetSubShader(0);
    for (size_t p = 0; p < sub.PassCount(); ++p)
        modes.push_back(sub.GetPass(p)->GetLightMode());
    auto has = [&modes](ShaderLightMode mode) { return std::find(modes.begin(), modes.end(), mode) != modes.end(); };
    // Comparing two booleans checks both directions: the pass must be there on ES 3 and must be
    // missing on ES 2.
    EXPECT_EQ(GetParam() == kRenderingAPIOpenGLES3, has(kLightModeDeferred));
    EXPECT_TRUE(has(kLightModePrePassBase));
    EXPECT_TRUE(has(kLightModePrePassFinal));
    // The summary holds one bit for each path group, at the position given by the enum value. It
    // must agree with the light modes gathered from the passes above.
    const uint32_t mask = sub.GetSummary().renderingPathMask;
    EXPECT_EQ(GetParam() == kRenderingAPIOpenGLES3, (mask & (1u << kPathGroupDeferred)) != 0);
    EXPECT_NE(0u, mask & (1u << kPathGroupPrePass));
}

// Runs each parameterized test once per level, with the level as GetParam().
INSTANTIATE_TEST_SUITE_P(Levels, BuiltinShadersOnMesa, testing::Values(kRenderingAPIOpenGLES2, kRenderingAPIOpenGLES3),
                         [](const testing::TestParamInfo<int>& info) {
                             // The returned text becomes the suffix of the test name, as in
                             // EveryPassGetsRunningPrograms/ES2, so it must differ between the
                             // values and hold only letters, digits or underscores.
                             return info.param == kRenderingAPIOpenGLES2 ? "ES2" : "ES3";
                         });

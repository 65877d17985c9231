/*
 * Compiles the Metal programs of the built-in and Standard shaders variant by variant and demands
 * that nothing is written to the console on the way. The fixture installs a display shell and a
 * Metal device as process-wide state, and the test parses each text against that device, then
 * requests every variant by its keywords. The shell must be in place before the device is created
 * and must stay until the device is gone.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "Runtime/Core/Memory/Memory.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GpuProgramCreation.h"
#include "Runtime/GfxDevice/Metal/GfxDeviceMetal.h"
#include "Runtime/GfxDevice/Metal/MetalDisplayShell.h"
#include "Runtime/GfxDevice/TextureIdMap.h"
#include "Runtime/Shaders/BuiltinShaders.h"
#include "Runtime/Shaders/Fragscape/ShaderBuild.h"
#include "Tests/Support/ConsoleCapture.h"
#include "Tools/DataBuilder/SampleGlowShaders.h"

using namespace Fragscape;

namespace
{
struct MetalDeviceDeleter
{
    void operator()(GfxDevice* device) const { ZentuDelete(device, kMemGfxDevice); }
};

// The built-in shaders' Metal texts go through the stand-in's compiler front-end, the way the Metal
// device builds them. Every variant is compiled: a text that only breaks under one keyword set (a
// bracket opened in both arms of an #if) would otherwise wait for the light that selects it.
class BuiltinShadersOnMetal : public testing::Test
{
protected:
    void SetUp() override
    {
        CreateTextureIdMap();
        shell = std::make_unique<MetalDisplayShell>(16, 16);
        // Only a plain pointer is handed over; the fixture keeps ownership, so TearDown clears the
        // pointer before it frees the shell.
        SetMetalShell(shell.get());
        RegisterMetalGfxDevice();
        device.reset(CreateGfxDeviceMetal());
        ASSERT_NE(nullptr, device);
        SetRealGfxDevice(device.get());
    }
    void TearDown() override
    {
        // Undoes SetUp backwards: the global device pointer is cleared first, then the device
        // goes, then the shell.
        SetRealGfxDevice(nullptr);
        device.reset();
        SetMetalShell(nullptr);
        shell.reset();
        // SetUp does not set a program builder itself, but the global one is cleared here so that
        // none is carried over into later tests of the same process.
        SetMetalProgramBuilder(nullptr);
        DestroyTextureIdMap();
    }

    // Declared before the device, so that member destruction, which runs in reverse order, would
    // also destroy the device first.
    std::unique_ptr<MetalDisplayShell> shell;
    std::unique_ptr<GfxDevice, MetalDeviceDeleter> device;
};
} // namespace

TEST_F(BuiltinShadersOnMetal, EveryVariantCompilesWithoutMessages)
{
    ShaderParseTarget target;
    target.renderer = kGfxRendererMetal;
    // The trailing space belongs to the name: the shader texts write it inside the quotes, as the
    // search string further down shows.
    target.platformNames.names[0] = "metal ";
    target.platformNames.count = 1;
    ShaderBuildContext context;
    context.device = device.get();
    size_t builtinCount = 0;
    const BuiltinShaderText* builtins = GetBuiltinShaderTexts(builtinCount);
    std::vector<BuiltinShaderText> shaders(builtins, builtins + builtinCount);
    shaders.push_back({"Standard", GetStandardShaderText()});
    shaders.push_back({"Hidden/Internal-Halo", GetHaloShaderText()});
    shaders.push_back({"Hidden/Internal-Flare", GetFlareShaderText()});
    // A text without any Metal sub-program is passed over, since its programs would have no
    // variants and would fail the count check below.
    for (const BuiltinShaderText& text : shaders)
    {
        // The halo and flare shaders carry OpenGL ES programs only.
        if (std::strstr(text.text, "SubProgram \"metal ") == nullptr)
            continue;
        ShaderErrors errors;
        std::unique_ptr<ParserShader> parsed;
        ConsoleCapture console;
        std::unique_ptr<RuntimeShader> shader =
            ParseAndBuildShader(text.text, std::strlen(text.text), target, context, errors, parsed);
        ASSERT_NE(nullptr, shader) << text.fileName << "\n" << console.Text();
        for (size_t u = 0; u < shader->SubShaderCount(); ++u)
        {
            const RuntimeSubShader& sub = shader->GetSubShader(u);
            for (size_t p = 0; p < sub.PassCount(); ++p)
                for (int slot : {kVertexProgramSlot, kFragmentProgramSlot})
                {
                    Program* program = sub.GetPass(p)->GetProgram(slot);
                    ASSERT_NE(nullptr, program) << text.fileName << " pass " << p;
                    // An empty program would otherwise pass, because the variant loop would have
                    // nothing to check.
                    ASSERT_LT(0u, program->VariantCount()) << text.fileName << " pass " << p;
                    for (size_t v = 0; v < program->VariantCount(); ++v)
                    {
                        ShaderKeywordSet used;
                        FindVariantStatus status;
                        ProgramVariant* variant = program->FindVariant(program->GetVariant(v)->GetKeywords(), used, status);
                        ASSERT_NE(nullptr, variant) << text.fileName << " pass " << p;
                        // The captured console text goes into the message because it may say why
                        // no program was made.
                        ASSERT_NE(nullptr, variant->GetGpuProgram()) << text.fileName << " pass " << p << "\n" << console.Text();
                        EXPECT_TRUE(variant->GetGpuProgram()->IsSupported())
                            << text.fileName << " subshader " << u << " pass " << p << " variant " << v;
                    }
                }
        }
        // Checked after the variant loop, so it covers messages from parsing and from each variant
        // lookup. A warning is enough to fail, even when every program is supported, and the loop
        // then carries on with the next shader.
        EXPECT_EQ("", console.Text()) << text.fileName;
    }
}

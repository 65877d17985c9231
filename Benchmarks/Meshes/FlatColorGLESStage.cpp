/*
 * Brings up an OpenGL ES device on a surfaceless context and keeps one flat-colour program ready
 * for benchmarks to draw with. Start works strictly in order: context, display framebuffer,
 * device, program, then an open frame with fixed states and identity matrices. It gives up at the
 * first step that fails, leaving the earlier ones in place. It ends by calling BindProgram, which
 * callers repeat after other drawing has changed the program. The parameter values come from a
 * source that answers with ones and identities, so vertex positions are already clip-space
 * positions.
 */
#include "Benchmarks/Meshes/FlatColorGLESStage.h"

#include <cstring>
#include <map>
#include <string>

#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GpuProgramParameterTable.h"
#include "Runtime/GfxDevice/TextureIdMap.h"

namespace
{
// One text holds both stages, told apart by the VERTEX and FRAGMENT macros. The output alpha of
// 1.0 matters: DynamicVBOBenchmarks clears to alpha 0 and takes a pixel with alpha 255 as proof
// that something was drawn.
const char kFlatColorProgram[] = "#ifdef VERTEX\n"
                                 "attribute highp vec4 _glesVertex;\n"
                                 "uniform highp mat4 glstate_matrix_mvp;\n"
                                 "void main() { gl_Position = glstate_matrix_mvp * _glesVertex; }\n"
                                 "#endif\n"
                                 "#ifdef FRAGMENT\n"
                                 "void main() { gl_FragColor = vec4(1.0, 0.5, 0.25, 1.0); }\n"
                                 "#endif\n";

// Numbers names from 1 in the order they are first asked for. The size is read before the
// insertion, so the first name gets 1 and the second 2; emplace leaves a known name alone, and
// asking again returns its old number.
int32_t ResolveStageName(const char* name)
{
    static std::map<std::string, int32_t> names;
    return names.emplace(name, int32_t(names.size() + 1)).first->second;
}

// Every vector (1, 1, 1, 1) and every matrix the identity, so positions reach the screen as they are.
class IdentityValues : public GpuProgramValueSource
{
public:
    int GetVector(int32_t, float out[4]) const override
    {
        out[0] = out[1] = out[2] = out[3] = 1.0f;
        return 0;
    }
    int GetMatrix(int32_t, float out[16]) const override
    {
        // 64 bytes are the 16 floats; elements 0, 5, 10 and 15 are the diagonal.
        std::memset(out, 0, 64);
        out[0] = out[5] = out[10] = out[15] = 1.0f;
        return 0;
    }
    int GetTexture(int32_t, int32_t, TextureID&, int32_t&) const override { return -1; }
    int GetBuffer(int32_t, int32_t&) const override { return 0; }
};
} // namespace

bool FlatColorGLESStage::Start(int size)
{
    if (!CreateSurfacelessGLContext(3) || !AcquireMainGLContext())
        return false;
    CreateTextureIdMap();
    if (!CreateGLDisplayFramebuffer(size, size, display))
        return false;
    SetMainDisplayFramebuffer(display.framebuffer, size, size);
    GpuProgramParameterTable::SetNameResolver(&ResolveStageName);
    SetSelectedRenderingAPI(kRenderingAPIOpenGLES3);
    device = static_cast<GfxDeviceGLES*>(CreateGfxDeviceGLES(4));
    if (device == nullptr)
        return false;
    SetGfxDevice(device);
    program = std::make_unique<GlslGpuProgramGLES>(kFlatColorProgram, output);
    if (!program->IsSupported())
        return false;
    device->BeginFrame();
    device->SetDepthState(device->CreateDepthState(GfxDepthState(false, kFuncDisabled)));
    device->SetRasterState(device->CreateRasterState(GfxRasterState(kCullOff, 0, 0.0f)));
    device->SetProjectionMatrix(Matrix4x4f(Matrix4x4f::IdentityTag{}));
    device->SetViewMatrix(Matrix4x4f(Matrix4x4f::IdentityTag{}));
    BindProgram();
    return true;
}

void FlatColorGLESStage::BindProgram()
{
    IdentityValues source;
    GpuProgramParameterTable& table = *output.params;
    // A member rather than a local, because the stage binding below points into this storage.
    // Resizing it can move the bytes, so the pointer is taken only afterwards.
    values.resize(table.GetValueSize() + 16);
    table.CollectValues(source, values.data(), nullptr, nullptr);
    // Zero-initialised, so every stage but the vertex one is passed without a program; the vertex
    // entry carries the program object that was built from both shader texts.
    GpuProgramStageBinding stages[kGpuProgramStageCount] = {};
    stages[kGpuProgramVertex] = GpuProgramStageBinding{program.get(), &table, values.data()};
    device->SetShadersThreadable(stages);
}

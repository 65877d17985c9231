// A two-pass image effect at 1280x720 through the OpenGL ES device on Mesa (the camera's filter chain:
// its two pool textures, one in-between texture and two blit quads with the copy shader), beside raw
// GL drawing the same two textured full-screen quads with the same program between three framebuffer
// textures. Both end with glFinish, so llvmpipe's fill work is inside both sides. Skips without EGL.
#include <benchmark/benchmark.h>

#include <GLES3/gl3.h>

#include <cstring>
#include <string>

#include "Platform/Host/GLContext.h"
#include "Runtime/Camera/Blit.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraModuleClasses.h"
#include "Runtime/Camera/ImageFilters.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/GfxDevice/GLES/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/TextureIdMap.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/ObjectModelStartup.h"
#include "Runtime/Objects/ObjectRegistry.h"
#include "Runtime/Objects/ObjectsModuleClasses.h"
#include "Runtime/Player/ScreenManager.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShadersModuleClasses.h"
#include "Runtime/Textures/RenderTexture.h"
#include "Runtime/Textures/TempRenderTexturePool.h"
#include "Runtime/Textures/TexturesModuleClasses.h"
#include "Tools/DataBuilder/SampleImageEffects.h"

namespace
{
// Sets the engine's filter chain against direct GL calls for the same amount of copying. Both
// benchmarks start with StartEffectWorld, which on its first call builds context, device, camera,
// shader, target and filters in that order, and later returns the same pointer. The chain calls
// back into CopyPass for each filter, which reaches its material and pass counter through
// file-level statics. The raw side shares the device's context, so it brackets its calls with
// InvalidateState to keep the device's cached GL state from going stale.
constexpr int kWidth = 1280;
constexpr int kHeight = 720;

// One instance serves the whole run and is not freed. The device is the object given to
// SetGfxDevice, kept here under its concrete type for FinishRendering and InvalidateState.
struct EffectWorld
{
    GfxDeviceGLES* device = nullptr;
    Material* copy = nullptr;
    RenderTexture* target = nullptr;
    ImageFilters filters;
};

// CopyPass receives only a component and two textures, so its material has to reach it through
// this static; it is set before any filter can run.
Material* s_Copy = nullptr;
// Passes run since the benchmark function last started, used to prove that the chain did its work.
int s_Draws = 0;

void CopyPass(Component*, RenderTexture* source, RenderTexture* destination)
{
    BlitWithMaterial(source, destination, *s_Copy, -1, true, -1);
    ++s_Draws;
}

EffectWorld* StartEffectWorld()
{
    // The lambda runs once, on the first call. A failure is remembered too: once it has returned
    // null, every later caller gets null and skips, with no second attempt at a context.
    static EffectWorld* world = []() -> EffectWorld*
    {
        // Static so that it outlives the lambda: the framebuffer it describes stays the device's
        // main one for the rest of the run.
        static GLDisplayFramebuffer display;
        if (!CreateSurfacelessGLContext(3) || !AcquireMainGLContext())
            return nullptr;
        CreateTextureIdMap();
        if (!CreateGLDisplayFramebuffer(kWidth, kHeight, display))
            return nullptr;
        SetMainDisplayFramebuffer(display.framebuffer, kWidth, kHeight);
        SetSelectedRenderingAPI(kRenderingAPIOpenGLES3);
        // The device builds GLSL programs through the builder its registration installs.
        RegisterGfxDeviceGLES();
        GfxDevice* made = CreateGfxDeviceGLES(4);
        if (made == nullptr)
            return nullptr;
        SetGfxDevice(made);
        StartObjectModel({&RegisterObjectsModuleClasses, &RegisterTexturesModuleClasses, &RegisterShadersModuleClasses,
                          &RegisterCameraModuleClasses});
        CreateScreenManager();
        GetScreenManager().SetResolutionImmediate(kWidth, kHeight, true, 60);
        RenderTexture::SetTemporarilyEnabled(true);
        CreateTempRenderTexturePool();
        auto* world = new EffectWorld;
        // An unchecked downcast, valid because CreateGfxDeviceGLES is what made the object.
        world->device = static_cast<GfxDeviceGLES*>(made);

        GameObject& gameObject = CreateGameObject("Camera", "Transform", "Camera", nullptr);
        GetRenderManager().SetCurrentCamera(static_cast<Camera*>(gameObject.FindComponentByClassID(kClassCamera)));
        auto* shader = static_cast<Shader*>(ProduceObject(kClassShader, 0, kMemBaseObject, kCreateObjectDefault));
        const char* text = GetBlitCopyShaderText();
        if (!shader->SetTextAndProcess(EngineString(text, std::strlen(text))) || !shader->IsSupported())
            return nullptr;
        world->copy = s_Copy = Material::CreateWithShader(shader, 61);
        world->target =
            static_cast<RenderTexture*>(ProduceObject(kClassRenderTexture, 0, kMemBaseObject, kCreateObjectDefault));
        // The produced object gets its defaults first, then its size, and only then Awake and
        // Create, so the surface is made at 1280x720. A Reset after the setters would put the
        // defaults back over the size.
        world->target->Reset();
        world->target->SetWidth(kWidth);
        world->target->SetHeight(kHeight);
        world->target->Awake(kAwakeAddedFromCode);
        if (!world->target->Create())
            return nullptr;
        // The same callback is added twice, so one Apply should raise s_Draws by two.
        world->filters.AddImageFilter(ImageFilter{nullptr, &CopyPass, 0, 0});
        world->filters.AddImageFilter(ImageFilter{nullptr, &CopyPass, 0, 0});
        // This frame is opened once and stays open: the timed iterations end with FinishRendering,
        // not with an end of frame.
        made->BeginFrame();
        return world;
    }();
    return world;
}

void BM_ImageEffect_TwoPassChain(benchmark::State& state)
{
    EffectWorld* world = StartEffectWorld();
    if (world == nullptr)
        return state.SkipWithError("no EGL context or copy shader");
    // The library may call this function several times with growing iteration counts, and the
    // static would otherwise carry over the passes of earlier calls.
    s_Draws = 0;
    for (auto _ : state)
    {
        // Prepare sits inside the timed loop with Apply, so the chain's set-up for each frame is
        // measured along with its two blits.
        world->filters.Prepare(false, false, 1);
        world->filters.Apply(world->target, false, false, false, false);
        world->device->FinishRendering();
    }
    // Fifty iterations must give exactly 100 passes. Any other count marks the run as an error, so
    // a chain that skipped work can't report a flattering rate.
    if (s_Draws != 2 * int(state.iterations()))
        state.SkipWithError("the chain did not run both passes");
    // One iteration fills 2 * 1280 * 720 = 1,843,200 pixels, or 1.8432 Mpixel; at 10 ms each the
    // rate shows as 184.32. The leading double keeps the product out of int arithmetic.
    state.counters["Mpixel_per_s"] =
        benchmark::Counter(double(state.iterations()) * 2 * kWidth * kHeight / 1e6, benchmark::Counter::kIsRate);
}
// Wall time is used because llvmpipe rasterises on worker threads, whose work the calling thread's
// CPU time leaves out.
BENCHMARK(BM_ImageEffect_TwoPassChain)->Unit(benchmark::kMillisecond)->UseRealTime();

// The peer: the copy program's GLES 3 text compiled by hand, two full-screen quads ping-ponging
// between three framebuffer textures on the same context.
struct RawQuads
{
    // Texture i is the colour attachment of framebuffer i, so drawing into framebuffers[i] fills
    // textures[i].
    GLuint program = 0, buffer = 0, textures[3] = {}, framebuffers[3] = {};
    // GL ignores uniform calls made with location -1.
    GLint mvp = -1, sampler = -1;
};

// Returns 0 on a compile error, which GL never uses as a shader name, so callers can test for it.
GLuint CompileStage(GLenum stage, const std::string& source)
{
    GLuint shader = glCreateShader(stage);
    const char* text = source.c_str();
    glShaderSource(shader, 1, &text, nullptr);
    glCompileShader(shader);
    GLint ok = 0;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    return ok ? shader : 0;
}

// The "!!GLES3" program of the shader text, split into its two stages as the device does.
bool BuildRawQuads(RawQuads& raw)
{
    const std::string text = GetBlitCopyShaderText();
    const size_t start = text.find("!!GLES3\n");
    if (start == std::string::npos)
        return false;
    const size_t body = start + std::strlen("!!GLES3\n");
    // The program sits in a quoted string of the shader text, so the next double quote marks its
    // end.
    const std::string program = text.substr(body, text.find('"', body) - body);
    const std::string version = "#version 300 es\n";
    // GLSL wants #version before anything else, so the stage's #define can't simply go in front.
    // The program's own version line, 16 characters, is cut off by length and put back ahead of
    // the #define; the body must therefore begin with exactly that line.
    const std::string rest = program.substr(version.size());
    GLuint vertex = CompileStage(GL_VERTEX_SHADER, version + "#define VERTEX\n" + rest);
    GLuint fragment = CompileStage(GL_FRAGMENT_SHADER, version + "#define FRAGMENT\n" + rest);
    if (vertex == 0 || fragment == 0)
        return false;
    raw.program = glCreateProgram();
    glAttachShader(raw.program, vertex);
    glAttachShader(raw.program, fragment);
    // Attribute locations take effect at link time, so both are bound before glLinkProgram. They
    // must match the indices 0 and 1 used by the vertex pointers in the timed loop.
    glBindAttribLocation(raw.program, 0, "_glesVertex");
    glBindAttribLocation(raw.program, 1, "_glesMultiTexCoord0");
    glLinkProgram(raw.program);
    GLint linked = 0;
    glGetProgramiv(raw.program, GL_LINK_STATUS, &linked);
    if (!linked)
        return false;
    raw.mvp = glGetUniformLocation(raw.program, "glstate_matrix_mvp");
    raw.sampler = glGetUniformLocation(raw.program, "_MainTex");
    // Each vertex is x, y, z, u, v. The corners go round the edge, (0,0), (0,1), (1,1), (1,0), as
    // a triangle fan needs, and u, v equal x, y so the copy stays upright.
    const float quad[] = {0, 0, 0.1f, 0, 0, 0, 1, 0.1f, 0, 1, 1, 1, 0.1f, 1, 1, 1, 0, 0.1f, 1, 0};
    glGenBuffers(1, &raw.buffer);
    glBindBuffer(GL_ARRAY_BUFFER, raw.buffer);
    glBufferData(GL_ARRAY_BUFFER, sizeof(quad), quad, GL_STATIC_DRAW);
    glGenTextures(3, raw.textures);
    glGenFramebuffers(3, raw.framebuffers);
    for (int i = 0; i < 3; ++i)
    {
        glBindTexture(GL_TEXTURE_2D, raw.textures[i]);
        glTexStorage2D(GL_TEXTURE_2D, 1, GL_RGBA8, kWidth, kHeight);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glBindFramebuffer(GL_FRAMEBUFFER, raw.framebuffers[i]);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, raw.textures[i], 0);
    }
    // This asks about the last framebuffer, still bound after the loop; the other two are built
    // from the same calls.
    return glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
}

void BM_RawGL_TwoFullScreenQuads(benchmark::State& state)
{
    EffectWorld* world = StartEffectWorld();
    if (world == nullptr)
        return state.SkipWithError("no EGL context or copy shader");
    static RawQuads raw;
    // Built once however often the library calls this function, and the result is kept, failure
    // included. It must follow raw, which its initialiser fills in.
    static const bool built = BuildRawQuads(raw);
    if (!built)
        return state.SkipWithError("the copy program did not build");
    world->device->InvalidateState();
    // The unit square onto the viewport: x' = 2x - 1, y' = 2y - 1.
    const float mvp[16] = {2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 1, 0, -1, -1, 0, 1};
    for (auto _ : state)
    {
        // All state is set again in each iteration, once for two passes, so its cost is part of
        // the measured time.
        glUseProgram(raw.program);
        // The matrix is column-major, with the translation in its last four numbers: corner (1, 0)
        // lands on (1, -1), the bottom right of clip space.
        glUniformMatrix4fv(raw.mvp, 1, GL_FALSE, mvp);
        glUniform1i(raw.sampler, 0);
        glBindBuffer(GL_ARRAY_BUFFER, raw.buffer);
        glEnableVertexAttribArray(0);
        glEnableVertexAttribArray(1);
        glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 5 * sizeof(float), nullptr);
        // A vertex takes 20 bytes, with the texture coordinates starting after 12 bytes of
        // position.
        glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, 5 * sizeof(float), reinterpret_cast<void*>(3 * sizeof(float)));
        glDisable(GL_DEPTH_TEST);
        glDisable(GL_BLEND);
        glDisable(GL_CULL_FACE);
        glViewport(0, 0, kWidth, kHeight);
        glActiveTexture(GL_TEXTURE0);
        // Pass 0 reads texture 0 and writes texture 1; pass 1 reads texture 1 and writes texture
        // 2. No pass samples the texture it draws into, which GL leaves undefined.
        for (int pass = 0; pass < 2; ++pass)
        {
            glBindFramebuffer(GL_FRAMEBUFFER, raw.framebuffers[pass + 1]);
            glBindTexture(GL_TEXTURE_2D, raw.textures[pass]);
            glDrawArrays(GL_TRIANGLE_FAN, 0, 4);
        }
        glFinish();
    }
    // The loop changed program, buffers, textures and viewport behind the device's back. Without
    // this call a later engine benchmark could skip state it believes is still set.
    world->device->InvalidateState();
    state.counters["Mpixel_per_s"] =
        benchmark::Counter(double(state.iterations()) * 2 * kWidth * kHeight / 1e6, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_RawGL_TwoFullScreenQuads)->Unit(benchmark::kMillisecond)->UseRealTime();
} // namespace

// A frame of 1,000 cubes (one "Standard" material) under one directional light, rendered by a forward
// camera through the OpenGL ES 3 device on Mesa (llvmpipe), beside raw GL drawing the same 1,000 cubes
// with one lit program: one buffer pair bound once and one matrix uniform changed per draw. Both end
// with glFinish, so llvmpipe's rasterisation is inside both sides. The full-view pair is the frame; the
// pair drawn into a 4 x 4 pixel viewport leaves little rasterisation, so its time over 1,000 is the
// CPU cost of a draw. Skips without EGL.
#include <benchmark/benchmark.h>

#include <vector>

#include "Platform/Host/GLContext.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraModuleClasses.h"
#include "Runtime/Core/Math/Rotation.h"
#include "Runtime/Core/Utilities/StartupCallbacks.h"
#include "Runtime/GfxDevice/GLES/GLIncludes.h"
#include "Runtime/GfxDevice/GLES/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/TextureIdMap.h"
#include "Runtime/Lighting/Light.h"
#include "Runtime/Lighting/LightingModuleClasses.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/MeshFilter.h"
#include "Runtime/Meshes/MeshRenderer.h"
#include "Runtime/Meshes/MeshesModuleClasses.h"
#include "Runtime/Mono/MonoModuleClasses.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/ObjectModelStartup.h"
#include "Runtime/Objects/ObjectRegistry.h"
#include "Runtime/Objects/ObjectsModuleClasses.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Persistence/PersistenceModuleClasses.h"
#include "Runtime/Player/PlayerModuleClasses.h"
#include "Runtime/Player/ScreenManager.h"
#include "Runtime/Shaders/BuiltinShaders.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShadersModuleClasses.h"
#include "Runtime/Textures/TempRenderTexturePool.h"
#include "Runtime/Textures/TexturesModuleClasses.h"

namespace
{
constexpr int kCubeCount = 1000;
constexpr int kWidth = 320;
constexpr int kHeight = 240;
constexpr int kSmallViewport = 4;

// A unit cube of 24 vertices (position and normal per face) and 36 indices.
struct CubeGeometry
{
    std::vector<Vector3f> positions, normals;
    std::vector<uint16_t> indices;
    CubeGeometry()
    {
        const Vector3f axes[3] = {Vector3f(1, 0, 0), Vector3f(0, 1, 0), Vector3f(0, 0, 1)};
        for (int face = 0; face < 6; ++face)
        {
            const Vector3f n = axes[face / 2] * (face % 2 ? -1.0f : 1.0f);
            const Vector3f u = axes[(face / 2 + 1) % 3];
            const Vector3f v = Cross(n, u);
            const uint16_t first = uint16_t(positions.size());
            const float corners[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
            for (const auto& corner : corners)
            {
                positions.push_back((n + u * corner[0] + v * corner[1]) * 0.5f);
                normals.push_back(n);
            }
            for (uint16_t index : {0, 1, 2, 0, 2, 3})
                indices.push_back(uint16_t(first + index));
        }
    }
};

// Cube i of a 40 x 25 grid in front of the camera, which looks down +z from the origin.
Vector3f CubePosition(int i)
{
    return Vector3f(float(i % 40) * 1.5f - 29.25f, float(i / 40) * 1.5f - 18.0f, 45.0f);
}

struct LitCubesScene
{
    bool Start()
    {
        static GLDisplayFramebuffer display;
        if (!CreateSurfacelessGLContext(3) || !AcquireMainGLContext())
            return false;
        CreateTextureIdMap();
        if (!CreateGLDisplayFramebuffer(kWidth, kHeight, display))
            return false;
        framebuffer = display.framebuffer;
        SetMainDisplayFramebuffer(display.framebuffer, kWidth, kHeight);
        SetSelectedRenderingAPI(kRenderingAPIOpenGLES3);
        RegisterGfxDeviceGLES();
        device = static_cast<GfxDeviceGLES*>(CreateGfxDeviceGLES(4));
        if (device == nullptr)
            return false;
        SetGfxDevice(device);
        SetRealGfxDevice(device);
        // The engine's start-up callbacks: the renderer scene, the job queue and the other singletons.
        RunInitCallbacksInOrder();
        StartObjectModel({&RegisterObjectsModuleClasses, &RegisterPlayerModuleClasses,
                          &RegisterPersistenceModuleClasses, &RegisterCameraModuleClasses, &RegisterMonoModuleClasses,
                          &RegisterTexturesModuleClasses, &RegisterShadersModuleClasses, &RegisterMeshesModuleClasses,
                          &RegisterLightingModuleClasses});
        CreateScreenManager();
        GetScreenManager().SetResolutionImmediate(kWidth, kHeight, true, 60);
        CreateTempRenderTexturePool();
        return MakeCubes() && MakeLightAndCamera() && MakeRawProgram();
    }

    bool MakeCubes()
    {
        auto* standard = static_cast<Shader*>(ProduceObject(kClassShader, 0, kMemBaseObject, kCreateObjectDefault));
        if (!standard->SetTextAndProcess(EngineString(GetStandardShaderText())))
            return false;
        Material* material = Material::CreateWithShader(standard, 0);
        auto* box = static_cast<Mesh*>(ProduceObject(kClassMesh, 0, kMemBaseObject, kCreateObjectDefault));
        box->Reset();
        box->Awake(kAwakeAddedFromCode);
        std::vector<uint32_t> indices(cube.indices.begin(), cube.indices.end());
        if (!box->SetVertices(cube.positions.data(), uint32_t(cube.positions.size())) ||
            !box->SetNormals(cube.normals.data(), uint32_t(cube.normals.size())) ||
            !box->SetTrianglesChecked(indices.data(), uint32_t(indices.size()), 0, kPrimitiveTriangles))
            return false;
        box->RecalculateBounds();
        for (int i = 0; i < kCubeCount; ++i)
        {
            GameObject& object = CreateGameObject("Cube", "Transform", "MeshFilter", "MeshRenderer", nullptr);
            static_cast<Transform*>(object.FindComponentByClassID(kClassTransform))->SetLocalPosition(CubePosition(i));
            static_cast<MeshFilter*>(object.FindComponentByClassID(kClassMeshFilter))->SetMesh(box);
            auto* renderer = static_cast<MeshRenderer*>(object.FindComponentByClassID(kClassMeshRenderer));
            renderer->SetMaterialCount(1);
            renderer->SetMaterialAt(material->GetInstanceID(), 0);
            // Awake ran before the mesh was set: the renderer enters the scene now that it has one.
            renderer->UpdateRenderer();
        }
        return true;
    }

    bool MakeLightAndCamera()
    {
        GameObject& sun = CreateGameObject("Sun", "Transform", "Light", nullptr);
        auto* light = static_cast<Light*>(sun.FindComponentByClassID(kClassLight));
        light->SetType(kLightDirectional);
        light->SetColor(ColorRGBA(1.0f, 0.9f, 0.8f, 1.0f));
        static_cast<Transform*>(sun.FindComponentByClassID(kClassTransform))
            ->SetLocalRotation(EulerToQuaternion(Vector3f(0.8f, 0.6f, 0.0f)));
        GameObject& eye = CreateGameObject("Eye", "Transform", "Camera", nullptr);
        camera = static_cast<Camera*>(eye.FindComponentByClassID(kClassCamera));
        camera->SetRenderingPath(Camera::kRenderPathForward);
        camera->SetFieldOfView(60.0f);
        camera->SetNear(1.0f);
        camera->SetFar(100.0f);
        camera->SetBackgroundColor(ColorRGBA(0.1f, 0.1f, 0.2f, 1.0f));
        return camera != nullptr;
    }

    // A lit program of position and normal: the model-view-projection matrix is the one uniform a draw
    // changes; the light direction and colours are set once.
    bool MakeRawProgram()
    {
        GLApi& api = device->Api();
        const char* vertex = "#version 300 es\n"
                             "in vec3 position; in vec3 normal;\n"
                             "uniform mat4 mvp; uniform vec3 lightDirection; uniform vec3 lightColor; uniform vec3 ambient;\n"
                             "out vec3 lit;\n"
                             "void main() { lit = ambient + lightColor * max(dot(normal, lightDirection), 0.0);\n"
                             "  gl_Position = mvp * vec4(position, 1.0); }\n";
        const char* fragment = "#version 300 es\nprecision mediump float;\nin vec3 lit; out vec4 color;\n"
                               "void main() { color = vec4(lit, 1.0); }\n";
        program = GL_CALL_ON(api, glCreateProgram)();
        for (auto [type, text] : {std::pair{GLenum(GL_VERTEX_SHADER), vertex}, std::pair{GLenum(GL_FRAGMENT_SHADER), fragment}})
        {
            const GLuint shader = GL_CALL_ON(api, glCreateShader)(type);
            GL_CALL_ON(api, glShaderSource)(shader, 1, &text, nullptr);
            GL_CALL_ON(api, glCompileShader)(shader);
            GL_CALL_ON(api, glAttachShader)(program, shader);
        }
        GL_CALL_ON(api, glBindAttribLocation)(program, 0, "position");
        GL_CALL_ON(api, glBindAttribLocation)(program, 1, "normal");
        GL_CALL_ON(api, glLinkProgram)(program);
        GLint linked = 0;
        GL_CALL_ON(api, glGetProgramiv)(program, GL_LINK_STATUS, &linked);
        mvpLocation = GL_CALL_ON(api, glGetUniformLocation)(program, "mvp");
        std::vector<float> vertices;
        for (size_t v = 0; v < cube.positions.size(); ++v)
            for (const Vector3f* source : {&cube.positions[v], &cube.normals[v]})
                vertices.insert(vertices.end(), {source->x, source->y, source->z});
        GL_CALL_ON(api, glGenBuffers)(2, buffers);
        GL_CALL_ON(api, glBindBuffer)(GL_ARRAY_BUFFER, buffers[0]);
        GL_CALL_ON(api, glBufferData)(GL_ARRAY_BUFFER, GLsizeiptr(vertices.size() * 4), vertices.data(), GL_STATIC_DRAW);
        GL_CALL_ON(api, glBindBuffer)(GL_ELEMENT_ARRAY_BUFFER, buffers[1]);
        GL_CALL_ON(api, glBufferData)(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(cube.indices.size() * 2), cube.indices.data(),
                                      GL_STATIC_DRAW);
        // The camera's own view and projection, so both sides draw the same picture.
        viewProjection = camera->GetProjectionMatrix();
        viewProjection.MultiplyInPlace(camera->GetWorldToCameraMatrix());
        return linked == GL_TRUE && mvpLocation >= 0;
    }

    void SetViewport(int pixels)
    {
        camera->SetNormalizedViewportRect(pixels == 0 ? Rectf(0, 0, 1, 1)
                                                      : Rectf(0, 0, float(pixels) / kWidth, float(pixels) / kHeight));
    }

    // One frame inside a frame of our own (the camera ends only the frames it began), so that the draw
    // calls and pass set-ups the device counted can be read before the frame's end clears them.
    void CountOneFrame(benchmark::State& state)
    {
        device->BeginFrame();
        device->GetFrameStats().ResetCounters();
        camera->RenderFromScript(0, nullptr, nullptr);
        const GfxDeviceStats::Counters& counters = device->GetFrameStats().GetCounters();
        state.counters["draws"] = double(counters.draws.calls);
        state.counters["setPasses"] = double(counters.setPassCalls);
        state.counters["triangles"] = double(counters.draws.triangles);
        device->EndFrame();
    }

    CubeGeometry cube;
    GfxDeviceGLES* device = nullptr;
    Camera* camera = nullptr;
    uint32_t framebuffer = 0;
    GLuint program = 0, buffers[2] = {};
    GLint mvpLocation = -1;
    Matrix4x4f viewProjection;
};

LitCubesScene* GetScene()
{
    static LitCubesScene* scene = []
    {
        auto* made = new LitCubesScene();
        return made->Start() ? made : nullptr;
    }();
    return scene;
}

void BM_LitCubesForwardFrame_Llvmpipe(benchmark::State& state)
{
    LitCubesScene* scene = GetScene();
    if (scene == nullptr)
        return state.SkipWithError("no EGL context or scene");
    scene->SetViewport(int(state.range(0)));
    scene->CountOneFrame(state);
    for (auto _ : state)
    {
        scene->camera->RenderFromScript(0, nullptr, nullptr);
        scene->device->FinishRendering();
    }
}
BENCHMARK(BM_LitCubesForwardFrame_Llvmpipe)->Arg(0)->Arg(kSmallViewport)->Unit(benchmark::kMicrosecond)->UseRealTime();

// The raw peers draw the scene's cube from its own buffers into its framebuffer: positions and normals
// interleaved, 24 bytes a vertex.
void BindRawCubeStreams(GLApi& api, const LitCubesScene& scene)
{
    GL_CALL_ON(api, glBindFramebuffer)(GL_FRAMEBUFFER, scene.framebuffer);
    GL_CALL_ON(api, glBindVertexArray)(0);
    GL_CALL_ON(api, glBindBuffer)(GL_ARRAY_BUFFER, scene.buffers[0]);
    GL_CALL_ON(api, glBindBuffer)(GL_ELEMENT_ARRAY_BUFFER, scene.buffers[1]);
    GL_CALL_ON(api, glEnableVertexAttribArray)(0);
    GL_CALL_ON(api, glEnableVertexAttribArray)(1);
    GL_CALL_ON(api, glVertexAttribPointer)(0, 3, GL_FLOAT, GL_FALSE, 24, nullptr);
    GL_CALL_ON(api, glVertexAttribPointer)(1, 3, GL_FLOAT, GL_FALSE, 24, reinterpret_cast<void*>(12));
}

void BM_LitCubesRawGL_Llvmpipe(benchmark::State& state)
{
    LitCubesScene* scene = GetScene();
    if (scene == nullptr)
        return state.SkipWithError("no EGL context or scene");
    GLApi& api = scene->device->Api();
    const int width = state.range(0) == 0 ? kWidth : int(state.range(0));
    const int height = state.range(0) == 0 ? kHeight : int(state.range(0));
    auto uniformMatrix = GL_CALL_ON(api, glUniformMatrix4fv);
    auto drawElements = GL_CALL_ON(api, glDrawElements);
    BindRawCubeStreams(api, *scene);
    GL_CALL_ON(api, glUseProgram)(scene->program);
    const float lighting[3][3] = {{0.5f, 0.6f, -0.6f}, {1.0f, 0.9f, 0.8f}, {0.2f, 0.2f, 0.25f}};
    const char* lightingNames[3] = {"lightDirection", "lightColor", "ambient"};
    for (int u = 0; u < 3; ++u)
        GL_CALL_ON(api, glUniform3fv)(GL_CALL_ON(api, glGetUniformLocation)(scene->program, lightingNames[u]), 1,
                                      lighting[u]);
    GL_CALL_ON(api, glDisable)(GL_SCISSOR_TEST);
    GL_CALL_ON(api, glDisable)(GL_BLEND);
    GL_CALL_ON(api, glEnable)(GL_DEPTH_TEST);
    GL_CALL_ON(api, glDepthMask)(GL_TRUE);
    GL_CALL_ON(api, glEnable)(GL_CULL_FACE);
    GL_CALL_ON(api, glViewport)(0, 0, width, height);
    std::vector<Matrix4x4f> mvps(kCubeCount);
    for (auto _ : state)
    {
        GL_CALL_ON(api, glClearColor)(0.1f, 0.1f, 0.2f, 1.0f);
        GL_CALL_ON(api, glClear)(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        for (int i = 0; i < kCubeCount; ++i)
        {
            Matrix4x4f world;
            world.SetTranslate(CubePosition(i));
            mvps[size_t(i)] = scene->viewProjection;
            mvps[size_t(i)].MultiplyInPlace(world);
            uniformMatrix(scene->mvpLocation, 1, GL_FALSE, mvps[size_t(i)].GetPtr());
            drawElements(GL_TRIANGLES, 36, GL_UNSIGNED_SHORT, nullptr);
        }
        GL_CALL_ON(api, glFinish)();
    }
    benchmark::DoNotOptimize(mvps.data());
    // Leave the device's GL cache true for whatever runs next.
    scene->device->InvalidateState();
}
BENCHMARK(BM_LitCubesRawGL_Llvmpipe)->Arg(0)->Arg(kSmallViewport)->Unit(benchmark::kMicrosecond)->UseRealTime();

// Raw GL with the very program the camera drew with (the "Standard" forward-base variant, its other
// uniforms and texture left as the camera set them): both matrices it takes per object are sent before
// each draw, so the driver does the same work per draw as under the camera and the difference between
// this and the camera's frame is the engine's own cost.
void BM_LitCubesRawGLSameProgram_Llvmpipe(benchmark::State& state)
{
    LitCubesScene* scene = GetScene();
    if (scene == nullptr)
        return state.SkipWithError("no EGL context or scene");
    scene->SetViewport(int(state.range(0)));
    scene->camera->RenderFromScript(0, nullptr, nullptr);
    GLApi& api = scene->device->Api();
    GLint program = 0;
    GL_CALL_ON(api, glGetIntegerv)(GL_CURRENT_PROGRAM, &program);
    const GLint mvpLocation = GL_CALL_ON(api, glGetUniformLocation)(GLuint(program), "glstate_matrix_mvp");
    const GLint worldLocation = GL_CALL_ON(api, glGetUniformLocation)(GLuint(program), "_Object2World");
    if (program == 0 || mvpLocation < 0 || worldLocation < 0)
        return state.SkipWithError("the camera's program has no matrices");
    const int width = state.range(0) == 0 ? kWidth : int(state.range(0));
    const int height = state.range(0) == 0 ? kHeight : int(state.range(0));
    auto uniformMatrix = GL_CALL_ON(api, glUniformMatrix4fv);
    auto drawElements = GL_CALL_ON(api, glDrawElements);
    BindRawCubeStreams(api, *scene);
    GL_CALL_ON(api, glDisable)(GL_SCISSOR_TEST);
    GL_CALL_ON(api, glViewport)(0, 0, width, height);
    std::vector<Matrix4x4f> mvps(kCubeCount), worlds(kCubeCount);
    for (auto _ : state)
    {
        GL_CALL_ON(api, glClearColor)(0.1f, 0.1f, 0.2f, 1.0f);
        GL_CALL_ON(api, glClear)(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        for (int i = 0; i < kCubeCount; ++i)
        {
            Matrix4x4f& world = worlds[size_t(i)];
            world.SetTranslate(CubePosition(i));
            mvps[size_t(i)] = scene->viewProjection;
            mvps[size_t(i)].MultiplyInPlace(world);
            uniformMatrix(mvpLocation, 1, GL_FALSE, mvps[size_t(i)].GetPtr());
            uniformMatrix(worldLocation, 1, GL_FALSE, world.GetPtr());
            drawElements(GL_TRIANGLES, 36, GL_UNSIGNED_SHORT, nullptr);
        }
        GL_CALL_ON(api, glFinish)();
    }
    benchmark::DoNotOptimize(mvps.data());
    benchmark::DoNotOptimize(worlds.data());
    scene->device->InvalidateState();
}
BENCHMARK(BM_LitCubesRawGLSameProgram_Llvmpipe)
    ->Arg(0)
    ->Arg(kSmallViewport)
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime();
} // namespace

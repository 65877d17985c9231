// zentu-probe-scene --gles 2|3 --screenshot FILE [--variant probes|glossy|sky]: the reflection-probe
// test scene on Mesa, one frame, written as an 80 x 60 PNG.
//
// probes (the default): two real-time cube probes, registered by this program as a probe component
// would, are rendered by the frame into cube render textures (the hidden camera's faces, the blur and
// the copy into each probe's cube); three mirror spheres in front of the main camera then sample their
// blended probes through the forward loop. The left probe clears to a warm colour, the right one to a
// cold one; the middle sphere's box overlaps both, so it shows their blend, and each probe sees the
// other spheres as dark mirrors (one bounce: probes do not reflect each other).
// glossy: the same scene with rough spheres, which sample the probes' blurred glossy mips.
// sky: no probes; the scene's skybox colours each direction (x, y, z) * 0.5 + 0.5, the default
// reflection is the cube generated from it, and the spheres reflect that. The centre texel of every
// face of the generated cube at every mip is printed as "sky face F mip M: R G B A".
#include <GLES3/gl3.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "Platform/Host/GLContext.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraModuleClasses.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Core/Utilities/StartupCallbacks.h"
#include "Runtime/GfxDevice/GLES/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/GLES/TextureRecordGLES.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/TextureIdMap.h"
#include "Runtime/Lighting/LightingModuleClasses.h"
#include "Runtime/Lighting/ReflectionProbes.h"
#include "Runtime/Lighting/RenderSettings.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/MeshFilter.h"
#include "Runtime/Meshes/MeshRenderer.h"
#include "Runtime/Meshes/MeshesModuleClasses.h"
#include "Runtime/Mono/MonoModuleClasses.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/ManagerSlots.h"
#include "Runtime/Objects/ObjectModelStartup.h"
#include "Runtime/Objects/ObjectRegistry.h"
#include "Runtime/Objects/ObjectsModuleClasses.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Persistence/PersistenceModuleClasses.h"
#include "Runtime/Player/PlayerModuleClasses.h"
#include "Runtime/Player/QualitySettings.h"
#include "Runtime/Player/ScreenManager.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShadersModuleClasses.h"
#include "Runtime/Textures/BuiltinTextures.h"
#include "Runtime/Textures/ImageView.h"
#include "Runtime/Textures/PngEncoding.h"
#include "Runtime/Textures/RenderTexture.h"
#include "Runtime/Textures/TempRenderTexturePool.h"
#include "Runtime/Textures/TexturesModuleClasses.h"
#include "Tools/DataBuilder/SampleImageEffects.h"

namespace
{
constexpr int kWidth = 80;
constexpr int kHeight = 60;

// The mirror: the two blended probe cubes along the view ray reflected about the normal, with a mip
// bias: -16 samples mip 0 sharp (the rendered faces themselves, whatever the glossy mips hold), a
// positive bias reaches the blurred glossy mips.
#define PROBE_MIRROR_VERTEX                                                                                  \
    "attribute vec4 _glesVertex;\nattribute vec3 _glesNormal;\n"                                             \
    "uniform mat4 glstate_matrix_mvp;\nuniform mat4 _Object2World;\n"                                        \
    "varying mediump vec3 xlv_NORMAL;\nvarying highp vec3 xlv_WORLDPOS;\n"                                   \
    "void main() {\n"                                                                                        \
    "  xlv_NORMAL = normalize((_Object2World * vec4(_glesNormal, 0.0)).xyz);\n"                              \
    "  xlv_WORLDPOS = (_Object2World * _glesVertex).xyz;\n"                                                  \
    "  gl_Position = glstate_matrix_mvp * _glesVertex;\n"                                                    \
    "}\n"
#define PROBE_MIRROR_FRAGMENT(bias)                                                                          \
    "uniform samplerCube zentu_SpecCube0;\nuniform samplerCube zentu_SpecCube1;\n"                           \
    "uniform highp vec4 zentu_SpecCube0_BoxMin;\nuniform highp vec4 _WorldSpaceCameraPos;\n"                 \
    "void main() {\n"                                                                                        \
    "  mediump vec3 n = normalize(xlv_NORMAL);\n"                                                            \
    "  mediump vec3 r = reflect(normalize(xlv_WORLDPOS - _WorldSpaceCameraPos.xyz), n);\n"                  \
    "  lowp vec4 c0 = textureCube(zentu_SpecCube0, r, " bias ");\n"                                          \
    "  lowp vec4 c1 = textureCube(zentu_SpecCube1, r, " bias ");\n"                                          \
    "  gl_FragData[0] = vec4(mix(c1.rgb, c0.rgb, zentu_SpecCube0_BoxMin.w), 1.0);\n"                         \
    "}\n"
#define PROBE_MIRROR_GLES(bias)                                                                              \
    "\"!!GLES\n#ifdef VERTEX\n" PROBE_MIRROR_VERTEX "#endif\n#ifdef FRAGMENT\nprecision mediump float;\n"     \
    "varying mediump vec3 xlv_NORMAL;\nvarying highp vec3 xlv_WORLDPOS;\n" PROBE_MIRROR_FRAGMENT(bias)        \
    "#endif\n\"\n"
#define PROBE_MIRROR_GLES3(bias)                                                                             \
    "\"!!GLES3\n#version 300 es\n#ifdef VERTEX\n#define attribute in\n#define varying out\n"                 \
    PROBE_MIRROR_VERTEX "#endif\n#ifdef FRAGMENT\nprecision mediump float;\n#define textureCube texture\n"    \
    "layout(location = 0) out mediump vec4 _glesFragData[1];\n#define gl_FragData _glesFragData\n"          \
    "in mediump vec3 xlv_NORMAL;\nin highp vec3 xlv_WORLDPOS;\n" PROBE_MIRROR_FRAGMENT(bias) "#endif\n\"\n"
#define PROBE_MIRROR_SHADER(name, bias)                                                                      \
    "Shader \"" name "\" {\n"                                                                                \
    "SubShader {\nTags { \"RenderType\"=\"Opaque\" }\n"                                                        \
    "Pass {\nTags { \"LightMode\"=\"ForwardBase\" }\n"                                                         \
    "Program \"vp\" {\n"                                                                                     \
    "SubProgram \"gles \" {\nBind \"vertex\" Vertex\nBind \"normal\" Normal\n" PROBE_MIRROR_GLES(bias) "}\n"     \
    "SubProgram \"gles3 \" {\nBind \"vertex\" Vertex\nBind \"normal\" Normal\n" PROBE_MIRROR_GLES3(bias) "}\n}\n"  \
    "Program \"fp\" {\n"                                                                                     \
    "SubProgram \"gles \" {\n" PROBE_MIRROR_GLES(bias) "}\n"                                                 \
    "SubProgram \"gles3 \" {\n" PROBE_MIRROR_GLES3(bias) "}\n}\n"                                           \
    "}\n}\nFallback Off\n}\n"

const char kProbeMirrorShader[] = PROBE_MIRROR_SHADER("Test/Probe Mirror", "-16.0");
// Two mips below the sphere's own level of detail: on 32-pixel probes, one of the 8- to 2-pixel mips.
const char kRoughMirrorShader[] = PROBE_MIRROR_SHADER("Test/Rough Probe Mirror", "1.5");

// The sky: every direction coloured (x, y, z) * 0.5 + 0.5, so each cube face has its own colour.
#define DIRECTION_SKY_VERTEX                                                                                 \
    "attribute vec4 _glesVertex;\nuniform mat4 glstate_matrix_mvp;\nvarying highp vec3 xlv_DIRECTION;\n"     \
    "void main() { xlv_DIRECTION = _glesVertex.xyz; gl_Position = glstate_matrix_mvp * _glesVertex; }\n"
#define DIRECTION_SKY_FRAGMENT                                                                               \
    "void main() { gl_FragData[0] = vec4(normalize(xlv_DIRECTION) * 0.5 + 0.5, 1.0); }\n"
#define DIRECTION_SKY_GLES                                                                                   \
    "\"!!GLES\n#ifdef VERTEX\n" DIRECTION_SKY_VERTEX "#endif\n#ifdef FRAGMENT\nprecision highp float;\n"      \
    "varying highp vec3 xlv_DIRECTION;\n" DIRECTION_SKY_FRAGMENT "#endif\n\"\n"
#define DIRECTION_SKY_GLES3                                                                                  \
    "\"!!GLES3\n#version 300 es\n#ifdef VERTEX\n#define attribute in\n#define varying out\n"                 \
    DIRECTION_SKY_VERTEX "#endif\n#ifdef FRAGMENT\nprecision highp float;\n"                                  \
    "layout(location = 0) out mediump vec4 _glesFragData[1];\n#define gl_FragData _glesFragData\n"          \
    "in highp vec3 xlv_DIRECTION;\n" DIRECTION_SKY_FRAGMENT "#endif\n\"\n"

const char kDirectionSkyShader[] =
    "Shader \"Test/Direction Sky\" {\n"
    "SubShader {\nTags { \"Queue\"=\"Background\" \"RenderType\"=\"Background\" }\n"
    "Pass {\nZWrite Off Cull Off\n"
    "Program \"vp\" {\n"
    "SubProgram \"gles \" {\nBind \"vertex\" Vertex\n" DIRECTION_SKY_GLES "}\n"
    "SubProgram \"gles3 \" {\nBind \"vertex\" Vertex\n" DIRECTION_SKY_GLES3 "}\n}\n"
    "Program \"fp\" {\n"
    "SubProgram \"gles \" {\n" DIRECTION_SKY_GLES "}\n"
    "SubProgram \"gles3 \" {\n" DIRECTION_SKY_GLES3 "}\n}\n"
    "}\n}\nFallback Off\n}\n";

enum class SceneVariant
{
    kProbes,
    kGlossy,
    kSky
};

struct SceneProbe
{
    Vector3f position;
    ColorRGBA background;
};
const SceneProbe kSceneProbes[2] = {{Vector3f(-2.2f, 2.5f, 6), ColorRGBA(0.9f, 0.45f, 0.1f, 1)},
                                    {Vector3f(2.2f, 2.5f, 6), ColorRGBA(0.1f, 0.35f, 0.85f, 1)}};
// The probes hang above their spheres; their boxes reach down around them.
const Vector3f kSceneProbeBoxOffset(0, -2.5f, 0);
// The probes' boxes: the left one reaches 0.7 past the middle, the right one 0.5, so the middle
// sphere takes a little more of the left probe.
const Vector3f kSceneProbeBoxes[2] = {Vector3f(5.8f, 3, 3), Vector3f(5.4f, 3, 3)};
const Vector3f kSpherePositions[3] = {Vector3f(-2.2f, 0, 6), Vector3f(0, 0, 6), Vector3f(2.2f, 0, 6)};

void RegisterProbeSceneClasses()
{
    RegisterObjectsModuleClasses();
    RegisterPlayerModuleClasses();
    RegisterPersistenceModuleClasses();
    RegisterCameraModuleClasses();
    RegisterMonoModuleClasses();
    RegisterTexturesModuleClasses();
    RegisterShadersModuleClasses();
    RegisterMeshesModuleClasses();
    RegisterLightingModuleClasses();
}

Shader* MakeShader(const char* text)
{
    auto* shader = static_cast<Shader*>(ProduceObject(kClassShader, 0, kMemBaseObject, kCreateObjectDefault));
    if (!shader->SetTextAndProcess(EngineString(text, std::strlen(text))) || !shader->IsSupported())
        return nullptr;
    return shader;
}

bool AddFilterShaders()
{
    auto* mapper =
        static_cast<ScriptMapper*>(ProduceObject(kClassScriptMapper, 0, kMemBaseObject, kCreateObjectDefault));
    SetManagerInSlot(kScriptMapperSlot, mapper);
    const std::pair<const char*, const char*> shaders[] = {{"Hidden/BlitCopy", GetBlitCopyShaderText()},
                                                           {"Hidden/CubeBlend", GetCubeBlendShaderText()},
                                                           {"Hidden/CubeCopy", GetCubeCopyShaderText()},
                                                           {"Hidden/CubeBlur", GetCubeBlurShaderText()}};
    for (const auto& [name, text] : shaders)
    {
        Shader* shader = MakeShader(text);
        if (shader == nullptr)
            return false;
        mapper->AddShader(shader, name);
    }
    return true;
}

void AllowRealtimeProbes()
{
    auto* quality =
        static_cast<QualitySettings*>(ProduceObject(kClassQualitySettings, 0, kMemBaseObject, kCreateObjectDefault));
    quality->Reset();
    SetManagerInSlot(kQualitySettingsSlot, quality);
    quality->GetQualitySettingsForEditing()[size_t(quality->GetCurrentIndex())].realtimeReflectionProbes = true;
}

// A unit-radius sphere of 24 segments and 16 rings, its normals the positions.
Mesh* MakeSphere()
{
    constexpr int kSegments = 24, kRings = 16;
    std::vector<Vector3f> positions;
    std::vector<uint32_t> indices;
    for (int ring = 0; ring <= kRings; ++ring)
    {
        const float theta = float(M_PI) * float(ring) / kRings;
        for (int segment = 0; segment <= kSegments; ++segment)
        {
            const float phi = 2.0f * float(M_PI) * float(segment) / kSegments;
            positions.push_back(Vector3f(std::sin(theta) * std::cos(phi), std::cos(theta), std::sin(theta) * std::sin(phi)));
        }
    }
    for (int ring = 0; ring < kRings; ++ring)
        for (int segment = 0; segment < kSegments; ++segment)
        {
            const uint32_t a = uint32_t(ring * (kSegments + 1) + segment), b = a + kSegments + 1;
            indices.insert(indices.end(), {a, a + 1, b, a + 1, b + 1, b});
        }
    auto* mesh = static_cast<Mesh*>(ProduceObject(kClassMesh, 0, kMemBaseObject, kCreateObjectDefault));
    mesh->Reset();
    mesh->Awake(kAwakeAddedFromCode);
    if (!mesh->SetVertices(positions.data(), uint32_t(positions.size())) ||
        !mesh->SetNormals(positions.data(), uint32_t(positions.size())) ||
        !mesh->SetTrianglesChecked(indices.data(), uint32_t(indices.size()), 0, kPrimitiveTriangles))
        return nullptr;
    mesh->RecalculateBounds();
    return mesh;
}

GameObject& PlacedGameObject(const char* name, const Vector3f& position, const char* component1,
                             const char* component2)
{
    GameObject& gameObject = CreateGameObject(name, "Transform", component1, component2, nullptr);
    gameObject.GetTransform().SetPosition(position);
    return gameObject;
}

// The render settings of the sky variant: the generated reflection (mode 0, none stored) of the sky.
bool UseDirectionSky()
{
    Shader* skyShader = MakeShader(kDirectionSkyShader);
    if (skyShader == nullptr)
        return false;
    auto* settings =
        static_cast<RenderSettings*>(ProduceObject(kClassRenderSettings, 0, kMemBaseObject, kCreateObjectDefault));
    settings->Reset();
    settings->SetDefaultReflectionResolution(32);
    settings->SetSkyboxMaterial(Material::CreateWithShader(skyShader, 0));
    SetManagerInSlot(kRenderSettingsSlot, settings);
    return true;
}

bool BuildScene(SceneVariant variant, std::vector<ReflectionProbeRecord>& probes)
{
    Shader* mirror = MakeShader(variant == SceneVariant::kGlossy ? kRoughMirrorShader : kProbeMirrorShader);
    Mesh* sphere = MakeSphere();
    if (mirror == nullptr || sphere == nullptr)
        return false;
    Material* material = Material::CreateWithShader(mirror, 0);
    for (const Vector3f& position : kSpherePositions)
    {
        GameObject& gameObject = PlacedGameObject("Mirror Sphere", position, "MeshFilter", "MeshRenderer");
        static_cast<MeshFilter*>(gameObject.FindComponentByClassID(kClassMeshFilter))->SetMesh(sphere);
        auto* renderer = static_cast<MeshRenderer*>(gameObject.FindComponentByClassID(kClassMeshRenderer));
        renderer->SetMaterialCount(1);
        renderer->SetMaterialAt(material->GetInstanceID(), 0);
        renderer->SetReflectionProbeUsage(kReflectionProbesBlendProbes);
        // Awake ran before the mesh was set: the renderer enters the scene now that it has one.
        renderer->UpdateRenderer();
    }

    GameObject& cameraObject = PlacedGameObject("Main Camera", Vector3f(0, 0, 0), "Camera", nullptr);
    auto* camera = static_cast<Camera*>(cameraObject.FindComponentByClassID(kClassCamera));
    camera->SetClearFlags(Camera::kClearSolidColor);
    camera->SetBackgroundColor(ColorRGBA(0.25f, 0.25f, 0.25f, 1));
    if (variant == SceneVariant::kSky)
    {
        camera->SetClearFlags(Camera::kClearSkybox);
        return UseDirectionSky();
    }

    // What a probe component would register.
    probes.resize(2);
    for (int i = 0; i < 2; ++i)
    {
        ReflectionProbeRecord& probe = probes[size_t(i)];
        probe.gameObject = &PlacedGameObject("Probe", kSceneProbes[i].position, nullptr, nullptr);
        probe.mode = kReflectionProbeRealtime;
        probe.resolution = 32;
        probe.hdr = false;
        probe.boxSize = kSceneProbeBoxes[i];
        probe.boxOffset = kSceneProbeBoxOffset;
        probe.clearFlags = Camera::kClearSolidColor;
        probe.backgroundColor = kSceneProbes[i].background;
        probe.nearClip = 0.1f;
        probe.farClip = 50.0f;
        GetReflectionProbes().RegisterProbe(probe);
        GetReflectionProbes().ScheduleRender(probe, kReflectionProbeNoTimeSlicing, 0, true);
    }
    return true;
}

bool WriteScreenshot(const char* path)
{
    std::vector<uint8_t> pixels(size_t(kWidth) * kHeight * 4);
    glReadPixels(0, 0, kWidth, kHeight, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    // glReadPixels gives the bottom row first, the order the encoder expects.
    const ImageView image(kWidth, kHeight, kWidth * 4, kTexFormatRGBA32, pixels.data());
    dynamic_array<uint8_t> png(kMemTempAlloc);
    if (!EncodeImageToPNG(image, png))
        return false;
    // Written with stdio: this program starts no engine file system.
    FILE* file = std::fopen(path, "wb");
    if (file == nullptr)
        return false;
    const bool written = std::fwrite(png.data(), 1, png.size(), file) == png.size();
    return std::fclose(file) == 0 && written;
}

// The centre texel of every face and mip of the generated sky cube, read straight
// from the cube's GL texture (a frame buffer of this program's own over each face and mip).
bool PrintSkyFaces()
{
    const ReflectionProbes& probes = GetReflectionProbes();
    RenderTexture* cube = probes.GetSkyReflection();
    if (cube == nullptr || probes.GetDefaultTextureInstanceID() != cube->GetInstanceID())
        return false;
    const auto* record = static_cast<const TextureRecordGLES*>(GetTextureIdMap()->Find(cube->GetTextureID()));
    if (record == nullptr || record->name == 0)
        return false;
    // Errors the frame left behind are not this read's.
    while (glGetError() != GL_NO_ERROR)
    {
    }
    GLuint framebuffer = 0;
    glGenFramebuffers(1, &framebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    const int lastMip = cube->CountMipmaps() - 1;
    bool read = true;
    for (int face = 0; face < 6; ++face)
        for (int mip = 0; mip <= lastMip; ++mip)
        {
            const int size = std::max(cube->GetWidth() >> mip, 1);
            glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GLenum(GL_TEXTURE_CUBE_MAP_POSITIVE_X + face),
                                   record->name, mip);
            uint8_t texel[4] = {};
            glReadPixels(size / 2, size / 2, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, texel);
            read &= glGetError() == GL_NO_ERROR;
            std::printf("sky face %d mip %d: %d %d %d %d\n", face, mip, texel[0], texel[1], texel[2], texel[3]);
        }
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glDeleteFramebuffers(1, &framebuffer);
    return read;
}

int Fail(const char* what)
{
    std::fprintf(stderr, "zentu-probe-scene: %s\n", what);
    return 1;
}
} // namespace

int main(int argc, char** argv)
{
    const bool withVariant = argc == 7 && std::strcmp(argv[5], "--variant") == 0;
    if ((argc != 5 && !withVariant) || std::strcmp(argv[1], "--gles") != 0 || std::strcmp(argv[3], "--screenshot") != 0)
        return Fail("usage: zentu-probe-scene --gles 2|3 --screenshot FILE [--variant probes|glossy|sky]");
    const int level = std::atoi(argv[2]);
    if (level != 2 && level != 3)
        return Fail("the OpenGL ES level is 2 or 3");
    const std::string variantName = withVariant ? argv[6] : "probes";
    if (variantName != "probes" && variantName != "glossy" && variantName != "sky")
        return Fail("the variant is probes, glossy or sky");
    const SceneVariant variant = variantName == "glossy" ? SceneVariant::kGlossy
                                 : variantName == "sky"  ? SceneVariant::kSky
                                                         : SceneVariant::kProbes;

    static GLDisplayFramebuffer display;
    if (!CreateSurfacelessGLContext(3) || !AcquireMainGLContext())
        return Fail("no EGL context");
    CreateTextureIdMap();
    if (!CreateGLDisplayFramebuffer(kWidth, kHeight, display))
        return Fail("no display framebuffer");
    SetMainDisplayFramebuffer(display.framebuffer, kWidth, kHeight);
    SetSelectedRenderingAPI(level == 3 ? kRenderingAPIOpenGLES3 : kRenderingAPIOpenGLES2);
    RegisterGfxDeviceGLES();
    GfxDevice* device = CreateGfxDeviceGLES(4);
    if (device == nullptr)
        return Fail("no OpenGL ES device");
    SetGfxDevice(device);
    SetRealGfxDevice(device);
    // The engine's start-up callbacks: the renderer scene, the job queue and the other singletons.
    RunInitCallbacksInOrder();
    StartObjectModel({&RegisterProbeSceneClasses});
    CreateScreenManager();
    GetScreenManager().SetResolutionImmediate(kWidth, kHeight, true, 60);
    CreateTempRenderTexturePool();
    // The black cube the probes see each other as, among the defaults the player makes at start-up.
    CreateBuiltinTextures();
    if (!AddFilterShaders())
        return Fail("the cube filter shaders do not run here");
    AllowRealtimeProbes();

    std::vector<ReflectionProbeRecord> probes;
    if (!BuildScene(variant, probes))
        return Fail("the mirror or sky shader or the sphere cannot be made");

    // One frame: the probes update after the (absent) off-screen cameras, before the main camera.
    device->BeginFrame();
    UpdateRenderersBeforeRendering();
    RenderManager& manager = GetRenderManager();
    manager.RenderOffscreenCameras();
    for (const ReflectionProbeRecord& probe : probes)
        if (!probe.realtimeTextureValid)
            return Fail("a probe was not rendered");
    manager.RenderCameras();
    device->FinishRendering();
    glBindFramebuffer(GL_FRAMEBUFFER, display.framebuffer);
    if (!WriteScreenshot(argv[4]))
        return Fail("the screenshot cannot be written");
    if (variant == SceneVariant::kSky && !PrintSkyFaces())
        return Fail("the sky's cube is not the default reflection");
    device->EndFrame();
    std::printf("Screenshot written to %s\n", argv[4]);
    // The process ends here: the scene, the device and the context go with it.
    std::fflush(stdout);
    std::_Exit(0);
}

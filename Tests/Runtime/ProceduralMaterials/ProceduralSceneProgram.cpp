// zentu-procedural-scene --gles 2|3 --screenshot FILE: two quads whose procedural materials draw
// outputs computed by the procedural-texture kit, on Mesa, one frame, written as a 160 x 80 PNG. The
// player creates no substance system and registers no procedural class, so this program does what a
// game that uses them would: it registers the classes, creates the system (its worker thread and the
// kit's engine context), and makes a package archive of one graph "tiles" whose outputs are a blue
// and white checker of "cells" squares and a grey value noise. The left quad shows the checker as a
// raw output, the right quad the noise compressed by the kit (PVRTC 4-bit, which the device here
// lacks, so the upload decodes it); both are uploaded once the system integrates them.
#include <GLES3/gl3.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "Platform/Host/GLContext.h"
#include "Platform/ProceduralTextures/SubstancePackage.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraModuleClasses.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Core/Utilities/StartupCallbacks.h"
#include "Runtime/GfxDevice/GLES/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/TextureIdMap.h"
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
#include "Runtime/ProceduralMaterials/ProceduralTexture.h"
#include "Runtime/ProceduralMaterials/SubstanceArchive.h"
#include "Runtime/ProceduralMaterials/SubstanceSystem.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShadersModuleClasses.h"
#include "Runtime/Textures/BuiltinTextures.h"
#include "Runtime/Textures/ImageView.h"
#include "Runtime/Textures/PngEncoding.h"
#include "Runtime/Textures/TexturesModuleClasses.h"

namespace
{
// The scene test expects exactly this size, and its golden images have it too, so the numbers
// change together.
constexpr int kWidth = 160;
constexpr int kHeight = 80;

// Identifiers within the package. MakeTilesPackage writes them and MakeMaterial refers to them, so
// both must use the same constants; 2 is taken by "$outputsize".
constexpr uint32_t kCellsInput = 1;
constexpr uint32_t kCheckerOutput = 10;
constexpr uint32_t kBlueOutput = 11;
constexpr uint32_t kTilesOutput = 12;
constexpr uint32_t kNoiseOutput = 13;

// Written with the older attribute and varying keywords, so that both levels share one source; the
// GLES3 wrapper redefines them as in and out.
#define TEXTURED_VERTEX                                                                                      \
    "attribute vec4 _glesVertex;\nattribute vec4 _glesMultiTexCoord0;\nuniform mat4 glstate_matrix_mvp;\n"    \
    "varying highp vec2 xlv_TEXCOORD0;\n"                                                                    \
    "void main() { xlv_TEXCOORD0 = _glesMultiTexCoord0.xy; gl_Position = glstate_matrix_mvp * _glesVertex; }\n"
// Leaves out the declaration of xlv_TEXCOORD0, because the two levels spell it differently. Each
// wrapper declares it just before this text.
#define TEXTURED_FRAGMENT                                                                                    \
    "uniform sampler2D _MainTex;\nvoid main() { gl_FragData[0] = texture2D(_MainTex, xlv_TEXCOORD0); }\n"
// One quoted text holds both stages, and the VERTEX or FRAGMENT define selects the one to compile.
#define TEXTURED_GLES                                                                                        \
    "\"!!GLES\n#ifdef VERTEX\n" TEXTURED_VERTEX "#endif\n#ifdef FRAGMENT\nprecision mediump float;\n"         \
    "varying highp vec2 xlv_TEXCOORD0;\n" TEXTURED_FRAGMENT "#endif\n\"\n"
// GLSL ES 3.00 has neither gl_FragData nor texture2D, so macros map them to a declared output
// array and to texture: gl_FragData[0] becomes _glesFragData[0].
#define TEXTURED_GLES3                                                                                       \
    "\"!!GLES3\n#version 300 es\n#ifdef VERTEX\n#define attribute in\n#define varying out\n" TEXTURED_VERTEX  \
    "#endif\n#ifdef FRAGMENT\nprecision mediump float;\n#define texture2D texture\n"                         \
    "layout(location = 0) out mediump vec4 _glesFragData[1];\n#define gl_FragData _glesFragData\n"          \
    "in highp vec2 xlv_TEXCOORD0;\n" TEXTURED_FRAGMENT "#endif\n\"\n"
// Connects the mesh's positions and first texture coordinates to the vertex program. Only the "vp"
// subprograms include it.
#define TEXTURED_BINDS "Bind \"vertex\" Vertex\nBind \"texcoord\" TexCoord0\n"

// With Cull Off the quads show whichever way their triangles wind. Fallback Off means no other
// shader stands in when neither subprogram can be used.
const char kTexturedShader[] =
    "Shader \"Test/Procedural Unlit\" {\n"
    "Properties { _MainTex (\"Texture\", 2D) = \"white\" {} }\n"
    "SubShader {\nTags { \"RenderType\"=\"Opaque\" }\n"
    "Pass {\nCull Off\n"
    "Program \"vp\" {\n"
    "SubProgram \"gles \" {\n" TEXTURED_BINDS TEXTURED_GLES "}\n"
    "SubProgram \"gles3 \" {\n" TEXTURED_BINDS TEXTURED_GLES3 "}\n}\n"
    "Program \"fp\" {\n"
    "SubProgram \"gles \" {\n" TEXTURED_GLES "}\n"
    "SubProgram \"gles3 \" {\n" TEXTURED_GLES3 "}\n}\n"
    "}\n}\nFallback Off\n}\n";

// Handed to StartObjectModel as the registration step. It covers every class that the scene
// creates through ProduceObject or CreateGameObject.
void RegisterProceduralSceneClasses()
{
    RegisterObjectsModuleClasses();
    RegisterPlayerModuleClasses();
    RegisterPersistenceModuleClasses();
    RegisterCameraModuleClasses();
    RegisterMonoModuleClasses();
    RegisterTexturesModuleClasses();
    RegisterShadersModuleClasses();
    RegisterMeshesModuleClasses();
    // What the player leaves out.
    RegisterProceduralMaterialClass();
    RegisterProceduralTextureClass();
    RegisterSubstanceArchiveClass();
}

// The graph "tiles": a checker of "cells" squares blended half-way towards blue, and a value noise of
// 4 cells; outputs 32 x 32.
std::vector<uint8_t> MakeTilesPackage()
{
    SubstanceKitGraph graph;
    graph.name = "tiles";
    SubstanceKitInput cells;
    cells.identifier = kCellsInput;
    cells.type = kSubstanceInputInteger;
    cells.name = "cells";
    // The graph's default; MakeMaterial sets the input to 4.
    cells.value[0] = 2;
    SubstanceKitInput size;
    size.identifier = 2;
    size.type = kSubstanceInputInteger2;
    size.name = "$outputsize";
    // The size is given as a power of two: 5 means 2^5 = 32 pixels on each side.
    size.value[0] = size.value[1] = 5;
    graph.inputs = {cells, size};

    SubstanceKitOutput checker;
    checker.identifier = kCheckerOutput;
    checker.generator = kSubstanceChecker;
    // What a reference names depends on the generator: here it is an input, while the blend below
    // refers to two outputs by their identifiers.
    checker.refs[0] = kCellsInput;
    SubstanceKitOutput blue;
    blue.identifier = kBlueOutput;
    blue.generator = kSubstanceColour;
    blue.params[0] = 0.1f;
    blue.params[1] = 0.3f;
    blue.params[2] = 0.9f;
    blue.params[3] = 1;
    SubstanceKitOutput tiles;
    tiles.identifier = kTilesOutput;
    tiles.generator = kSubstanceBlend;
    tiles.refs[0] = kCheckerOutput;
    tiles.refs[1] = kBlueOutput;
    // Half-way from white to blue gives (0.55, 0.65, 0.95), about 140, 166, 242 in bytes; from
    // black it gives (0.05, 0.15, 0.45), about 13, 38, 115. The scene test counts pixels of these
    // two blues, so its ranges depend on the colour and on this weight.
    tiles.params[0] = 0.5f;
    SubstanceKitOutput noise;
    noise.identifier = kNoiseOutput;
    noise.generator = kSubstanceNoise;
    noise.params[0] = 4;
    // The checker and the blue are listed because the blend reads them; the materials draw only
    // the tiles and the noise.
    graph.outputs = {checker, blue, tiles, noise};
    return WriteSubstancePackage({graph});
}

// Returns null both when the text cannot be processed and when the device supports none of its
// subprograms, so callers need a single check.
Shader* MakeShader(const char* text)
{
    auto* shader = static_cast<Shader*>(ProduceObject(kClassShader, 0, kMemBaseObject, kCreateObjectDefault));
    if (!shader->SetTextAndProcess(EngineString(text, std::strlen(text))) || !shader->IsSupported())
        return nullptr;
    return shader;
}

// A 3 x 3 quad facing the camera (-z), texture coordinates 0..1 with v up.
Mesh* MakeQuad()
{
    // Counter-clockwise from the lower left as the camera sees it. The texture coordinates follow
    // the same order, so corner 0 gets (0, 0) and corner 2 gets (1, 1).
    const Vector3f positions[4] = {Vector3f(-1.5f, -1.5f, 0), Vector3f(1.5f, -1.5f, 0), Vector3f(1.5f, 1.5f, 0),
                                   Vector3f(-1.5f, 1.5f, 0)};
    const float uvs[8] = {0, 0, 1, 0, 1, 1, 0, 1};
    // Two triangles sharing the diagonal from corner 0 to corner 2.
    const uint32_t indices[6] = {0, 2, 1, 0, 3, 2};
    auto* mesh = static_cast<Mesh*>(ProduceObject(kClassMesh, 0, kMemBaseObject, kCreateObjectDefault));
    mesh->Reset();
    mesh->Awake(kAwakeAddedFromCode);
    // The vertices go in first, since the coordinates and indices refer to them. The first setter
    // to fail ends the chain.
    if (!mesh->SetVertices(positions, 4) || !mesh->SetUV(0, uvs, 4) ||
        !mesh->SetTrianglesChecked(indices, 6, 0, kPrimitiveTriangles))
        return nullptr;
    // Computed from the positions, so it has to follow SetVertices.
    mesh->RecalculateBounds();
    return mesh;
}

// format: 1 raw, 0 compressed (PVRTC RGBA 4-bit here).
ProceduralTexture* MakeOutputTexture(uint32_t packageIdentifier, int32_t format)
{
    auto* texture = static_cast<ProceduralTexture*>(
        ProduceObject(kClassProceduralTexture, 0, kMemBaseObject, kCreateObjectDefault));
    texture->Reset();
    ProceduralOutputDesc& output = texture->GetOutputDesc();
    // Selects which of the graph's outputs this texture shows; set before Awake, like the format.
    output.uid.package = packageIdentifier;
    output.Format = format;
    output.m_Mipmaps = 1;
    texture->Awake(kAwakeAddedFromCode);
    return texture;
}

// A material of "tiles" drawing one output, with "cells" set to 4.
ProceduralMaterial* MakeMaterial(const SubstanceArchive& archive, uint32_t output, int32_t format, Shader& shader)
{
    // Made first, because the material refers to its texture by instance ID.
    ProceduralTexture* texture = MakeOutputTexture(output, format);
    auto* material = static_cast<ProceduralMaterial*>(
        ProduceObject(kClassProceduralMaterial, 0, kMemBaseObject, kCreateObjectDefault));
    material->Reset();
    material->SetName("Tiles");
    ProceduralMaterialFields& fields = material->GetFields();
    // Also a reference by ID: the archive must exist and hold its bytes before the Awake below.
    fields.m_SubstancePackage.m_InstanceID = archive.GetInstanceID();
    fields.m_Textures = {{texture->GetInstanceID()}};
    fields.data.m_PrototypeName = "tiles";
    fields.data.m_LoadingBehavior = kProceduralLoadingGenerate;
    SubstanceInput cells;
    cells.name = "cells";
    cells.internalIdentifier = kCellsInput;
    cells.internalType = kSubstanceInputInteger;
    cells.value.scalar[0] = 4;
    // "cells" feeds the checker directly and the tiles through the blend, so both are listed. The
    // noise does not depend on it.
    cells.alteredTexturesUID = {kCheckerOutput, kTilesOutput};
    fields.data.m_Inputs.push_back(cells);
    material->Awake(kAwakeAddedFromCode);
    material->SetShader(&shader);
    FastPropertyName mainTexture;
    mainTexture.Init("_MainTex");
    // Bound before the output is computed. The result arrives in this same texture object, so
    // nothing has to be bound again later.
    material->SetTexture(mainTexture, texture);
    return material;
}

bool PlaceQuad(Mesh& quad, Material& material, float x)
{
    // The null pointer ends the variable list of component names.
    GameObject& gameObject = CreateGameObject("Quad", "Transform", "MeshFilter", "MeshRenderer", nullptr);
    // The quads are 3 units wide, so centres at x = -2 and 2 cover -3.5 to -0.5 and 0.5 to 3.5,
    // with a gap of 1 between them.
    gameObject.GetTransform().SetPosition(Vector3f(x, 0, 4));
    static_cast<MeshFilter*>(gameObject.FindComponentByClassID(kClassMeshFilter))->SetMesh(&quad);
    auto* renderer = static_cast<MeshRenderer*>(gameObject.FindComponentByClassID(kClassMeshRenderer));
    // The slot has to exist before a material can be put into it.
    renderer->SetMaterialCount(1);
    renderer->SetMaterialAt(material.GetInstanceID(), 0);
    // Awake ran before the mesh was set: the renderer enters the scene now that it has one.
    renderer->UpdateRenderer();
    return true;
}

// Needs a running substance system and a graphics device. Returns false if the shader or the quad
// cannot be made or if either material ends up broken.
bool BuildScene(SubstanceSystem& system)
{
    Shader* shader = MakeShader(kTexturedShader);
    Mesh* quad = MakeQuad();
    if (shader == nullptr || quad == nullptr)
        return false;
    auto* archive = static_cast<SubstanceArchive*>(
        ProduceObject(kClassSubstanceArchive, 0, kMemBaseObject, kCreateObjectDefault));
    archive->Reset();
    const std::vector<uint8_t> package = MakeTilesPackage();
    // The bytes go in before MakeMaterial, whose Awake starts work that needs the package.
    archive->SetPackageBytes(package.data(), package.size());

    ProceduralMaterial* tiles = MakeMaterial(*archive, kTilesOutput, 1, *shader);
    ProceduralMaterial* noise = MakeMaterial(*archive, kNoiseOutput, 0, *shader);
    archive->GetMaterials() = {PPtr<ProceduralMaterial>(tiles), PPtr<ProceduralMaterial>(noise)};
    // The worker links and computes both; waiting integrates their outputs on this thread.
    system.WaitForAll();
    // Asked only after the wait, when linking and computing are over and a failure would show.
    if (tiles->IsBroken() || noise->IsBroken())
        return false;

    GameObject& cameraObject = CreateGameObject("Main Camera", "Transform", "Camera", nullptr);
    auto* camera = static_cast<Camera*>(cameraObject.FindComponentByClassID(kClassCamera));
    camera->SetClearFlags(Camera::kClearSolidColor);
    // 0.2 is 51 in bytes (0x33), the grey that the scene test leaves out when it counts noise
    // pixels.
    camera->SetBackgroundColor(ColorRGBA(0.2f, 0.2f, 0.2f, 1));
    return PlaceQuad(*quad, *tiles, -2.0f) && PlaceQuad(*quad, *noise, 2.0f);
}

// Reads whichever framebuffer is bound, so the caller binds the display's first.
bool WriteScreenshot(const char* path)
{
    // 160 x 80 x 4 = 51200 bytes. A row is 640 bytes, a multiple of OpenGL's default pack
    // alignment of 4, so glReadPixels adds no padding between rows.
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
    // fclose comes first in the condition, so the file is closed even after a short write; its
    // result also reveals errors from flushing buffered data.
    return std::fclose(file) == 0 && written;
}

// Returns 1 so that main can report and leave in one statement.
int Fail(const char* what)
{
    std::fprintf(stderr, "zentu-procedural-scene: %s\n", what);
    return 1;
}
} // namespace

int main(int argc, char** argv)
{
    if (argc != 5 || std::strcmp(argv[1], "--gles") != 0 || std::strcmp(argv[3], "--screenshot") != 0)
        return Fail("usage: zentu-procedural-scene --gles 2|3 --screenshot FILE");
    // atoi gives 0 for text that does not start with a number, and the next check rejects that.
    const int level = std::atoi(argv[2]);
    if (level != 2 && level != 3)
        return Fail("the OpenGL ES level is 2 or 3");

    static GLDisplayFramebuffer display;
    // A level 3 context is requested for both levels; the argument only selects the rendering API
    // below. ProceduralSceneTest looks for the words "no EGL context" to skip itself, so the
    // message has to keep them.
    if (!CreateSurfacelessGLContext(3) || !AcquireMainGLContext())
        return Fail("no EGL context");
    CreateTextureIdMap();
    if (!CreateGLDisplayFramebuffer(kWidth, kHeight, display))
        return Fail("no display framebuffer");
    SetMainDisplayFramebuffer(display.framebuffer, kWidth, kHeight);
    // Chosen before the device is created, so that the device is made for the requested level.
    SetSelectedRenderingAPI(level == 3 ? kRenderingAPIOpenGLES3 : kRenderingAPIOpenGLES2);
    RegisterGfxDeviceGLES();
    GfxDevice* device = CreateGfxDeviceGLES(4);
    if (device == nullptr)
        return Fail("no OpenGL ES device");
    SetGfxDevice(device);
    SetRealGfxDevice(device);
    RunInitCallbacksInOrder();
    // Registers the classes, so it must come before anything calls ProduceObject.
    StartObjectModel({&RegisterProceduralSceneClasses});
    CreateScreenManager();
    GetScreenManager().SetResolutionImmediate(kWidth, kHeight, true, 60);
    CreateBuiltinTextures();
    // Has to exist before BuildScene, whose materials queue their computations when they awake.
    SubstanceSystem* system = CreateSubstanceSystem(nullptr);
    if (system == nullptr)
        return Fail("the substance system's worker does not start");
    if (!BuildScene(*system))
        return Fail("the shader, the quad or a procedural material cannot be made");

    device->BeginFrame();
    // BuildScene has already waited for the outputs, so the single frame does not depend on how
    // fast the worker is.
    system->Update(0);
    UpdateRenderersBeforeRendering();
    GetRenderManager().RenderCameras();
    device->FinishRendering();
    // Rendering may leave another framebuffer bound, and glReadPixels reads the bound one.
    glBindFramebuffer(GL_FRAMEBUFFER, display.framebuffer);
    if (!WriteScreenshot(argv[4]))
        return Fail("the screenshot cannot be written");
    device->EndFrame();
    std::printf("Screenshot written to %s\n", argv[4]);
    // The worker stops before the process ends; the scene, the device and the context go with it.
    DestroySubstanceSystem();
    // _Exit does not flush stdio and runs no static destructors or exit handlers, so the message
    // above would be lost without this when stdout is a pipe.
    std::fflush(stdout);
    std::_Exit(0);
}

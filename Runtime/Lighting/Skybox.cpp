/*
 * Draws the sky for cameras that clear to the skybox, either as six cube faces with one material
 * pass per face or as a finely divided sphere. The class set-up installs a render loop hook; when
 * the loop calls it, the material is looked up on the camera first and in the render settings
 * second, and drawn between two camera events. Drawing swaps the device's world and projection
 * matrices for ones without a far limit, writes the sun into the built-in shader values, submits
 * the geometry and puts the matrices back. Both vertex buffers are built on first use and shared
 * by later draws until they are released with the device still present.
 */
#include "Runtime/Lighting/Skybox.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/RenderLoop.h"
#include "Runtime/GfxDevice/GfxBufferData.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/VertexChannelLayout.h"
#include "Runtime/Lighting/Light.h"
#include "Runtime/Lighting/LightManager.h"
#include "Runtime/Lighting/RenderSettings.h"
#include "Runtime/Objects/ClassTable.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/ObjectTransfer.h"
#include "Runtime/Shaders/Fragscape/RuntimeShader.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderGlobalState.h"

namespace
{
constexpr uint32_t kSkyboxWhite = 0xFFFFFFFFu;
constexpr uint32_t kSkyboxFaceStride = 24;
// The sphere's vertices are 4 bytes larger than the faces' 24, because their texture coordinate is
// a 3-float direction instead of a 2-float u, v: 12 + 4 + 12 = 28.
constexpr uint32_t kSkyboxSphereStride = 28;
constexpr int kSkyboxFaceVertexCount = 36;
// The camera events around the sky.
constexpr int kCameraEventBeforeSkybox = 14;
constexpr int kCameraEventAfterSkybox = 15;

// Built-in vector indices the sky's lighting writes.
constexpr int kSkyboxVecLightColorFirst = 0; // zentu_LightColor0..7
constexpr int kSkyboxVecVertexLightParams = 32;
constexpr int kSkyboxVecWorldSpaceLightPos0 = 34;
constexpr int kSkyboxVecLightColor0 = 35;
constexpr int kSkyboxVecSHFirst = 63; // zentu_SHAr .. zentu_SHC
constexpr int kSkyboxVecSHLast = 69;

// A depth row of a projection without far plane (the float 0xBF7FFFEF).
constexpr float kSkyboxInfiniteDepth = -0.999999f;

VertexBuffer* s_SkyboxFaceBuffer = nullptr;
VertexBuffer* s_SkyboxSphereBuffer = nullptr;
// Kept beside the buffer because the count is known only when the sphere is built, while draws
// from the cached buffer still need it.
uint32_t s_SkyboxSphereVertexCount = 0;
// While set, SetupSkyboxLighting writes a black sun colour.
bool s_SkyboxForReflectionProbe = false;

struct SkyboxFaceVertex
{
    float x, y, z;
    uint32_t color;
    float u, v;
};
// SkyboxChannelLayout hard-codes the byte offsets and kSkyboxFaceStride the size, so padding or a
// new field here must stop the build.
static_assert(sizeof(SkyboxFaceVertex) == 24, "sky face vertices are 24 bytes");

// Per face: x, y, z, u, v of its six vertices.
const float kSkyboxFaceData[6][6][5] = {
    {{-1, 1, 1, 0, 1}, {1, 1, 1, 1, 1}, {1, -1, 1, 1, 0}, {-1, 1, 1, 0, 1}, {1, -1, 1, 1, 0}, {-1, -1, 1, 0, 0}},
    {{1, 1, -1, 0, 1}, {-1, 1, -1, 1, 1}, {-1, -1, -1, 1, 0}, {1, 1, -1, 0, 1}, {-1, -1, -1, 1, 0}, {1, -1, -1, 0, 0}},
    {{1, 1, 1, 0, 1}, {1, 1, -1, 1, 1}, {1, -1, -1, 1, 0}, {1, 1, 1, 0, 1}, {1, -1, -1, 1, 0}, {1, -1, 1, 0, 0}},
    {{-1, 1, -1, 0, 1}, {-1, 1, 1, 1, 1}, {-1, -1, 1, 1, 0}, {-1, 1, -1, 0, 1}, {-1, -1, 1, 1, 0}, {-1, -1, -1, 0, 0}},
    {{-1, 1, -1, 0, 1}, {1, 1, -1, 1, 1}, {1, 1, 1, 1, 0}, {-1, 1, -1, 0, 1}, {1, 1, 1, 1, 0}, {-1, 1, 1, 0, 0}},
    {{-1, -1, 1, 0, 1}, {1, -1, 1, 1, 1}, {1, -1, -1, 1, 0}, {-1, -1, 1, 0, 1}, {1, -1, -1, 1, 0}, {-1, -1, -1, 0, 0}},
};

// Position (3 floats), colour (4 bytes) and a first texture coordinate of uvDimension floats: mask 13.
VertexChannelLayout SkyboxChannelLayout(int uvDimension)
{
    // The offsets must match both vertex structs, and uvDimension must agree with the stride given
    // to the draw: 2 with 24 bytes, 3 with 28.
    VertexChannelLayout layout = {};
    layout.channels[kShaderChannelVertex] = {0, 0, kChannelFormatFloat, 3};
    layout.channels[kShaderChannelColor] = {0, 12, kChannelFormatColor, 4};
    layout.channels[kShaderChannelTexCoord0] = {0, 16, kChannelFormatFloat, uint8_t(uvDimension)};
    return layout;
}

// Normalizing pushes the midpoint out onto the unit sphere: (1,0,0) and (0,1,0) average to
// (0.5,0.5,0) and become about (0.707,0.707,0). Opposite points would average to zero, which has
// no direction; the octahedron's edges span only 90 degrees, so that does not arise.
Vector3f SkyboxMidpoint(const Vector3f& a, const Vector3f& b) { return Normalize((a + b) * 0.5f); }

struct SkyboxTriangle
{
    Vector3f a, b, c;
};

// Replaces each triangle with four: three corners and the middle one. All four keep the winding of
// the source triangle, which back-face culling depends on. The result is built in a second array
// since the source is being read meanwhile.
void SubdivideSkyboxTriangles(dynamic_array<SkyboxTriangle>& triangles)
{
    dynamic_array<SkyboxTriangle> out(kMemGfxDevice);
    out.Reserve(triangles.size() * 4);
    for (const SkyboxTriangle& t : triangles)
    {
        const Vector3f ab = SkyboxMidpoint(t.a, t.b), bc = SkyboxMidpoint(t.b, t.c), ac = SkyboxMidpoint(t.a, t.c);
        out.push_back({t.a, ab, ac});
        out.push_back({ab, t.b, bc});
        out.push_back({bc, ac, ab});
        out.push_back({t.c, ac, bc});
    }
    triangles = std::move(out);
}

float SkyboxSquaredDistance(const Vector3f& a, const Vector3f& b)
{
    const Vector3f d = a - b;
    return Dot(d, d);
}

// Triangles near the horizon are cut from the vertex opposite their flattest edge, so that the band
// the horizon crosses gets finer triangles.
void SplitSkyboxHorizon(dynamic_array<SkyboxTriangle>& triangles, float threshold)
{
    dynamic_array<SkyboxTriangle> out(kMemGfxDevice);
    out.Reserve(triangles.size() * 3);
    for (const SkyboxTriangle& t : triangles)
    {
        // A triangle is split only if all three corners lie within the threshold of the horizon;
        // one corner above it keeps the triangle whole.
        const float largestY = std::max({std::fabs(t.a.y), std::fabs(t.b.y), std::fabs(t.c.y)});
        if (largestY > threshold)
        {
            out.push_back(t);
            continue;
        }
        // The edge with the smallest height difference runs most nearly along the horizon. With
        // corner heights 0, 0 and 0.2 for a, b and c, edge ab has difference 0 and c becomes the
        // apex. The comparisons are strict, so ties for the smallest fall to the last case. Each
        // case rotates the corners without swapping two, which preserves the winding.
        const float dab = std::fabs(t.a.y - t.b.y), dbc = std::fabs(t.b.y - t.c.y), dca = std::fabs(t.c.y - t.a.y);
        Vector3f apex, r, p;
        if (dab < dbc && dab < dca)
            apex = t.c, r = t.a, p = t.b;
        else if (dbc < dab && dbc < dca)
            apex = t.a, r = t.b, p = t.c;
        else
            apex = t.b, r = t.c, p = t.a;
        // Only the two edges that meet at the apex are halved; the flat edge r-p stays whole. That
        // leaves a small triangle at the apex and a four-sided strip m1, r, p, m2 below it.
        const Vector3f m1 = SkyboxMidpoint(apex, r), m2 = SkyboxMidpoint(apex, p);
        out.push_back({apex, m1, m2});
        // The strip is cut along its shorter diagonal, which avoids long thin triangles. Either
        // way the split yields three triangles, hence the reserve of three times the input.
        if (SkyboxSquaredDistance(m2, r) > SkyboxSquaredDistance(m1, p))
        {
            out.push_back({m1, r, p});
            out.push_back({m2, m1, p});
        }
        else
        {
            out.push_back({m2, m1, r});
            out.push_back({m2, r, p});
        }
    }
    triangles = std::move(out);
}

// Returns null when the device gives no buffer. The getters then keep their null pointer, so the
// next request tries again.
VertexBuffer* CreateSkyboxBuffer(GfxDevice& device, const void* data, uint32_t vertexCount, uint32_t stride)
{
    VertexBuffer* buffer = device.CreateVertexBuffer();
    if (buffer == nullptr)
        return nullptr;
    const VertexBufferData upload{data, size_t(vertexCount) * stride, vertexCount, stride, kGfxBufferStatic};
    device.UpdateVertexBuffer(buffer, upload);
    return buffer;
}

// The geometry is not indexed: corners shared by triangles are stored repeatedly, and firstVertex
// and vertexCount select the part to draw.
void DrawSkyboxVertices(GfxDevice& device, VertexBuffer* buffer, uint32_t stride, int uvDimension,
                        uint32_t firstVertex, uint32_t vertexCount, const VertexChannelBindings& bindings)
{
    const VertexStreamSource stream{buffer, stride};
    DrawBuffersRange range{};
    range.topology = kPrimitiveTriangles;
    range.firstVertex = firstVertex;
    range.vertexCount = vertexCount;
    range.instanceCount = 1;
    VertexDeclaration* declaration = device.GetVertexDeclaration(SkyboxChannelLayout(uvDimension));
    device.DrawBuffers(nullptr, &stream, 1, &range, 1, declaration, bindings);
}

// Null means there is nothing to draw with: no shader, no runtime shader or no subshader. The
// count is tested before the active subshader is requested. The shader is handed back too, because
// applying a pass needs it.
Fragscape::RuntimeSubShader* ActiveSkyboxSubShader(const Material& material, Shader*& shader)
{
    shader = material.GetShader();
    if (shader == nullptr)
        return nullptr;
    Fragscape::RuntimeShader* runtime = shader->GetRuntimeShader();
    if (runtime == nullptr || runtime->SubShaderCount() == 0)
        return nullptr;
    return &runtime->GetActiveSubShader();
}

// Passes that draw geometry; use-pass placeholders and grab passes do not.
bool IsSkyboxDrawablePass(const Fragscape::RuntimePass& pass) { return pass.GetKind() == Fragscape::kRuntimePassNormal; }

// Passes with other light modes, such as shadow casters, are skipped by the sphere.
bool IsSkyboxSpherePassType(int lightMode)
{
    return lightMode == kLightModeAlways || lightMode == kLightModeVertex || lightMode == kLightModeForwardBase;
}

void InitializeSkyboxClass() { GetRenderLoopHooks().renderSkybox = &RenderSkyboxIfCleared; }

void CleanupSkyboxClass()
{
    // The hook is cleared only while it still points here, so a replacement installed by someone
    // else survives.
    if (GetRenderLoopHooks().renderSkybox == &RenderSkyboxIfCleared)
        GetRenderLoopHooks().renderSkybox = nullptr;
}
} // namespace

Skybox::Skybox(MemoryLabel label, ObjectCreationMode mode) : Behaviour(label, mode) {}

Skybox::~Skybox() = default;

template <class TransferFunction>
void Skybox::Transfer(TransferFunction& transfer)
{
    // The base class goes first, which fixes the order of the fields in the transferred data.
    Super::Transfer(transfer);
    transfer.Transfer(m_CustomSkybox, "m_CustomSkybox", 0x800);
}

ZENTU_IMPLEMENT_OBJECT_TRANSFERS(Skybox)

void Skybox::Draw(Material* material, const Camera& camera)
{
    GfxDevice* device = GetGfxDevice();
    if (material == nullptr || device == nullptr)
        return;
    // Saved before anything is changed, since whatever the camera draws after the sky relies on
    // these matrices.
    const Matrix4x4f savedWorld = device->GetWorldMatrix();
    const Matrix4x4f savedView = device->GetViewMatrix();
    const Matrix4x4f savedProjection = device->GetProjectionMatrix();

    // Near and size are stretched far past the camera's own range: near 0.3 and far 1000 give a
    // near plane of 0.003 and a sphere of radius 10000. Centring it on the camera keeps the sky
    // from shifting as the camera moves.
    const float nearPlane = camera.GetNear() * 0.01f;
    const float scale = camera.GetFar() * 10.0f;
    Matrix4x4f world;
    world.SetTranslate(camera.GetPosition());
    world.Scale(Vector3f(scale, scale, scale));
    Matrix4x4f projection;
    if (camera.GetOrthographic())
        projection.SetIdentity();
    else
        projection = camera.GetProjectionWithNear(nearPlane);
    // These entries remove the far plane. At view distance d the depth after the divide is about
    // 0.999999 - 1.999999 * near / d: -1 at the near plane, approaching 0.999999 far away. It
    // stays below 1, so the oversized geometry is not clipped. Setting w from the distance also
    // gives an orthographic camera, which starts from the identity, a perspective sky.
    projection.Get(2, 2) = kSkyboxInfiniteDepth;
    projection.Get(3, 2) = -1.0f;
    projection.Get(2, 3) = nearPlane * -1.999999f;
    device->SetWorldMatrix(world);
    device->SetProjectionMatrix(projection);

    SetupSkyboxLighting(*device);
    // Exactly six passes means one pass per cube face; any other count is drawn as the sphere.
    if (material->GetPassCount() == 6)
    {
        for (int face = 0; face < 6; ++face)
            DrawSkyboxFace(*material, face);
    }
    else
    {
        DrawSkyboxSphere(*material);
    }

    device->SetWorldMatrix(savedWorld);
    device->SetViewMatrix(savedView);
    device->SetProjectionMatrix(savedProjection);
}

// A disabled Skybox component, or one without a material, falls through to the render settings.
// The result may be null, which Skybox::Draw accepts.
Material* FindSkyboxMaterial(const Camera& camera)
{
    if (GameObject* gameObject = camera.GetGameObjectPtr())
    {
        auto* skybox = static_cast<Skybox*>(gameObject->FindComponentByClassID(kClassSkybox));
        if (skybox != nullptr && skybox->GetEnabled())
            if (Material* material = skybox->GetMaterial())
                return material;
    }
    RenderSettings* settings = GetRenderSettingsOrNull();
    return settings != nullptr ? settings->GetSkyboxMaterial() : nullptr;
}

// Both events run even if no material is found, because Draw then simply returns; with other clear
// flags neither runs.
void RenderSkyboxIfCleared(Camera& camera)
{
    if (camera.GetClearFlags() != Camera::kClearSkybox)
        return;
    RunCameraEvent(camera, kCameraEventBeforeSkybox);
    Skybox::Draw(FindSkyboxMaterial(camera), camera);
    RunCameraEvent(camera, kCameraEventAfterSkybox);
}

// The flag holds until it is set again, so the caller must turn it off after the probe's sky or
// later cameras lose their sun colour.
void SetSkyboxRendersReflectionProbe(bool rendering) { s_SkyboxForReflectionProbe = rendering; }

// Must run before a pass is applied, so that the sky's shaders see these values. Unlike the
// matrices, they are not restored after the sky.
void SetupSkyboxLighting(GfxDevice& device)
{
    // The defaults used without a sun: a fixed direction and no colour.
    Vector3f direction(0.0f, 0.0f, -1.0f);
    ColorRGBA color(0.0f, 0.0f, 0.0f, 0.0f);
    Light* sun = nullptr;
    if (RenderSettings* settings = GetRenderSettingsOrNull())
        sun = settings->GetSunOrBrightestDirectional();
    else if (GetLightManagerPtr() != nullptr)
        sun = FindBrightestDirectionalLight(false);
    if (sun != nullptr)
    {
        direction = sun->GetLocalToWorldMatrix().MultiplyVector3(Vector3f(0.0f, 0.0f, -1.0f));
        color = sun->GetColor();
    }
    // Only the colour is removed; the direction stays, so a sky that shades by sun position still
    // gets it.
    if (s_SkyboxForReflectionProbe)
        color = ColorRGBA(0.0f, 0.0f, 0.0f, 0.0f);

    BuiltinShaderValues& values = device.GetBuiltinParamValues();
    // The zero w marks a direction rather than a position.
    values.GetVector(kSkyboxVecWorldSpaceLightPos0) = Vector4f(direction.x, direction.y, direction.z, 0.0f);
    values.GetVector(kSkyboxVecLightColor0) = Vector4f(color.r, color.g, color.b, color.a);
    // Per-object lights and ambient probe terms are zeroed so that values left by earlier draws
    // cannot light the sky.
    for (int i = 0; i < 8; ++i)
        values.GetVector(kSkyboxVecLightColorFirst + i) = Vector4f(0.0f, 0.0f, 0.0f, 0.0f);
    values.GetVector(kSkyboxVecVertexLightParams) = Vector4f(0.0f, 0.0f, 0.0f, 0.0f);
    for (int i = kSkyboxVecSHFirst; i <= kSkyboxVecSHLast; ++i)
        values.GetVector(i) = Vector4f(0.0f, 0.0f, 0.0f, 0.0f);
}

// The face number serves both as pass index and as row of kSkyboxFaceData, so the material's
// passes must follow the rows' order: +z, -z, +x, -x, +y, -y.
void DrawSkyboxFace(Material& material, int face)
{
    Shader* shader = nullptr;
    Fragscape::RuntimeSubShader* subShader = ActiveSkyboxSubShader(material, shader);
    GfxDevice* device = GetGfxDevice();
    // The range is checked against the active subshader itself, as the choice of six faces was
    // made from the material's own count.
    if (subShader == nullptr || device == nullptr || face < 0 || size_t(face) >= subShader->PassCount())
        return;
    Fragscape::RuntimePass& pass = *subShader->GetPass(size_t(face));
    if (!IsSkyboxDrawablePass(pass))
        return;
    const VertexChannelBindings* bindings = material.ApplyPassOfShader(pass, GetShaderGlobalState(), *shader, face);
    VertexBuffer* buffer = GetSkyboxFaceBuffer();
    if (bindings == nullptr || buffer == nullptr)
        return;
    // Six vertices per face: face 3 draws vertices 18 to 23.
    DrawSkyboxVertices(*device, buffer, kSkyboxFaceStride, 2, uint32_t(6 * face), 6, *bindings);
}

void DrawSkyboxSphere(Material& material)
{
    Shader* shader = nullptr;
    Fragscape::RuntimeSubShader* subShader = ActiveSkyboxSubShader(material, shader);
    GfxDevice* device = GetGfxDevice();
    if (subShader == nullptr || device == nullptr)
        return;
    // Every suitable pass draws the whole sphere again, in shader order. A pass that cannot be
    // applied is skipped without stopping the rest.
    for (size_t i = 0; i < subShader->PassCount(); ++i)
    {
        Fragscape::RuntimePass& pass = *subShader->GetPass(i);
        if (!IsSkyboxSpherePassType(pass.GetLightMode()) || !IsSkyboxDrawablePass(pass))
            continue;
        const VertexChannelBindings* bindings =
            material.ApplyPassOfShader(pass, GetShaderGlobalState(), *shader, int(i));
        uint32_t vertexCount = 0;
        VertexBuffer* buffer = GetSkyboxSphereBuffer(vertexCount);
        if (bindings == nullptr || buffer == nullptr)
            continue;
        DrawSkyboxVertices(*device, buffer, kSkyboxSphereStride, 3, 0, vertexCount, *bindings);
    }
}

// Starts from an octahedron and divides it three times, giving 8 * 4 * 4 * 4 = 512 triangles
// before the horizon is refined.
void BuildSkyboxSphereVertices(dynamic_array<SkyboxSphereVertex>& out, int horizonPasses)
{
    const Vector3f up(0, 1, 0), down(0, -1, 0), px(1, 0, 0), nx(-1, 0, 0), pz(0, 0, 1), nz(0, 0, -1);
    dynamic_array<SkyboxTriangle> triangles(kMemGfxDevice);
    const SkyboxTriangle octahedron[8] = {{up, nz, px},   {up, px, pz},   {up, pz, nx},   {up, nx, nz},
                                          {down, px, nz}, {down, pz, px}, {down, nx, pz}, {down, nz, nx}};
    triangles.AssignRange(octahedron, octahedron + 8);
    for (int pass = 0; pass < 3; ++pass)
        SubdivideSkyboxTriangles(triangles);
    // The second pass works on a narrower band inside the first, so triangles get finer towards
    // the horizon: heights up to 0.5 are about 30 degrees of elevation, 0.25 about 14.5. More than
    // two passes are cut to two, and zero or less adds none.
    const float thresholds[2] = {0.5f, 0.25f};
    for (int pass = 0; pass < std::min(horizonPasses, 2); ++pass)
        SplitSkyboxHorizon(triangles, thresholds[pass]);

    out.clear();
    out.Reserve(triangles.size() * 3);
    // On a unit sphere the position is also the view direction, so the same vector serves as
    // texture coordinate.
    for (const SkyboxTriangle& t : triangles)
        for (const Vector3f& p : {t.a, t.b, t.c})
            out.push_back(SkyboxSphereVertex{p, kSkyboxWhite, p});
}

void BuildSkyboxFaceVertices(uint8_t out[36 * 24])
{
    for (int face = 0; face < 6; ++face)
        for (int i = 0; i < 6; ++i)
        {
            const float* d = kSkyboxFaceData[face][i];
            const SkyboxFaceVertex vertex{d[0], d[1], d[2], kSkyboxWhite, d[3], d[4]};
            // Copied as bytes because the output array promises no alignment for floats. Face 2,
            // vertex 1 is vertex 13 and lands at byte 312.
            std::memcpy(out + (face * 6 + i) * sizeof(SkyboxFaceVertex), &vertex, sizeof(vertex));
        }
}

VertexBuffer* GetSkyboxFaceBuffer()
{
    GfxDevice* device = GetGfxDevice();
    if (s_SkyboxFaceBuffer == nullptr && device != nullptr)
    {
        uint8_t vertices[kSkyboxFaceVertexCount * kSkyboxFaceStride];
        BuildSkyboxFaceVertices(vertices);
        s_SkyboxFaceBuffer = CreateSkyboxBuffer(*device, vertices, kSkyboxFaceVertexCount, kSkyboxFaceStride);
    }
    return s_SkyboxFaceBuffer;
}

// The count is written on every call, also when the buffer already exists; it is usable only if
// the returned buffer is not null.
VertexBuffer* GetSkyboxSphereBuffer(uint32_t& vertexCount)
{
    GfxDevice* device = GetGfxDevice();
    if (s_SkyboxSphereBuffer == nullptr && device != nullptr)
    {
        dynamic_array<SkyboxSphereVertex> vertices(kMemGfxDevice);
        BuildSkyboxSphereVertices(vertices);
        s_SkyboxSphereVertexCount = uint32_t(vertices.size());
        s_SkyboxSphereBuffer = CreateSkyboxBuffer(*device, vertices.data(), s_SkyboxSphereVertexCount, kSkyboxSphereStride);
    }
    vertexCount = s_SkyboxSphereVertexCount;
    return s_SkyboxSphereBuffer;
}

// Call it while the device still exists, since the device deletes the buffers. Clearing the
// pointers lets the next draw build them anew.
void ReleaseSkyboxBuffers()
{
    GfxDevice* device = GetGfxDevice();
    if (device == nullptr)
        return;
    if (s_SkyboxFaceBuffer != nullptr)
        device->DeleteVertexBuffer(s_SkyboxFaceBuffer);
    if (s_SkyboxSphereBuffer != nullptr)
        device->DeleteVertexBuffer(s_SkyboxSphereBuffer);
    s_SkyboxFaceBuffer = s_SkyboxSphereBuffer = nullptr;
    s_SkyboxSphereVertexCount = 0;
}

// The sky reaches the render loop through this registration: the class's initialize function sets
// the hook and its cleanup removes it.
void AttachSkyboxClass()
{
    AttachClassImplementation(kClassSkybox, {&ProduceClassInstance<Skybox>, int(sizeof(Skybox)), &InitializeSkyboxClass,
                                             nullptr, &CleanupSkyboxClass});
}

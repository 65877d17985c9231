/*
 * Holds the list of halos and turns it into one triangle strip per camera. RenderRenderable
 * reserves a vertex chunk for the largest possible result, WriteVertices moves the halos into
 * camera space, drops those too near or on a masked layer and fades the rest, and the chunk is
 * drawn with the shared halo material. The manager, the material and the vertex declaration are
 * file-wide state, made by their accessors or CreateHaloManager and forgotten together in
 * DestroyHaloManager.
 */
#include "Runtime/Camera/HaloManager.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraUtility.h"
#include "Runtime/Camera/SceneCulling.h"
#include "Runtime/Core/Math/Color.h"
#include "Runtime/Core/Math/ColorSpace.h"
#include "Runtime/Core/Memory/Memory.h"
#include "Runtime/GfxDevice/DynamicVBO.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/VertexChannelBindings.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderColorSpace.h"
#include "Runtime/Shaders/ShaderGlobalState.h"

namespace
{
HaloManager* s_HaloManager = nullptr;
PPtr<Material> s_HaloMaterial;
// A declaration belongs to the device that made it, so the pair is set and cleared together.
VertexDeclaration* s_SpriteDeclaration = nullptr;
GfxDevice* s_SpriteDeclarationDevice = nullptr;

// The rim of a halo: eight points around the centre, the first repeated to close the fan.
struct HaloRimPoint
{
    float dx, dy, u, v;
};
// Texture coordinates follow from the offsets as u = (dx + 1) / 2 and v = (dy + 1) / 2: the corner
// (1, -1) gets (1, 0).
constexpr HaloRimPoint kHaloRim[9] = {{-1, 0, 0, 0.5f}, {-1, -1, 0, 0},   {0, -1, 0.5f, 0}, {1, -1, 1, 0},
                                      {1, 0, 1, 0.5f},  {1, 1, 1, 1},     {0, 1, 0.5f, 1},  {-1, 1, 0, 1},
                                      {-1, 0, 0, 0.5f}};

uint8_t LinearChannel(uint8_t c)
{
    // Adding 0.5 before the truncating cast rounds to the nearest step; 255 gives 255.5 and so
    // stays 255.
    return uint8_t(GammaToLinearValue(float(c) / 255.0f) * 255.0f + 0.5f);
}

// Alpha is not a colour intensity and passes through unconverted.
uint32_t ToLinear(uint32_t color)
{
    PackedColorRGBA c = PackedColorRGBA::FromUInt32(color);
    c.r = LinearChannel(c.r);
    c.g = LinearChannel(c.g);
    c.b = LinearChannel(c.b);
    return c.GetUInt32();
}

void WriteHalo(const Vector3f& p, float size, uint32_t color, HaloVertex* out)
{
    // The camera looks along negative z, so the centre sits a third of the size nearer to it than
    // the rim. The strip takes 2 centres, 9 pairs of rim point and centre and 1 last centre, 21
    // vertices in all. Each rim point, centre and next rim point form a visible triangle; the
    // triangles between them use the centre twice and have no area, as do those that link one halo
    // to the next.
    const HaloVertex centre = {Vector3f(p.x, p.y, p.z + size * 0.333f), color, 0.5f, 0.5f};
    *out++ = centre;
    *out++ = centre;
    for (const HaloRimPoint& rim : kHaloRim)
    {
        *out++ = HaloVertex{Vector3f(p.x + rim.dx * size, p.y + rim.dy * size, p.z), color, rim.u, rim.v};
        *out++ = centre;
    }
    *out = centre;
}
} // namespace

uint32_t FadeHaloColor(uint32_t color, float z, float size)
{
    // Returning here also keeps a size of 0 from reaching the division below for any depth at or
    // in front of the camera plane.
    if (z <= -2.0f * size)
        return color;
    // Maps the distance from one to two sizes onto 0 to 255. For size 2 and z = -3 the value is
    // 255 * 0.5 + 0.5 = 128, k is 129, and a channel of 200 becomes (129 * 200) >> 8 = 100. At
    // exactly one size k is 1, which shifts each channel, alpha included, down to 0.
    float value = 255.0f * (-z / size - 1.0f) + 0.5f;
    // The cast truncates towards zero; taking off almost 1 first makes it round down for negative
    // values. -0.3 becomes -1, so k is 0.
    if (value < 0.0f)
        value -= 0.99999994f;
    const uint32_t k = uint32_t(int32_t(value)) + 1u;
    PackedColorRGBA c = PackedColorRGBA::FromUInt32(color);
    c.r = uint8_t((k * c.r) >> 8);
    c.g = uint8_t((k * c.g) >> 8);
    c.b = uint8_t((k * c.b) >> 8);
    c.a = uint8_t((k * c.a) >> 8);
    return c.GetUInt32();
}

size_t WriteHaloVertices(const HaloEntry* entries, size_t count, const Matrix4x4f& worldToCamera,
                         uint32_t cullingMask, bool linear, HaloVertex* out)
{
    size_t written = 0;
    for (size_t i = 0; i < count; ++i)
    {
        const HaloEntry& halo = entries[i];
        const Vector3f p = worldToCamera.MultiplyPoint3(halo.position);
        // Written as a negated comparison so that a depth that is not a number is rejected too.
        if (!(p.z <= -halo.size) || (cullingMask & halo.layerMask) == 0)
            continue;
        uint32_t color = FadeHaloColor(halo.color, p.z, halo.size);
        // Fading comes first and works on the stored values; the conversion is not linear, so
        // swapping the two would change the brightness.
        if (linear)
            color = ToLinear(color);
        // Indexed by the halos written and not by i, so skipped halos leave no gap in the strip.
        WriteHalo(p, halo.size, color, out + written * kHaloVertexCount);
        ++written;
    }
    return written;
}

int32_t HaloManager::AddHalo()
{
    const int32_t handle = m_Halos.empty() ? 1 : m_Halos.back().handle + 1;
    // A placeholder at the origin with size 1 on layer 0, until the owner calls UpdateHalo with
    // the handle.
    m_Halos.push_back(HaloEntry{Vector3f(0, 0, 0), PackedColorRGBA(0, 0, 0, 1).GetUInt32(), 1.0f, handle, 1u});
    return handle;
}

void HaloManager::UpdateHalo(int32_t handle, const Vector3f& position, uint32_t color, float size, uint32_t layerMask)
{
    for (HaloEntry& halo : m_Halos)
    {
        if (halo.handle != handle)
            continue;
        halo.position = position;
        halo.color = color;
        halo.size = size;
        halo.layerMask = layerMask;
        return;
    }
}

void HaloManager::RemoveHalo(int32_t handle)
{
    auto found = std::find_if(m_Halos.begin(), m_Halos.end(), [handle](const HaloEntry& h) { return h.handle == handle; });
    if (found != m_Halos.end())
        m_Halos.erase(found);
}

size_t HaloManager::WriteVertices(const Camera& camera, HaloVertex* out) const
{
    // The limit applies before culling: of 3200 halos the last 80 are not looked at, even if many
    // of the first ones are out of view.
    const size_t count = std::min(m_Halos.size(), kMaxDrawnHalos);
    const bool linear = GetActiveColorSpace() == kLinearColorSpace;
    return kHaloVertexCount *
           WriteHaloVertices(m_Halos.data(), count, camera.GetWorldToCameraMatrix(), camera.GetCullingMask(), linear, out);
}

void HaloManager::RenderRenderable(const CullResults& results)
{
    RenderManager* renderManager = GetRenderManagerPtr();
    Camera* camera = renderManager != nullptr ? renderManager->GetCurrentCamera() : nullptr;
    GfxDevice* device = GetGfxDevice();
    if (m_Halos.empty() || results.replacementShader != nullptr || camera == nullptr || device == nullptr)
        return;
    Material* material = GetHaloMaterial();
    DynamicVBO* vbo = device->GetDynamicVBO();
    if (material == nullptr || vbo == nullptr)
        return;
    const uint32_t capacity = uint32_t(std::min(m_Halos.size(), kMaxDrawnHalos) * kHaloVertexCount);
    DynamicVBOChunkHandle chunk;
    if (!vbo->GetChunk(sizeof(HaloVertex), capacity, 0, kPrimitiveTriangleStrip, chunk))
        return;
    const uint32_t written = uint32_t(WriteVertices(*camera, static_cast<HaloVertex*>(chunk.vertices)));
    // The chunk goes back with the count really written, before the early return, so that it is
    // released when all halos were culled as well.
    vbo->ReleaseChunk(chunk, written, 0);
    if (written == 0)
        return;

    // The vertices are in camera space: whatever object the loop drew last must not move them.
    SavedDeviceMatrices saved(*device);
    // Only world and view are replaced; the projection set for the camera still applies.
    device->SetWorldMatrix(Matrix4x4f::identity);
    device->SetViewMatrix(Matrix4x4f::identity);
    Shader* shader = material->GetShader();
    const int subShader = shader != nullptr ? shader->GetActiveSubShaderIndex() : 0;
    device->CountSetPassCall();
    if (const VertexChannelBindings* bindings = material->ApplyPass(0, GetShaderGlobalState(), subShader))
        vbo->DrawChunk(chunk, *bindings, GetSpriteVertexDeclaration(*device));
}

void CreateHaloManager()
{
    if (s_HaloManager != nullptr)
        return;
    s_HaloManager = ZentuNew<HaloManager>(kMemRenderer);
    GetRenderManager().AddCameraRenderable(s_HaloManager, kHaloRenderQueue);
}

void DestroyHaloManager()
{
    if (s_HaloManager == nullptr)
        return;
    // Unregistering has to precede the delete, or the render manager would keep a dangling
    // pointer.
    if (RenderManager* manager = GetRenderManagerPtr())
        manager->RemoveCameraRenderable(s_HaloManager);
    ZentuDelete(s_HaloManager, kMemRenderer);
    s_HaloManager = nullptr;
    s_HaloMaterial = PPtr<Material>();
    s_SpriteDeclaration = nullptr;
    s_SpriteDeclarationDevice = nullptr;
}

HaloManager* GetHaloManagerPtr()
{
    return s_HaloManager;
}

Material* GetHaloMaterial()
{
    // The material is held by reference and not by pointer, so one that no longer resolves is made
    // anew. A missing shader is not remembered either: the next call looks it up again.
    if (Material* material = s_HaloMaterial.Dereference())
        return material;
    ScriptMapper* mapper = GetScriptMapperOrNull();
    Shader* shader = mapper != nullptr ? mapper->FindShader("Hidden/Internal-Halo") : nullptr;
    if (shader == nullptr)
        return nullptr;
    // Hidden, never saved and never unloaded as unused: kept for the run.
    Material* material = Material::CreateWithShader(shader, 61);
    s_HaloMaterial = PPtr<Material>(material != nullptr ? material->GetInstanceID() : 0);
    return material;
}

VertexDeclaration* GetSpriteVertexDeclaration(GfxDevice& device)
{
    // One device is remembered; a call with another replaces the cached declaration.
    if (s_SpriteDeclarationDevice != &device)
    {
        VertexChannelLayout layout;
        std::memset(&layout, 0, sizeof(layout));
        // The second value is the byte offset in HaloVertex: 12 bytes of position, 4 of colour at
        // 12, 8 of texture coordinate at 16, 24 in total. The layout must change along with that
        // struct.
        layout.channels[kShaderChannelVertex] = ChannelInfo{0, 0, kChannelFormatFloat, 3};
        layout.channels[kShaderChannelColor] = ChannelInfo{0, 12, kChannelFormatColor, 4};
        layout.channels[kShaderChannelTexCoord0] = ChannelInfo{0, 16, kChannelFormatFloat, 2};
        s_SpriteDeclaration = device.GetVertexDeclaration(layout);
        s_SpriteDeclarationDevice = &device;
    }
    return s_SpriteDeclaration;
}

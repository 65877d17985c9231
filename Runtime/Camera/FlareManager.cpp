/*
 * Fades lens flares in and out per camera and draws them as textured quads in camera space. Lights
 * write entries by index, and each registered camera keeps a brightness array parallel to those
 * entries, so a new or reused entry has to be matched in every array. RenderFlares first moves the
 * current camera's brightnesses by a viewport and raycast test, then resolves the asset and
 * texture of the entries still lit and hands a camera-space position to DrawFlare. DrawFlare fills
 * a vertex chunk through WriteFlareVertices and relies on the material that RenderFlares loaded
 * just before.
 */
#include "Runtime/Camera/FlareManager.h"

#include <algorithm>
#include <cmath>

#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraUtility.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Core/Math/ColorSpace.h"
#include "Runtime/Core/Memory/Memory.h"
#include "Runtime/GfxDevice/DynamicVBO.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Objects/ManagerSlots.h"
#include "Runtime/Player/IRaycast.h"
#include "Runtime/Player/ModuleInterfaces.h"
#include "Runtime/Player/TimeManager.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderColorSpace.h"
#include "Runtime/Shaders/ShaderGlobalState.h"
#include "Runtime/Textures/Texture.h"

namespace
{
FlareManager* s_FlareManager = nullptr;
// Null until set; ResolveFlareAsset then answers null and nothing is drawn.
FlareAssetResolver s_FlareAssetResolver = nullptr;
FlareFogAmountQuery s_FlareFogAmountQuery = nullptr;

// How far a directional flare's occlusion ray reaches.
constexpr float kDirectionalFlareRayLength = 10000.0f;

// A camera-space corner of an element quad and the corner of the texture rectangle it takes.
struct FlareCorner
{
    float x, y;
    bool right, top;
};
// The corners run round the edge of the quad, which a quad primitive needs: a row-by-row order
// would give a crossed shape.
constexpr FlareCorner kFlareCorners[4] = {{-1, -1, false, false}, {-1, 1, false, true}, {1, 1, true, true},
                                          {1, -1, true, false}};

// Clamping comes first because a flare strength above 1 would overflow the byte. Adding 0.5 rounds
// to nearest: 0.5 gives 127.5 + 0.5 = 128.
uint8_t PackChannel(float c)
{
    return uint8_t(std::clamp(c, 0.0f, 1.0f) * 255.0f + 0.5f);
}

// Only the colour channels are converted for linear rendering; alpha is not gamma encoded and
// passes through.
uint32_t PackFlareColor(ColorRGBA c, bool linear)
{
    if (linear)
        c = ColorRGBA(GammaToLinearValue(c.r), GammaToLinearValue(c.g), GammaToLinearValue(c.b), c.a);
    return PackedColorRGBA(PackChannel(c.r), PackChannel(c.g), PackChannel(c.b), PackChannel(c.a)).GetUInt32();
}

ColorRGBA Scaled(const ColorRGBA& c, float k)
{
    return ColorRGBA(c.r * k, c.g * k, c.b * k, c.a * k);
}

ColorRGBA Times(const ColorRGBA& a, const ColorRGBA& b)
{
    return ColorRGBA(a.r * b.r, a.g * b.g, a.b * b.b, a.a * b.a);
}

// The fade flag counts only together with useLightColor: an element with its own colour is scaled
// by g whatever the flag says, while a light-coloured one without fade keeps full strength.
ColorRGBA ElementColor(const FlareElement& element, const ColorRGBA& lightColor, float g)
{
    if (!element.useLightColor)
        return Scaled(element.color, g);
    const ColorRGBA lit = Times(element.color, lightColor);
    return element.fade ? Scaled(lit, g) : lit;
}

// Layout 1's first three images sit on the edge of the texture: they are inset on their far edges only.
FlareImageRect InsetImageRect(FlareImageRect r, int layout, int image, float hu, float hv)
{
    const bool farEdgesOnly = layout == 1 && image >= 0 && image <= 2;
    if (!farEdgesOnly)
    {
        // Half a texel in from an edge shared with another image keeps bilinear filtering from
        // blending in that neighbour.
        r.u0 += hu;
        r.v0 += hv;
    }
    r.u1 -= hu;
    r.v1 -= hv;
    return r;
}

// The on-screen test of a flare for the camera: target 1 inside the viewport unless a collider outside
// the ignored layers lies between the camera and the flare.
float FlareTarget(const Camera& camera, const FlareEntry& entry)
{
    const Vector3f eye = camera.GetPosition();
    // A directional entry holds the light's forward direction: its source lies the other way.
    const Vector3f point = entry.directional ? eye - entry.position : entry.position;
    const Vector3f viewport = camera.WorldToViewportPoint(point);
    // The point of a directional entry only marks a direction, so the far plane does not limit it.
    const bool inFront = viewport.z > 0.0f && (entry.directional || viewport.z < camera.GetFar());
    // The bounds are written as a negated "inside" test, so a NaN coordinate also counts as off
    // screen.
    if (!inFront || !(viewport.x > 0.0f && viewport.x < 1.0f && viewport.y > 0.0f && viewport.y < 1.0f))
        return 0.0f;
    // Without a raycast module nothing can hide the flare, so being on screen is enough.
    IRaycast* raycast = GetRaycastInterface();
    if (raycast == nullptr)
        return 1.0f;
    Ray ray;
    ray.origin = eye;
    float distance = kDirectionalFlareRayLength;
    if (entry.directional)
    {
        ray.direction = -entry.position;
    }
    else
    {
        const Vector3f toFlare = entry.position - eye;
        distance = Magnitude(toFlare);
        // Keeps the division below from dividing by zero.
        if (distance <= 0.0f)
            return 1.0f;
        ray.direction = toFlare / distance;
    }
    RaycastHit hit;
    // The mask holds the layers that do block. An entry left at the default ignoreLayers of -1
    // gives a mask of 0, so no layer blocks it.
    return raycast->Raycast(ray, ~entry.ignoreLayers, 0, hit, distance) ? 0.0f : 1.0f;
}

// The instance ID is the cache: when the material was destroyed elsewhere, the reference reads
// null and a new one is made. A missing shader leaves the ID alone, so the next call tries again.
Material* LoadFlareMaterial(int32_t& instanceID)
{
    if (Material* material = PPtr<Material>(instanceID).Dereference())
        return material;
    ScriptMapper* mapper = GetScriptMapperOrNull();
    Shader* shader = mapper != nullptr ? mapper->FindShader("Hidden/Internal-Flare") : nullptr;
    if (shader == nullptr)
        return nullptr;
    // Hidden, never saved and never unloaded as unused: kept until the manager goes.
    Material* material = Material::CreateWithShader(shader, 61);
    instanceID = material != nullptr ? material->GetInstanceID() : 0;
    return material;
}

FastPropertyName FlareTextureName()
{
    static const FastPropertyName s_Name = []
    {
        FastPropertyName name;
        name.Init("_FlareTexture");
        return name;
    }();
    return s_Name;
}
} // namespace

void SetFlareAssetResolver(FlareAssetResolver resolver)
{
    s_FlareAssetResolver = resolver;
}

FlareAsset* ResolveFlareAsset(int32_t instanceID)
{
    return instanceID != 0 && s_FlareAssetResolver != nullptr ? s_FlareAssetResolver(instanceID) : nullptr;
}

void SetFlareFogAmountQuery(FlareFogAmountQuery query)
{
    s_FlareFogAmountQuery = query;
}

// Layouts from 2 up are a square grid of layout - 1 cells a side: layout 5, image 6 is column 2,
// row 1, so u 0.5 to 0.75 and v 0.25 to 0.5. Layouts 0 and 1 give image 0 the whole top half and
// pack smaller images below it.
FlareImageRect GetFlareImageRect(int layout, int image)
{
    if (layout >= 2)
    {
        const int cells = layout - 1;
        const float cell = 1.0f / float(cells);
        // Column and row use floored division, so negative images stay consistent: with 4 cells,
        // image -5 gives column 3 and row -2.
        const int column = ((image % cells) + cells) % cells;
        const int row = image >= 0 ? image / cells : -((-image + cells - 1) / cells);
        return {float(column) * cell, float(column + 1) * cell, float(row) * cell, float(row + 1) * cell};
    }
    if (image <= 0)
        return {0.0f, 1.0f, 0.0f, 0.5f};
    const bool odd = (image & 1) != 0;
    if (layout == 1)
    {
        // Images 1 and 2 are stacked in the lower left quarter. From 3 on, pairs fill the lower
        // right quarter in rows of 0.125: image 6 has k = 1, so u 0.75 to 1 and v 0.625 to 0.75.
        if (image <= 2)
            return {0.0f, 0.5f, image == 1 ? 0.5f : 0.75f, image == 1 ? 0.75f : 1.0f};
        const float k = float((image - 3) / 2);
        return {odd ? 0.5f : 0.75f, odd ? 0.75f : 1.0f, 0.5f + 0.125f * k, 0.625f + 0.125f * k};
    }
    // Two columns below the large image: image 4 has k = 1 and is even, so u 0.5 to 1 and v 0.75
    // to 1.
    const float k = float((image - 1) / 2);
    return {odd ? 0.0f : 0.5f, odd ? 0.5f : 1.0f, 0.5f + 0.25f * k, 0.75f + 0.25f * k};
}

// Follows the sRGB encoding curve below 1, so 0.5 becomes about 0.735.
float FlareGammaStrength(float s)
{
    if (s <= 0.0f)
        return 0.0f;
    if (s <= 0.0031308f)
        return 12.92f * s;
    if (s < 1.0f)
        return 1.055f * std::pow(s, 0.41666f) - 0.055f;
    // Strengths of 1 and more take a plain power curve. It meets the branch above at exactly 1 and
    // keeps growing, so 2 gives about 1.37.
    return std::pow(s, 0.45454547f);
}

// The caller provides room for four vertices per element; the size of out is not checked here.
size_t WriteFlareVertices(const FlareAsset& flare, const Vector3f& p, float s, const ColorRGBA& lightColor,
                          bool linear, HaloVertex* out)
{
    const float lengthSquared = p.x * p.x + p.y * p.y;
    // The unit direction from the screen centre to the flare, used by rotating elements. A flare
    // almost at the centre has no usable direction and keeps the x axis, which also avoids
    // dividing by nearly zero.
    float dx = 1.0f, dy = 0.0f;
    if (lengthSquared > 0.00001f)
    {
        const float length = std::sqrt(lengthSquared);
        dx = p.x / length;
        dy = p.y / length;
    }
    const float g = FlareGammaStrength(s);
    // A negative half texel means it is not cached yet; it counts as no inset.
    const float hu = std::max(flare.halfTexelU, 0.0f), hv = std::max(flare.halfTexelV, 0.0f);
    size_t written = 0;
    for (const FlareElement& element : flare.elements)
    {
        // Position 0 stays on the flare, 1 lands on the centre and larger values cross to the
        // other side: p.x = 4 with position 1.5 gives -2.
        const Vector3f centre(p.x * (1.0f - element.position), p.y * (1.0f - element.position), p.z);
        // Scaling by depth cancels the perspective division, so an element keeps its size on
        // screen at any distance.
        float h = element.size * p.z * 0.01f;
        // Zoom follows the raw strength, while the colour uses the gamma-encoded g.
        if (element.zoom)
            h *= s;
        const uint32_t color = PackFlareColor(ElementColor(element, lightColor, g), linear);
        const FlareImageRect r = InsetImageRect(GetFlareImageRect(flare.textureLayout, element.imageIndex),
                                                flare.textureLayout, element.imageIndex, hu, hv);
        for (const FlareCorner& corner : kFlareCorners)
        {
            float ox = corner.x * h, oy = corner.y * h;
            if (element.rotate)
            {
                // A 2D rotation that turns the quad's x axis onto the flare axis.
                const float rx = ox * dx - oy * dy, ry = ox * dy + oy * dx;
                ox = rx * 1.4f;
                oy = ry * 1.4f;
            }
            // The rectangle measures v from the top of the texture, hence the 1 - v.
            out[written++] = HaloVertex{Vector3f(centre.x + ox, centre.y + oy, centre.z), color,
                                        corner.right ? r.u1 : r.u0, 1.0f - (corner.top ? r.v0 : r.v1)};
        }
    }
    return written;
}

FlareManager::FlareManager() : m_Entries(kMemRenderer), m_Material(0) {}

FlareManager::~FlareManager()
{
    // At shutdown the object clean-up may have destroyed it already; the reference then reads null.
    if (Material* material = PPtr<Material>(m_Material).Dereference())
        DeleteObject(material);
}

// Takes the first inactive slot before growing the array. A reused slot keeps its former values
// until UpdateFlare writes new ones.
int FlareManager::AddFlare()
{
    for (size_t i = 0; i < m_Entries.size(); ++i)
    {
        if (m_Entries[i].active)
            continue;
        m_Entries[i].active = true;
        // Clears what the former owner of the slot left, so the new flare fades in from 0 for each
        // camera.
        for (auto& [camera, brightness] : m_CameraStates)
            brightness[i] = 0.0f;
        return int(i);
    }
    m_Entries.push_back(FlareEntry());
    // The arrays must grow with the entries, because UpdateVisibility and RenderFlares index them
    // without a bounds check.
    for (auto& [camera, brightness] : m_CameraStates)
        brightness.push_back(0.0f);
    return int(m_Entries.size() - 1);
}

// An index out of range is ignored. The active flag is not touched, so updating a deactivated
// entry does not bring it back.
void FlareManager::UpdateFlare(int index, int32_t flare, const Vector3f& position, bool directional,
                               const ColorRGBA& color, int32_t layers, int32_t ignoreLayers, float brightness,
                               float fadeSpeed)
{
    if (index < 0 || size_t(index) >= m_Entries.size())
        return;
    FlareEntry& entry = m_Entries[size_t(index)];
    entry.flare = flare;
    entry.position = position;
    entry.directional = directional;
    entry.color = color;
    entry.layers = layers;
    entry.ignoreLayers = ignoreLayers;
    entry.brightness = brightness;
    entry.fadeSpeed = fadeSpeed;
}

// The entry stays in place, so the indices held by other lights remain valid.
void FlareManager::DeactivateFlare(int index)
{
    if (index >= 0 && size_t(index) < m_Entries.size())
        m_Entries[size_t(index)].active = false;
}

// Adding a camera again replaces its array, so its flares start fading from 0 once more.
void FlareManager::AddCamera(Camera& camera)
{
    dynamic_array<float> brightness(kMemRenderer);
    brightness.ResizeWithValue(m_Entries.size(), 0.0f);
    m_CameraStates.insert_or_assign(camera.GetInstanceID(), std::move(brightness));
}

void FlareManager::RemoveCamera(Camera& camera)
{
    m_CameraStates.erase(camera.GetInstanceID());
}

float FlareManager::GetBrightness(const Camera& camera, int index) const
{
    auto state = m_CameraStates.find(camera.GetInstanceID());
    if (state == m_CameraStates.end() || index < 0 || size_t(index) >= state->second.size())
        return 0.0f;
    return state->second[size_t(index)];
}

// With fade speed 3 and t = 0.1 the step is 0.3: a visible flare goes from 0 to 0.3, a hidden one
// from 0.3 to 0.15. The clamps stop at the target, and a brightness already there is left alone. A
// camera without state is skipped.
void FlareManager::UpdateVisibility(Camera& camera, float t)
{
    auto state = m_CameraStates.find(camera.GetInstanceID());
    if (state == m_CameraStates.end())
        return;
    dynamic_array<float>& brightness = state->second;
    for (size_t i = 0; i < m_Entries.size(); ++i)
    {
        const FlareEntry& entry = m_Entries[i];
        if (!entry.active)
            continue;
        const float target = FlareTarget(camera, entry);
        const float step = entry.fadeSpeed * t;
        float& b = brightness[i];
        if (target > b)
            b = std::min(b + step, 1.0f);
        else if (target < b)
            b = std::max(b - step * 0.5f, 0.0f);
    }
}

void FlareManager::RenderFlares()
{
    RenderManager* renderManager = GetRenderManagerPtr();
    Camera* camera = renderManager != nullptr ? renderManager->GetCurrentCamera() : nullptr;
    GfxDevice* device = GetGfxDevice();
    Material* material = LoadFlareMaterial(m_Material);
    if (camera == nullptr || device == nullptr || material == nullptr || material->GetShader() == nullptr)
        return;
    const bool playing = ApplicationIsPlaying() && HasManagerInSlot(kTimeManagerSlot);
    // Outside play mode a full second passes per call, so at fade speed 3 a flare reaches its
    // target at once.
    UpdateVisibility(*camera, playing ? GetTimeManager().GetDeltaTime() : 1.0f);
    auto state = m_CameraStates.find(camera->GetInstanceID());
    if (state == m_CameraStates.end())
        return;

    // The vertices are in camera space: whatever object the loop drew last must not move them.
    SavedDeviceMatrices saved(*device);
    device->SetWorldMatrix(Matrix4x4f::identity);
    device->SetViewMatrix(Matrix4x4f::identity);
    const Matrix4x4f& worldToCamera = camera->GetWorldToCameraMatrix();
    int32_t lastTexture = 0;
    for (size_t i = 0; i < m_Entries.size(); ++i)
    {
        const FlareEntry& entry = m_Entries[i];
        const float brightness = state->second[i];
        // Dark or inactive entries skip the asset and texture lookups.
        FlareAsset* flare = entry.active && brightness > 0.0f ? ResolveFlareAsset(entry.flare) : nullptr;
        Texture* texture = flare != nullptr ? PPtr<Texture>(flare->textureInstanceID).Dereference() : nullptr;
        if (texture == nullptr)
            continue;
        // Both halves are written together, so testing U is enough.
        if (flare->halfTexelU < 0.0f)
        {
            flare->halfTexelU = texture->GetTexelSizeX() * 0.5f;
            flare->halfTexelV = texture->GetTexelSizeY() * 0.5f;
        }
        // A directional entry has no place, only a direction, so it is rotated without translation
        // and negated to point at the source. For a unit direction the flare then sits at twice
        // the near distance: near 0.3 puts it 0.6 from the eye.
        const Vector3f position = entry.directional
                                      ? worldToCamera.MultiplyVector3(entry.position) * -(2.0f * camera->GetNear())
                                      : worldToCamera.MultiplyPoint3(entry.position);
        // Consecutive entries with the same texture share one material update.
        if (texture->GetInstanceID() != lastTexture)
        {
            material->SetTexture(FlareTextureName(), texture);
            lastTexture = texture->GetInstanceID();
        }
        DrawFlare(entry, *flare, position, brightness * entry.brightness);
    }
}

// Draws one flare in one chunk; without a vertex buffer, a material or elements it does nothing.
void FlareManager::DrawFlare(const FlareEntry& entry, FlareAsset& flare, const Vector3f& position, float strength)
{
    GfxDevice& device = *GetGfxDevice();
    DynamicVBO* vbo = device.GetDynamicVBO();
    Material* material = PPtr<Material>(m_Material).Dereference();
    if (vbo == nullptr || material == nullptr || flare.elements.empty())
        return;
    // Fog weakens the strength before the vertices are written, so it dims the colours and also
    // shrinks zooming elements.
    if (flare.useFog && s_FlareFogAmountQuery != nullptr)
        strength *= 1.0f - s_FlareFogAmountQuery(position.z);
    const uint32_t capacity = uint32_t(flare.elements.size() * 4);
    DynamicVBOChunkHandle chunk;
    if (!vbo->GetChunk(sizeof(HaloVertex), capacity, 0, kPrimitiveQuads, chunk))
        return;
    const bool linear = GetActiveColorSpace() == kLinearColorSpace;
    const uint32_t written = uint32_t(
        WriteFlareVertices(flare, position, strength, entry.color, linear, static_cast<HaloVertex*>(chunk.vertices)));
    // The chunk is closed with the count really written before DrawChunk uses it; quads need no
    // indices here.
    vbo->ReleaseChunk(chunk, written, 0);
    Shader* shader = material->GetShader();
    const int subShader = shader != nullptr ? shader->GetActiveSubShaderIndex() : 0;
    device.CountSetPassCall();
    // A pass that yields no bindings leaves the chunk undrawn.
    if (const VertexChannelBindings* bindings = material->ApplyPass(0, GetShaderGlobalState(), subShader))
        vbo->DrawChunk(chunk, *bindings, GetSpriteVertexDeclaration(device));
}

FlareManager& GetFlareManager()
{
    if (s_FlareManager == nullptr)
        s_FlareManager = ZentuNew<FlareManager>(kMemRenderer);
    return *s_FlareManager;
}

// Unlike GetFlareManager this does not create the manager.
FlareManager* GetFlareManagerPtr()
{
    return s_FlareManager;
}

// Clearing the pointer lets a later GetFlareManager build a fresh manager instead of returning a
// deleted one.
void DestroyFlareManager()
{
    ZentuDelete(s_FlareManager, kMemRenderer);
    s_FlareManager = nullptr;
}

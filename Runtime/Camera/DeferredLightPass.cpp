/*
 * Adds the light of a camera's culled lights to a lighting target, drawing each light as a volume
 * mesh or a screen rectangle and using the stencil buffer to choose the pixels.
 * BuildDeferredLightList gathers the lights, RenderDeferredLights sets up the device and hands
 * them one by one to RenderDeferredLight, and ReleaseDeferredLightList ends the run. The list
 * points into the loop's cull results, so those must outlive it. Each light gets a plan from its
 * lightmapping, and the plan decides the number of passes and their stencil values. Volume meshes
 * and the fallback cookie are remembered between runs by instance ID.
 */
#include "Runtime/Camera/DeferredLightPass.h"

#include <cmath>

#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraUtility.h"
#include "Runtime/Camera/CulledLights.h"
#include "Runtime/Camera/DeferredLightingServices.h"
#include "Runtime/Camera/DeferredShading.h"
#include "Runtime/Camera/ForwardLightingHooks.h"
#include "Runtime/Camera/ForwardRenderLoop.h"
#include "Runtime/Camera/RenderLoop.h"
#include "Runtime/Camera/RenderingCommandBuffer.h"
#include "Runtime/Camera/SceneCulling.h"
#include "Runtime/Core/Utilities/Logging.h"
#include "Runtime/GfxDevice/BuiltinShaderValues.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/MeshDrawing.h"
#include "Runtime/GfxDevice/RenderStateDescriptions.h"
#include "Runtime/Objects/ClassID.h"
#include "Runtime/Objects/ObjectRegistry.h"
#include "Runtime/Persistence/BuiltinResourceManager.h"
#include "Runtime/Player/QualitySettings.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/PropertySheet.h"
#include "Runtime/Shaders/ShaderGlobalState.h"
#include "Runtime/Shaders/ShaderTextureInfo.h"
#include "Runtime/Textures/BuiltinTextures.h"
#include "Runtime/Textures/RenderTexture.h"
#include "Runtime/Textures/Texture2D.h"
#include "Runtime/Textures/Texture.h"

namespace
{
// This and the next two are indices into the device's built-in shader values, so they must agree
// with the layout those values use.
constexpr int kMatLightMatrix = 14;
constexpr int kLightPassVecLightmapFade = 44;
constexpr int kVecLightShadowData = 49;
// Share of the viewport height above which a point light gets the icosphere instead of the
// icosahedron.
constexpr float kIcosphereScreenHeight = 0.25f;
// Layers that can own a stencil bit; they take bits 3 down to 0, below the 0x10 used for volume
// marking.
constexpr int kTrackedLayers = 4;

struct VolumeMeshSlot
{
    const char* name;
    // An ID rather than a pointer, so that a destroyed mesh shows up as a failed lookup instead of
    // a dangling pointer. 0 means not loaded.
    int32_t instanceID;
    // Limits the missing-mesh warning to one per slot.
    bool warned;
};
// Indexed by LightVolumeShape, so the entries must keep that enum's order; the cube is reached
// through kCubeMeshSlot.
VolumeMeshSlot s_VolumeMeshes[] = {
    {"", 0, false}, {"icosahedron.fbx", 0, false}, {"icosphere.fbx", 0, false}, {"pyramid.fbx", 0, false},
    {"Cube.fbx", 0, false}};
constexpr int kCubeMeshSlot = 4;
int32_t s_SpotCookieID = 0;


struct LightPassNames
{
    FastPropertyName lightPos = DeferredPropertyName("_LightPos");
    FastPropertyName lightDir = DeferredPropertyName("_LightDir");
    FastPropertyName lightColor = DeferredPropertyName("_LightColor");
    FastPropertyName lightTexture0 = DeferredPropertyName("_LightTexture0");
    FastPropertyName lightTextureB0 = DeferredPropertyName("_LightTextureB0");
    FastPropertyName lightAsQuad = DeferredPropertyName("_LightAsQuad");
    FastPropertyName srcBlend = DeferredPropertyName("_SrcBlend");
    FastPropertyName dstBlend = DeferredPropertyName("_DstBlend");
    FastPropertyName cameraNormals = DeferredPropertyName("_CameraNormalsTexture");
};
// The names are made on the first call, not during static initialisation.
const LightPassNames& GetLightPassNames()
{
    static const LightPassNames s_LightPassNames;
    return s_LightPassNames;
}

// Loads the mesh when the slot has no ID or its object no longer exists. A failed load stores 0,
// so the next call tries again, and the null result makes DrawVolumeMesh fall back to a rectangle.
DrawableMesh* ResolveVolumeMesh(VolumeMeshSlot& slot)
{
    if (slot.instanceID == 0 || FindObjectInMap(slot.instanceID) == nullptr)
    {
        BuiltinResourceManager* resources = GetBuiltinResourceManagerPtr();
        Object* mesh = resources != nullptr ? resources->GetResource(kClassMesh, slot.name) : nullptr;
        slot.instanceID = mesh != nullptr ? mesh->GetInstanceID() : 0;
    }
    return slot.instanceID != 0 ? ResolveCommandBufferMesh(slot.instanceID) : nullptr;
}

void SetGlobalVector(const FastPropertyName& name, const Vector4f& value)
{
    ShaderGlobalState& global = GetShaderGlobalState();
    if (global.properties != nullptr)
        global.properties->SetVector(name, value);
}

const DeviceStencilState* DisabledStencil(GfxDevice& device)
{
    GfxStencilState state;
    state.readMask = state.writeMask = 0xFF;
    return device.CreateStencilState(state);
}

// Front and back faces get the same settings, so the state works whichever side is drawn. With
// zeroOps the writable bits are cleared whether the pixel passes or fails, which wipes the volume
// mark while the light is drawn and leaves none for the next light.
const DeviceStencilState* LightStencilState(GfxDevice& device, const DeferredLightStencil& stencil)
{
    GfxStencilState state;
    state.stencilEnable = 1;
    state.readMask = stencil.readMask;
    state.writeMask = stencil.writeMask;
    state.stencilFuncFront = state.stencilFuncBack = kFuncEqual;
    const uint8_t op = stencil.zeroOps ? kStencilOpZero : kStencilOpKeep;
    state.stencilPassOpFront = state.stencilPassOpBack = op;
    state.stencilFailOpFront = state.stencilFailOpBack = op;
    state.stencilZFailOpFront = state.stencilZFailOpBack = op;
    return device.CreateStencilState(state);
}

// Replaces the blend state with write mask 0 that SetupVolumeStencilMarking leaves on the device.
void RestoreColorWrites(GfxDevice& device)
{
    device.SetBlendState(device.CreateBlendState(GfxBlendState()));
}

// Takes world positions to the light's texture space. Point lights, and other types without a
// branch here, keep the plain world-to-light matrix.
Matrix4x4f LightMatrix0(const DeferredLightValues& light)
{
    Matrix4x4f result = light.worldToLocal;
    if (light.type == kDeferredLightDirectional)
    {
        Matrix4x4f m;
        m.SetTranslate(Vector3f(0.5f, 0.5f, 0));
        // With a cookie size of 10, a local x of -5, 0 and 5 becomes 0, 0.5 and 1, so the cookie
        // is centred on the light. A size of 0 counts as 1 to avoid the division.
        const float inv = light.cookieSize != 0.0f ? 1.0f / light.cookieSize : 1.0f;
        m.Scale(Vector3f(inv, inv, 0));
        result = m.MultiplyInPlace(light.worldToLocal);
    }
    else if (light.type == kDeferredLightSpot)
    {
        // The spot angle is the full cone in degrees, hence the half: 90 gives a cotangent of 1,
        // 60 gives about 1.73. After the perspective divide the cone's edges lie at -1 and 1, and
        // the half scale with the half offset moves them onto 0 and 1.
        const float cotangent = 1.0f / std::tan(light.spotAngle * 0.5f * 3.14159265f / 180.0f);
        Matrix4x4f m, projection;
        m.SetTranslate(Vector3f(0.5f, 0.5f, 0));
        projection.SetPerspectiveCotan(cotangent, 0.0f, light.range);
        m.MultiplyInPlace(projection);
        m.Scale(Vector3f(-0.5f, -0.5f, 1.0f));
        result = m.MultiplyInPlace(light.worldToLocal);
    }
    return result;
}

// Places the volume mesh in the world; meant for point and spot lights only, since anything that
// is not a point light is treated as a cone.
Matrix4x4f VolumeMatrix(const DeferredLightValues& light)
{
    Matrix4x4f matrix;
    if (light.type == kDeferredLightPoint)
    {
        matrix.SetTranslate(light.position);
        matrix.Scale(Vector3f(light.range, light.range, light.range));
        return matrix;
    }
    // Dividing the range by the cotangent gives the cone's half width at its far end: range 10 and
    // angle 60 scale x and y by about 5.77 and z by 10.
    const float cotangent = 1.0f / std::tan(light.spotAngle * 0.5f * 3.14159265f / 180.0f);
    matrix = light.localToWorld;
    matrix.Scale(Vector3f(light.range / cotangent, light.range / cotangent, light.range));
    return matrix;
}
} // namespace

// Without quality settings shadows count as on.
bool QualityShadowsOn()
{
    const QualitySettings* quality = GetQualitySettingsOrNull();
    return quality == nullptr || quality->GetCurrent().shadows != 0;
}

// ---- Layers ----------------------------------------------------------------------------------------------

void BuildLightLayerStencilMapFromMask(LightLayerStencilMap& map, uint32_t cullingMasksAnd)
{
    // A layer is cleared in the combined mask as soon as one light leaves it out, so the inverse
    // holds the layers that need telling apart in the stencil. A mask of 0xFFFFFEDF gives 0x120,
    // layers 5 and 8.
    map.excludedLayers = ~cullingMasksAnd;
    map.layerCount = 0;
    int tracked = 0;
    for (int layer = 0; layer < 32; ++layer)
    {
        map.stencilBit[layer] = -1;
        if ((map.excludedLayers & (1u << layer)) == 0)
            continue;
        ++map.layerCount;
        // Bits are handed out from 3 downwards in layer order: in the example above layer 5 gets
        // bit 3 and layer 8 bit 2. Once four are taken, further layers are counted but stay at -1.
        if (tracked < kTrackedLayers)
            map.stencilBit[layer] = int8_t(3 - tracked++);
    }
}

// Without the service the mask is all ones, so no layer is excluded and no bit is assigned.
void BuildLightLayerStencilMap(LightLayerStencilMap& map)
{
    const DeferredLightingServices& services = GetDeferredLightingServices();
    BuildLightLayerStencilMapFromMask(map, services.getLightCullingMasksAnd != nullptr ? services.getLightCullingMasksAnd()
                                                                                        : ~0u);
}

// Answers -1 both for a layer without a bit and for one outside 0 to 31, so callers must check
// before shifting by it.
int GetLayerStencilBit(const LightLayerStencilMap& map, int layer)
{
    return layer >= 0 && layer < 32 ? map.stencilBit[layer] : -1;
}

// Collects the bits that must be clear in a pixel for the light to reach it. With layers 5 and 8
// on bits 3 and 2, a light that leaves out only layer 5 gets 0x08.
int GetLightExcludedStencilBits(uint32_t cullingMask, const LightLayerStencilMap& map)
{
    if (cullingMask == ~0u)
        return 0;
    int bits = 0;
    for (int layer = 0; layer < 32; ++layer)
        if ((cullingMask & (1u << layer)) == 0 && map.stencilBit[layer] >= 0)
            bits |= 1 << map.stencilBit[layer];
    return bits;
}

// ---- Light list ------------------------------------------------------------------------------------------

DeferredLightList::DeferredLightList() : lights(kMemTempAlloc), mainLight(nullptr) {}

void BuildDeferredLightList(DeferredLightList& list, RenderLoop& loop, const MinMaxAABB& receiverBounds)
{
    // Cleared before the results are checked, so a loop without cull results gives an empty list,
    // not the previous camera's.
    list.lights.clear();
    list.mainLight = nullptr;
    list.receiverBounds = receiverBounds;
    const CullResults* results = loop.GetCullResults();
    if (results == nullptr)
        return;
    const CulledLightSet& set = results->culledLights;
    for (size_t i = 0; i < set.lights.size(); ++i)
    {
        const CulledLight& light = set.lights[i];
        // Off-screen records only fade forward lights; they have nothing to draw here.
        if (light.offScreen)
            continue;
        // The set keeps its main light at index 0. It is held apart so that RenderDeferredLights
        // can draw it after the others.
        if (i == 0 && set.hasMainLight)
            list.mainLight = &light;
        else
            list.lights.push_back(&light);
    }
}

// Call it only after the lights are drawn, because the shadow maps are released here. The lights
// themselves belong to the cull results and are not freed.
void ReleaseDeferredLightList(DeferredLightList& list)
{
    if (GetForwardLightingHooks().releaseShadowMaps != nullptr)
        GetForwardLightingHooks().releaseShadowMaps();
    list.lights.clear();
    list.mainLight = nullptr;
}

// ---- Passes and volumes ------------------------------------------------------------------------------------

int DeferredLightPassPlan(const DeferredLightValues& light)
{
    // Plan 0 is a single pass, plan 1 a single pass limited to pixels that also have stencil bit
    // 6, and plan 2 two passes that receive the fade values differently. Area lights take plan 2
    // whatever their lightmapping.
    if (light.type == kDeferredLightArea)
        return 2;
    if (light.actuallyLightmapped)
        return light.lightmapping == 1 ? 1 : 2;
    return 0;
}

int DeferredLightPassCount(int plan)
{
    return plan == 2 ? 2 : 1;
}

// The offset is added to 0x80 to form the stencil reference: plan 1 gives 0x80 + 64 = 0xC0.
int DeferredLightPassOffset(int plan, int pass)
{
    if (plan == 1)
        return 64;
    if (plan == 2)
        return pass == 0 ? 64 : 0;
    return 0;
}

// The read mask includes the excluded layer bits but the reference leaves them clear, so a pixel
// on an excluded layer fails the equal test. Plan 0 with excluded bits 0x08 and marking gives read
// mask 0x98 and reference 0x90: a stencil of 0x90 passes, 0x98 fails on its layer, and 0x80 fails
// because it was not marked.
DeferredLightStencil DeferredLightPassStencil(int plan, int pass, int excludedBits, bool marked)
{
    DeferredLightStencil stencil;
    stencil.readMask = uint8_t((plan == 1 ? 0xC0 : 0x80) | excludedBits);
    stencil.writeMask = 0xFF;
    stencil.reference = uint8_t(0x80 + DeferredLightPassOffset(plan, pass));
    stencil.zeroOps = false;
    if (marked)
    {
        // Only the mark bit may be written; otherwise the zero operations would also erase the
        // layer and surface bits that later lights test.
        stencil.writeMask = 0x10;
        stencil.readMask |= 0x10;
        stencil.reference |= 0x10;
        stencil.zeroOps = true;
    }
    return stencil;
}

// The height matters only for point lights: 0.3 picks the icosphere, exactly 0.25 still the
// icosahedron.
LightVolumeShape ChooseLightVolume(int lightType, bool asQuad, float screenHeight)
{
    if (asQuad || (lightType != kDeferredLightSpot && lightType != kDeferredLightPoint))
        return kLightVolumeQuad;
    if (lightType == kDeferredLightSpot)
        return kLightVolumePyramid;
    return screenHeight > kIcosphereScreenHeight ? kLightVolumeIcosphere : kLightVolumeIcosahedron;
}

// Returns the texture it bound so that the caller can change its mip bias for the draw and put it
// back. The result is null when the light has no cookie and no fallback is found.
Texture* SetLightCookie(const DeferredLightValues& light, Material& material)
{
    Texture* cookie = light.cookie;
    if (cookie == nullptr)
    {
        // Kept once found, by ID: asked again only while it is missing or no longer exists.
        Object* kept = s_SpotCookieID != 0 ? FindObjectInMap(s_SpotCookieID) : nullptr;
        if (kept == nullptr && GetDeferredLightingServices().getSpotCookie != nullptr)
        {
            Texture* fetched = GetDeferredLightingServices().getSpotCookie();
            s_SpotCookieID = fetched != nullptr ? fetched->GetInstanceID() : 0;
            kept = fetched;
        }
        cookie = static_cast<Texture*>(kept);
    }
    material.SetTexture(GetLightPassNames().lightTexture0, cookie);
    return cookie;
}

// Null means there is nothing to draw with, and callers skip the draw. Device states that must
// override the pass's own are set after this call.
const VertexChannelBindings* ApplyActivePass(Material& material, int pass)
{
    const Shader* shader = material.GetShaderOrNull();
    if (shader == nullptr)
        return nullptr;
    return material.ApplyPass(pass, GetShaderGlobalState(), shader->GetActiveSubShaderIndex());
}

// Prepares a stencil-only draw of the light volume that sets bit 0x10 where a surface lies inside
// it. The default material supplies the pass, with the light's own material as fallback; if
// neither can, the result is null and the states are still set.
const VertexChannelBindings* SetupVolumeStencilMarking(GfxDevice& device, int excludedBits, int base,
                                                       const VolumeMarkingFallback& drawing)
{
    Material* material = Material::GetDefaultMaterial();
    const VertexChannelBindings* channels = nullptr;
    if (material != nullptr && material->GetShaderOrNull() != nullptr)
        channels = ApplyActivePass(*material, 0);
    else if (drawing.material != nullptr)
        channels = ApplyActivePass(*drawing.material, drawing.pass);
    GfxBlendState blend;
    blend.renderTargetWriteMask = 0;
    device.SetBlendState(device.CreateBlendState(blend));
    // Both faces have to be rasterised, because the mark comes from counting them. Depth is tested
    // but not written, so the scene's depth stays intact for the lights that follow.
    device.SetRasterState(device.CreateRasterState(GfxRasterState(kCullOff, 0, 0.0f)));
    device.SetDepthState(device.CreateDepthState(GfxDepthState(false, kFuncLEqual)));
    GfxStencilState stencil;
    stencil.stencilEnable = 1;
    stencil.readMask = 0xFF;
    stencil.writeMask = 0x10;
    // With excluded bits, a pixel whose whole stencil byte equals the reference is left unmarked:
    // base 192 and bits 0x08 skip 0xC8. Without them every covered pixel takes part.
    stencil.stencilFuncFront = stencil.stencilFuncBack = excludedBits != 0 ? kFuncNotEqual : kFuncAlways;
    stencil.stencilPassOpFront = stencil.stencilPassOpBack = kStencilOpKeep;
    stencil.stencilFailOpFront = stencil.stencilFailOpBack = kStencilOpKeep;
    // Each face hidden behind the scene flips the mark. A surface inside the volume hides only the
    // back face, so one flip sets the bit; one in front hides both, and two flips cancel out; one
    // behind the volume hides neither.
    stencil.stencilZFailOpFront = stencil.stencilZFailOpBack = kStencilOpInvert;
    device.SetStencilState(device.CreateStencilState(stencil), base | excludedBits);
    return channels;
}

// The depth does not move the quad, which lies at z 0 in a full-screen projection. It only sets
// the length of the camera-space rays sent as normals, from which a shader can rebuild positions
// between the corners.
void DrawQuadAtDepth(RenderLoop& loop, const VertexChannelBindings& channels, float x0, float x1, float y0, float y1,
                     float depth)
{
    GfxDevice& device = *GetGfxDevice();
    Camera& camera = loop.GetCamera();
    // Holds the view and projection matrices that the full-screen ones replace, for restoring when
    // the function ends.
    SavedViewProjectionMatrices saved(device);
    SetFullScreenOrthoMatrices(0, device, -1.0f, camera.GetFar());
    device.ImmediateBegin(kPrimitiveQuads, &channels);
    const float corners[4][2] = {{x0, y0}, {x0, y1}, {x1, y1}, {x1, y0}};
    for (const auto& corner : corners)
    {
        const Vector3f ray = camera.ViewportToCameraPoint(Vector3f(corner[0], corner[1], depth));
        device.ImmediateNormal(ray.x, ray.y, ray.z);
        device.ImmediateTexCoordAll(corner[0], corner[1], 0);
        device.ImmediateVertex(corner[0], corner[1], 0);
    }
    device.ImmediateEnd();
}

// A quad has no mesh; the null result leads DrawVolumeMesh to the screen rectangle.
DrawableMesh* GetLightVolumeMesh(LightVolumeShape shape)
{
    return shape == kLightVolumeQuad ? nullptr : ResolveVolumeMesh(s_VolumeMeshes[shape]);
}

DrawableMesh* GetReflectionProbeCubeMesh()
{
    return ResolveVolumeMesh(s_VolumeMeshes[kCubeMeshSlot]);
}

void DrawVolumeMesh(RenderLoop& loop, DrawableMesh* mesh, const Matrix4x4f& matrix, const VertexChannelBindings& channels,
                    const float screenRect[4], const char* meshName)
{
    if (mesh != nullptr)
    {
        DrawMeshNow(*GetGfxDevice(), channels, *mesh, matrix, 0, -1);
        return;
    }
    // A volume mesh that cannot be loaded still lights its pixels, drawn as a quad over its rectangle.
    if (meshName != nullptr && meshName[0] != '\0')
    {
        for (VolumeMeshSlot& slot : s_VolumeMeshes)
        {
            // Compares pointers, not text: the warning appears only when the caller passes the
            // name pointer taken from the table, as RenderDeferredLight does.
            if (slot.name == meshName && !slot.warned)
            {
                slot.warned = true;
                WarningString((std::string("Light volume mesh \"") + meshName +
                               "\" cannot be loaded; its lights are drawn as screen quads.")
                                  .c_str());
            }
        }
    }
    // Just beyond the near plane, for example 0.3003 for a near distance of 0.3.
    const float nearDepth = loop.GetCamera().GetNear() * 1.001f;
    DrawQuadAtDepth(loop, channels, screenRect[0], screenRect[0] + screenRect[2], screenRect[1],
                    screenRect[1] + screenRect[3], nearDepth);
}

// ---- One light ---------------------------------------------------------------------------------------------

void RenderDeferredLight(RenderLoop& loop, const CulledLight& culled, Material& material, const DeferredLightDraw& draw)
{
    const bool shadowsOn = draw.shadowsOn;
    RenderTextureTarget* lightingTarget = draw.lightingTarget;
    RenderTextureTarget* target = draw.target;
    const Vector4f& fade = draw.fade;
    const LightLayerStencilMap& layers = *draw.layers;
    const MinMaxAABB& receivers = draw.receivers;
    DeferredLightValues light{};
    const DeferredLightingServices& services = GetDeferredLightingServices();
    // Leaves before any device or shader state is touched, so a light without values has no effect
    // on the next one.
    if (services.getLightValues == nullptr || !services.getLightValues(culled, light))
        return;
    GfxDevice& device = *GetGfxDevice();
    ShaderGlobalState& global = GetShaderGlobalState();
    Camera& camera = loop.GetCamera();
    const ForwardLightingHooks& hooks = GetForwardLightingHooks();
    const LightPassNames& names = GetLightPassNames();
    bool lightingTargetBound = true;
    const int plan = DeferredLightPassPlan(light);

    // Clears the previous light's keywords first, so that two light kinds are never enabled
    // together.
    ResetLightKeywords();
    global.keywords.Enable(light.kindKeyword);
    if (light.type != kDeferredLightArea)
        device.GetBuiltinParamValues().GetMatrix(kMatLightMatrix) = LightMatrix0(light);
    Texture* cookie = SetLightCookie(light, material);
    // The cookie may be shared with other materials, so its bias is saved here and restored after
    // the last pass. The strong negative bias keeps sampling on the sharpest mip levels.
    const float cookieBias = cookie != nullptr ? cookie->GetSettings().m_MipBias : 0.0f;
    if (cookie != nullptr)
        cookie->SetMipMapBias(-8.0f);

    // A volume cut by both the near and far planes has neither side complete on screen, and a
    // directional light has no volume at all.
    const bool asQuad = (culled.intersectsNear && culled.intersectsFar) || light.type == kDeferredLightDirectional;
    SetGlobalVector(names.lightAsQuad, Vector4f(asQuad ? 1.0f : 0.0f, 0, 0, 0));
    // The fourth component is the inverse squared range, 0.01 for a range of 10, and 0 when there
    // is no range to divide by.
    SetGlobalVector(names.lightPos, Vector4f(light.position.x, light.position.y, light.position.z,
                                             light.range > 0 ? 1.0f / (light.range * light.range) : 0.0f));
    SetGlobalVector(names.lightDir, Vector4f(light.direction.x, light.direction.y, light.direction.z, 0));
    SetGlobalVector(names.lightColor,
                    Vector4f(light.finalColor.r, light.finalColor.g, light.finalColor.b, light.finalColor.a));
    if (Texture* attenuation = GetBuiltinAttenuationTexture())
        material.SetTexture(names.lightTextureB0, attenuation);

    // Shadows go through the forward loop's shadow services: the map for the receivers the run found,
    // and the light's shadow state for the pass.
    const bool shadowed = shadowsOn && culled.shadowedLight != nullptr && hooks.renderShadowMap != nullptr &&
                          loop.GetCullResults() != nullptr && HasReceivers(receivers);
    if (shadowed)
    {
        device.SetViewMatrix(loop.GetWorldToCamera());
        hooks.renderShadowMap(camera, *loop.GetCullResults(), culled, receivers);
        // The map was rendered into its own target: the lighting target goes back on.
        lightingTargetBound = false;
    }
    // Also called for lights without shadows: the null light keeps the previous light's shadow
    // state from carrying over.
    if (hooks.setupLightShadows != nullptr)
        hooks.setupLightShadows(camera, shadowed ? &culled : nullptr, global);
    // Set again after the shadow work, because the face culling below depends on the winding.
    device.SetInvertWinding(false);

    RenderTextureTarget* owners[1] = {lightingTarget};
    RenderSurfaceBase* colors[1] = {lightingTarget != nullptr ? lightingTarget->GetColorSurface() : nullptr};
    // Rebinds only when the shadow map took the target away or something else is active, which
    // spares a target switch for most unshadowed lights in a row.
    if (!lightingTargetBound || GetActiveRenderTexture() != lightingTarget)
        SetRenderTargets(1, colors, target != nullptr ? target->GetDepthSurface() : nullptr, owners, 0, -1, 0);

    const int excluded = GetLightExcludedStencilBits(light.cullingMask, layers);
    const bool local = light.type == kDeferredLightSpot || light.type == kDeferredLightPoint;
    // Marking counts both faces of the volume, so it needs a closed shape that neither clip plane
    // cuts, and it is used only with the single pass of plan 0.
    const bool marked = !culled.intersectsNear && !culled.intersectsFar && plan == 0 && local;
    const LightVolumeShape shape = ChooseLightVolume(light.type, asQuad, culled.screenRect.w);
    DrawableMesh* mesh = GetLightVolumeMesh(shape);
    const Matrix4x4f volume = local ? VolumeMatrix(light) : Matrix4x4f::identity;
    const float rect[4] = {culled.screenRect.x, culled.screenRect.y, culled.screenRect.z, culled.screenRect.w};
    const char* meshName = s_VolumeMeshes[shape].name;
    if (marked)
    {
        if (const VertexChannelBindings* channels =
                SetupVolumeStencilMarking(device, excluded, 192, {&material, draw.materialPass}))
            DrawVolumeMesh(loop, mesh, volume, *channels, rect, meshName);
        RestoreColorWrites(device);
    }
    // HDR adds each light, so 0.2 onto 0.3 gives 0.5. Otherwise the output multiplies what is
    // stored, so 0.5 onto 0.8 gives 0.4. The factors must be on the material before
    // ApplyActivePass below uses it.
    if (draw.setBlend)
    {
        const bool hdr = camera.GetUsingHDR();
        material.SetFloat(names.srcBlend, float(hdr ? kBlendOne : kBlendDstColor));
        material.SetFloat(names.dstBlend, float(hdr ? kBlendOne : kBlendZero));
    }

    BuiltinShaderValues& values = device.GetBuiltinParamValues();
    // The shader value is the complement of the shadow strength: a strength of 0.8 is passed as
    // 0.2.
    const float strength = 1.0f - light.shadowStrength;
    for (int pass = 0; pass < DeferredLightPassCount(plan); ++pass)
    {
        const bool second = plan == 2 && pass == 1;
        // The last two fade components go to the shadow data normally and to the lightmap fade in
        // the second pass of plan 2; the vector that does not get them has zeros there. Both are
        // written before the pass is applied.
        values.GetVector(kLightPassVecLightmapFade) =
            second ? Vector4f(fade.x, fade.y, fade.z, fade.w) : Vector4f(fade.x, fade.y, 0, 0);
        values.GetVector(kVecLightShadowData) =
            second ? Vector4f(strength, fade.y, 0, 0) : Vector4f(strength, fade.y, fade.z, fade.w);
        const VertexChannelBindings* channels = ApplyActivePass(material, draw.materialPass);
        const DeferredLightStencil stencil = DeferredLightPassStencil(plan, pass, excluded, marked);
        device.SetStencilState(LightStencilState(device, stencil), stencil.reference);
        // When the near plane cuts the volume the camera may be inside it and front faces may be
        // missing. Back faces are drawn instead, with the depth test reversed so that pixels pass
        // where the scene lies in front of the volume's far side.
        const bool backFaces = culled.intersectsNear && !culled.intersectsFar && local;
        device.SetRasterState(device.CreateRasterState(GfxRasterState(backFaces ? kCullFront : kCullBack, 0, 0.0f)));
        device.SetDepthState(device.CreateDepthState(GfxDepthState(false, backFaces ? kFuncGreater : kFuncLEqual)));
        if (channels != nullptr)
            DrawVolumeMesh(loop, shape == kLightVolumeQuad ? nullptr : mesh, volume, *channels, rect, meshName);
    }
    if (cookie != nullptr)
        cookie->SetMipMapBias(cookieBias);
}
// ---- The stage -------------------------------------------------------------------------------------------

void RenderDeferredLights(RenderLoop& loop, DeferredLightList& list, RenderTextureTarget* target,
                          RenderTextureTarget* lightingTarget, RenderTexture* normals, const Vector4f& fade,
                          const LightLayerStencilMap& layers, bool forwardReceivers)
{
    (void)forwardReceivers;
    GfxDevice& device = *GetGfxDevice();
    Camera& camera = loop.GetCamera();
    // Read once, so every light of the run follows the same shadow setting.
    const bool shadowsOn = QualityShadowsOn();
    if (normals != nullptr)
    {
        ShaderGlobalState& global = GetShaderGlobalState();
        if (global.properties != nullptr)
        {
            const ShaderTextureInfo info = ShaderTextureInfoOf(*normals);
            global.properties->SetTexture(GetLightPassNames().cameraNormals, &info);
        }
    }
    // Light volumes must be filled even when the scene is drawn as wireframe; the old setting
    // returns at the end.
    const bool wireframe = device.GetWireframe();
    device.SetWireframe(false);
    device.SetInvertWinding(false);
    const DeviceStencilState* disabled = DisabledStencil(device);
    {
        // The inner block limits how long the identity world matrix lasts: the matrices are back
        // before the second camera event runs.
        SavedDeviceMatrices saved(device);
        device.SetWorldMatrix(Matrix4x4f::identity);
        RunCameraEvent(camera, 6);
        Material* material = GetDeferredShadingMaterial();
        const DeferredLightDraw draw{0, true, shadowsOn, lightingTarget, target, fade, &layers, list.receiverBounds};
        // Without a material no light is drawn, yet both camera events and the cleanup below still
        // run.
        if (material != nullptr)
        {
            for (const CulledLight* light : list.lights)
                RenderDeferredLight(loop, *light, *material, draw);
            if (list.mainLight != nullptr)
                RenderDeferredLight(loop, *list.mainLight, *material, draw);
        }
    }
    ResetLightKeywords();
    // A null light clears the shadow state left by the last light.
    if (GetForwardLightingHooks().setupLightShadows != nullptr)
        GetForwardLightingHooks().setupLightShadows(camera, nullptr, GetShaderGlobalState());
    // Turns the light's stencil test off before the camera event, whose drawing would otherwise be
    // limited to the last light's pixels.
    device.SetStencilState(disabled, 0);
    RunCameraEvent(camera, 7);
    device.SetWireframe(wireframe);
}

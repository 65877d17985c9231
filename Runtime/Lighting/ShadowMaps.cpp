/*
 * Takes one light's shadow map from culled casters to a rendered texture, with a job header
 * carrying everything between the stages. Scheduling copies light, camera and quality values into
 * the header on the calling thread, gathers the casters, fixes size and format, and starts a job.
 * The job builds parts, passes and light matrices. Rendering waits on the job's fence, draws each
 * face, cascade or the spot view, and stores the texture in the header, from which the result is
 * then filled. The header must finally go through ReleaseShadowMapJobHeader, whether or not
 * rendering succeeded.
 */
#include "Runtime/Lighting/ShadowMaps.h"

#include <cmath>
#include <limits>

#include "Runtime/Camera/BaseRenderer.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraUtility.h"
#include "Runtime/Camera/LODGroupManager.h"
#include "Runtime/Camera/RenderLoop.h"
#include "Runtime/Camera/SceneCulling.h"
#include "Runtime/Core/Math/Rotation.h"
#include "Runtime/Core/Memory/Memory.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Lighting/CameraShadowMapCache.h"
#include "Runtime/Lighting/Light.h"
#include "Runtime/Lighting/ShadowKeywords.h"
#include "Runtime/Lighting/ShadowShaderValues.h"
#include "Runtime/Player/QualitySettings.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/PropertySheet.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderGlobalState.h"
#include "Runtime/Textures/RenderTargetClears/RenderTargetClears.h"
#include "Runtime/Textures/RenderTexture.h"
#include "Runtime/Textures/TempRenderTexturePool.h"

namespace
{
constexpr uint32_t kSetActiveDontRestore = 12; // previous colour and depth contents are not needed

// Rows of each cube face's basis, in the device's face order (+x, -x, +y, -y, +z, -z).
const Vector3f kCubeFaceRows[6][3] = {
    {Vector3f(0, 0, -1), Vector3f(0, -1, 0), Vector3f(-1, 0, 0)}, {Vector3f(0, 0, 1), Vector3f(0, -1, 0), Vector3f(1, 0, 0)},
    {Vector3f(1, 0, 0), Vector3f(0, 0, 1), Vector3f(0, -1, 0)},   {Vector3f(1, 0, 0), Vector3f(0, 0, -1), Vector3f(0, 1, 0)},
    {Vector3f(1, 0, 0), Vector3f(0, -1, 0), Vector3f(0, 0, -1)},  {Vector3f(-1, 0, 0), Vector3f(0, -1, 0), Vector3f(0, 0, 1)},
};

FastPropertyName s_ShadowProjectionParamsName;

void SetShadowProjectionParams(ShaderGlobalState& global, const Vector4f& value)
{
    if (global.properties == nullptr)
        return;
    // The name is initialised on first use and kept for all later shadow maps.
    if (!s_ShadowProjectionParamsName.IsValid())
        s_ShadowProjectionParamsName.Init("_ShadowProjectionParams");
    global.properties->SetVector(s_ShadowProjectionParamsName, value);
}

// Null when no quality settings exist; each caller then supplies its own default.
const QualitySetting* QualityLevelOfShadows()
{
    const QualitySettings* quality = GetQualitySettingsOrNull();
    return quality != nullptr ? &quality->GetCurrent() : nullptr;
}

// Copies what the set-up job needs, so that the job works from the header and does not read the
// Light while the main thread may change it.
void CopyLightValues(const Light& light, ShadowMapJobHeader& header)
{
    const Matrix4x4f& localToWorld = light.GetLocalToWorldMatrix();
    for (int axis = 0; axis < 3; ++axis)
    {
        // The matrix columns are the light's axes. Normalising them removes the transform's scale,
        // which would otherwise stretch the light's view.
        header.lightAxes[axis] = NormalizeSafe(
            Vector3f(localToWorld.Get(0, axis), localToWorld.Get(1, axis), localToWorld.Get(2, axis)));
    }
    header.lightPosition = light.GetWorldPosition();
    header.lightForward = header.lightAxes[2];
    header.lightRotation = MatrixToQuaternion(localToWorld);
    header.range = light.GetRange();
    header.shadowType = light.GetShadowType();
    header.bias = light.GetShadows().m_Bias;
    header.normalBias = light.GetShadows().m_NormalBias;
    header.lightType = light.GetType();
}

void InitSplits(Camera& camera, ShadowMapJobHeader& header)
{
    const QualitySetting* quality = QualityLevelOfShadows();
    // Without quality settings there is one cascade, and the split values beside it are then not
    // read.
    ShadowCascadeSettings settings{1, 0.33f, Vector3f(0.067f, 0.2f, 0.467f)};
    if (quality != nullptr)
        settings = ShadowCascadeSettings{quality->shadowCascades, quality->shadowCascade2Split, quality->shadowCascade4Split};
    CalculateShadowSplits(header.lightType == kLightDirectional, camera.GetOrthographic(),
                          GetGraphicsCaps().hasShadowCascades, settings, header.cull.nearClip,
                          header.cull.shadowDistance, header.splits);
    // The w component holds a squared radius. Negative infinity makes a test of squared distance
    // against it fail, so cascades that are not fitted contain no point.
    for (Vector4f& sphere : header.splitSpheres)
        sphere = Vector4f(0, 0, 0, -std::numeric_limits<float>::infinity());
    // Slots past the cascade count lose the constructor's identity matrix. For a spot light, with
    // a count of 1, matrices 1 to 3 become zero.
    for (int k = header.splits.cascadeCount; k < 4; ++k)
        std::memset(&header.shadowMatrices[k], 0, sizeof(Matrix4x4f));
}

// Flattens the per-source caster lists into the header's caster and material tables, and answers
// false when no renderer is left.
bool AddCasters(CullResults& culling, const ShadowedLight& shadowed, ShadowMapJobHeader& header)
{
    size_t total = 0;
    for (const IndexList& list : shadowed.casterLists)
        total += size_t(list.size);
    header.casters.Reserve(total);
    // Four materials per caster is only a starting capacity. Casters refer to their materials by
    // byte offset, not by pointer, so the table may grow and move while it is filled.
    header.materials.Reserve(total * 4);
    for (int s = 0; s < kCullSourceCount; ++s)
    {
        const IndexList& list = shadowed.casterLists[s];
        const SceneNode* nodes = culling.sceneCullParameters.renderers[s].nodes;
        for (int i = 0; i < list.size; ++i)
        {
            BaseRenderer* renderer = nodes[list.indices[i]].renderer;
            // Nodes without a renderer are skipped, so a caster's index can differ from its place
            // in the culled lists. The source and node index kept with it lead back to the scene
            // node.
            if (renderer != nullptr)
                AddShadowCasterRenderer(header.casters, header.materials, *renderer, s, list.indices[i]);
        }
    }
    return !header.casters.empty();
}

bool ChooseSizeAndFormat(const CulledLight& visibleLight, ShadowMapJobHeader& header)
{
    const GraphicsCaps& caps = GetGraphicsCaps();
    ShadowMapSizeRequest request{};
    request.lightType = header.lightType;
    // CalculateShadowMapSize takes a resolution, not a shift, so the header's shift is turned
    // back: shift 1 becomes resolution 2.
    request.resolution = 3 - header.resolutionShift;
    request.screenRect[0] = visibleLight.screenRect.x;
    request.screenRect[1] = visibleLight.screenRect.y;
    request.screenRect[2] = visibleLight.screenRect.z;
    request.screenRect[3] = visibleLight.screenRect.w;
    request.pixelWidth = header.cull.pixelWidth;
    request.pixelHeight = header.cull.pixelHeight;
    request.videoMemoryMB = caps.videoMemoryMB;
    request.maxRenderTextureSize = caps.maxRenderTextureSize;
    request.maxCubeMapSize = caps.maxCubeMapSize;
    header.width = header.height = CalculateShadowMapSize(request);
    header.format = ChooseShadowMapFormat(header.lightType, caps);
    if (header.format == kShadowFormatNone)
        return false;
    header.isCube = header.lightType == kLightPoint;
    // Two cascades lie side by side, so half the height suffices: a 2048 map becomes 2048 x 1024
    // with two square cells. This comes before the memory fit, so that the estimate sees the real
    // shape.
    if (!header.isCube && header.splits.cascadeCount == 2)
        header.height = header.width / 2;
    // The device keeps no tally of its render textures yet: the whole video memory counts as free.
    return FitShadowMapToMemoryBudget(header.width, header.height, header.format, header.isCube, caps.videoMemoryMB, 0);
}

void PrepareShadowMapJobFunc(void* userData) { PrepareShadowMapJob(*static_cast<ShadowMapJobHeader*>(userData)); }

// ---- Set-up job ------------------------------------------------------------------------------------

// The node's cross-fade or percentage fade as the camera's LOD selection left it; 0 without LOD.
float NodeLODFade(const SceneCullingParameters& scene, const SceneNode& node)
{
    // A manager index past the LOD data would read outside the array, so such nodes count as
    // having no fade.
    if (node.lodMask == 0 || node.lodManagerIndex >= scene.lodDataCount)
        return 0.0f;
    const CameraLODData& lod = scene.lodData[node.lodManagerIndex];
    return ComputeLODFade(node.lodGroupIndex, node.lodMask, lod.masks, lod.fades);
}

// Turns casters into parts and passes. Each part owns the range [firstPass, endPass) of the shared
// pass array. If caster 0 has two usable slots, caster 1 none and caster 2 one, the parts are
// caster 0 with passes 0..2 and caster 2 with passes 2..3. A part's index therefore is not its
// caster's index, which is stored separately.
void BuildParts(ShadowMapJobHeader& header)
{
    const ShadowCullData& cull = header.cull;
    const SceneCullingParameters& scene = header.culling->sceneCullParameters;
    for (size_t c = 0; c < header.casters.size(); ++c)
    {
        const ShadowCasterRenderer& caster = header.casters[c];
        // The offset counts bytes, so it must be added to a byte pointer before the cast back to
        // table entries.
        const ShadowCasterMaterial* slots = reinterpret_cast<const ShadowCasterMaterial*>(
            reinterpret_cast<const uint8_t*>(header.materials.data()) + caster.materialOffset);
        const uint64_t firstPass = header.passes.size();
        for (int slot = 0; slot < caster.materialCount; ++slot)
        {
            Material* material = slots[slot].material;
            if (material == nullptr)
                continue;
            Shader* shader = cull.replacementShader != nullptr ? cull.replacementShader : slots[slot].shader;
            // The slot's own shader is needed even under a replacement, because the sub-shader
            // choice below dereferences it.
            if (shader == nullptr || slots[slot].shader == nullptr)
                continue;
            // A replacement's sub-shader is picked by matching the tag against the slot's shader
            // and the material's own tag value; -1 stands for no material value when no tag is
            // set. The index then applies to the shader chosen above.
            const int subShader =
                cull.replacementShader != nullptr
                    ? FindReplacementSubShaderIndex(*slots[slot].shader, cull.replacementShader, cull.replacementTag,
                                                    cull.replacementTag >= 0 ? material->FindStringTagValue(cull.replacementTag) : -1)
                    : slots[slot].shader->GetActiveSubShaderIndex();
            int passIndex = 0;
            // A slot whose shader has no shadow-caster pass casts nothing.
            if (subShader < 0 || shader->GetShadowCasterPass(subShader, passIndex) == nullptr)
                continue;
            header.passes.push_back(ShadowCasterPass{uint32_t(caster.renderer->GetSubsetIndex(slot)), subShader,
                                                     shader, material});
        }
        // Parts without passes are left out, so an empty part array means that there is nothing to
        // draw.
        if (header.passes.size() == firstPass)
            continue;
        const AABB& bounds = scene.renderers[caster.nodeListIndex].bounds[caster.nodeIndex];
        const SceneNode& node = scene.renderers[caster.nodeListIndex].nodes[caster.nodeIndex];
        // The part points at the bounds inside the culling results, which must therefore outlive
        // rendering. Mask 1 puts it in split 0, which is final for a spot light; directional and
        // point lights replace it later.
        header.parts.push_back(
            ShadowCasterPart{&bounds, NodeLODFade(scene, node), int32_t(c), 1u, firstPass, header.passes.size()});
        // Only casters that touch the camera's frustum widen this box. It starts inverted, from
        // plus to minus infinity, so the first such caster sets both corners; without one it stays
        // inverted.
        if (header.lightType == kLightDirectional && IntersectAABBFrustum(bounds, cull.cameraPlanes))
        {
            header.casterBounds.m_Min = Min(header.casterBounds.m_Min, bounds.GetMin());
            header.casterBounds.m_Max = Max(header.casterBounds.m_Max, bounds.GetMax());
        }
    }
}

// Builds the view from the light's normalised axes and position, then the projection, and finally
// the matrix receivers use to look up the map.
void PrepareSpotLight(ShadowMapJobHeader& header, float spotCotangent)
{
    Matrix4x4f unscaled;
    Matrix4x4f basis;
    basis.SetIdentity();
    for (int axis = 0; axis < 3; ++axis)
    {
        basis.Get(0, axis) = header.lightAxes[axis].x;
        basis.Get(1, axis) = header.lightAxes[axis].y;
        basis.Get(2, axis) = header.lightAxes[axis].z;
    }
    basis.Get(0, 3) = header.lightPosition.x;
    basis.Get(1, 3) = header.lightPosition.y;
    basis.Get(2, 3) = header.lightPosition.z;
    Matrix4x4f::InvertAffine(basis, unscaled);
    // The z flip is applied after the inverse, because the light shines along its +z axis while
    // the projection looks down -z.
    header.spotView.SetScale(Vector3f(1, 1, -1));
    header.spotView.MultiplyInPlace(unscaled);
    // The near plane sits at 4 % of the range: range 10 gives 0.4 to 10. RenderSpotLight hands the
    // same two values to the shaders, so both places must change together.
    header.spotProjection.SetPerspectiveCotan(spotCotangent, header.range * 0.04f, header.range);
    // Read right to left: a world position goes through the view, then the projection, then the
    // bias matrix.
    header.shadowMatrices[0] = ShadowBiasMatrix();
    header.shadowMatrices[0].MultiplyInPlace(header.spotProjection);
    header.shadowMatrices[0].MultiplyInPlace(header.spotView);
}

// The faces follow the world axes and ignore the light's rotation; only its position matters.
void PreparePointLight(ShadowMapJobHeader& header)
{
    for (int face = 0; face < 6; ++face)
    {
        Matrix4x4f basis;
        basis.SetIdentity();
        for (int row = 0; row < 3; ++row)
        {
            basis.Get(row, 0) = kCubeFaceRows[face][row].x;
            basis.Get(row, 1) = kCubeFaceRows[face][row].y;
            basis.Get(row, 2) = kCubeFaceRows[face][row].z;
        }
        Matrix4x4f translate;
        translate.SetTranslate(header.lightPosition * -1.0f);
        // Translation is applied first, so the light ends at the origin before the face's
        // rotation.
        header.faceViews[face] = basis;
        header.faceViews[face].MultiplyInPlace(translate);
        // A view looks down its negative third row. For face 0 that row is (-1, 0, 0), which gives
        // the direction +x.
        header.faceDirections[face] = kCubeFaceRows[face][2] * -1.0f;
        // Near is capped at 0.01 and shrinks for small lights: range 0.5 gives 0.005. Far lies 1 %
        // past the range, so casters right at the range are not clipped. RenderPointLightFaces
        // repeats both values for the shaders.
        header.faceProjections[face].SetPerspective(90.0f, 1.0f, std::min(0.01f, header.range * 0.01f),
                                                    header.range * 1.01f);
    }
}

// Fits every cell of the atlas, then derives caster masks and lookup matrices from the fitted
// cascades. It needs the caster box and parts from BuildParts, and the final map size, since the
// memory fit may have shrunk the map.
void PrepareDirectionalLight(ShadowMapJobHeader& header)
{
    header.layout = CalculateShadowCascadeLayout(header.splits.cascadeCount, header.width, header.height);
    ShadowCascadeFitInput input{&header.cull, header.shadowProjection, header.nearPlaneOffset, {}, header.casterBounds,
                                header.receiverBounds, header.splits.cascadeCount, header.splits.fractions};
    for (int axis = 0; axis < 3; ++axis)
        input.lightAxes[axis] = header.lightAxes[axis];
    const int cells = header.layout.columns * header.layout.rows;
    for (int k = 0; k < cells; ++k)
    {
        FitShadowCascade(k, input, header.layout, header.cascades[k]);
        // The radius is stored squared, so receivers can compare squared distances without a
        // square root; a radius of 5 is stored as 25.
        header.splitSpheres[k] = Vector4f(header.cascades[k].sphereCenter.x, header.cascades[k].sphereCenter.y,
                                          header.cascades[k].sphereCenter.z,
                                          header.cascades[k].sphereRadius * header.cascades[k].sphereRadius);
        // Rendering loops up to this count, so it stays 0, and no cascade is drawn, when the job
        // stopped early for lack of parts.
        ++header.cascadesDone;
    }
    // The masks need all cascades fitted, because each part is tested against every cell; they
    // replace the default mask of 1.
    CalculateShadowCascadeMasks(input, header.cascades, cells, header.parts.data(), header.parts.size());
    CalculateShadowAtlasMatrices(header.cascades, header.layout, cells, header.shadowMatrices);
}

// ---- Rendering -------------------------------------------------------------------------------------

bool UsesBilinearFilter(const ShadowMapJobHeader& header)
{
    if (header.format != kShadowFormatNative)
        return false;
    const GraphicsCaps& caps = GetGraphicsCaps();
    return caps.nativeShadowMapsAlwaysFiltered ||
           ((caps.hasShadowCascades || header.shadowType == 2) && !caps.filteredShadowMapsForbidden);
}

// The context holds raw pointers into the header's arrays, so it is built for each draw and must
// not be kept once they change.
ShadowCasterDrawContext DrawContext(ShadowMapJobHeader& header, ShaderGlobalState& global)
{
    return ShadowCasterDrawContext{&header.cull.shadowWorldToClip, &global, header.parts.data(), header.parts.size(),
                                   header.passes.data(), header.passes.size(), header.casters.data()};
}

void ClearShadowMap(ShaderGlobalState& global)
{
    // White and depth 1 both stand for the farthest value, so texels without a caster cast no
    // shadow in colour and in depth formats alike.
    ClearRenderTarget(kGfxClearAll, ColorRGBA(1, 1, 1, 1), 1.0f, 0, global);
}

void RenderPointLightFaces(ShadowMapJobHeader& header, ShaderGlobalState& global, GfxDevice& device)
{
    BuiltinShaderValues& values = device.GetBuiltinParamValues();
    // The inverse range in w scales a distance to 0..1 within the light's range: range 10 stores
    // 0.1.
    values.GetVector(kShadowVecLightPositionRange) =
        Vector4f(header.lightPosition.x, header.lightPosition.y, header.lightPosition.z, 1.0f / header.range);
    values.GetVector(kShadowVecWorldSpaceLightPos0) =
        Vector4f(header.lightPosition.x, header.lightPosition.y, header.lightPosition.z, 1.0f);
    for (int face = 0; face < 6; ++face)
    {
        RenderTexture::SetActive(header.shadowMap, 0, face, kSetActiveDontRestore);
        ClearShadowMap(global);
        // The event runs once per map, not once per face: after the first clear and before the
        // first caster.
        if (face == 0)
            RunLightEvent(header.light, kLightEventBeforeShadowMap, global);
        device.SetProjectionMatrix(header.faceProjections[face]);
        device.SetViewMatrix(header.faceViews[face]);
        Matrix4x4f clip = header.faceProjections[face];
        clip.MultiplyInPlace(header.faceViews[face]);
        Plane planes[kFrustumPlaneCount];
        ExtractFrustumPlanes(clip, planes);
        // Bit 0 is reused for each face to mean "seen by this face", so every face draws as split
        // 0. Only the first four planes are tested. The masks are overwritten in the header and
        // afterwards hold the last face's answer.
        for (ShadowCasterPart& part : header.parts)
            part.cascadeMask = IntersectAABBPlanes(*part.bounds, planes, 4) ? 1u : 0u;
        SetShadowProjectionParams(global, Vector4f(0, std::min(header.range * 0.01f, 0.01f), header.range * 1.01f, 0));
        RenderShadowCasters(0, DrawContext(header, global));
    }
}

void RenderDirectionalCascades(ShadowMapJobHeader& header, ShaderGlobalState& global, GfxDevice& device)
{
    BuiltinShaderValues& values = device.GetBuiltinParamValues();
    // A w of 0 marks a direction; spot and point lights store a position with w 1.
    values.GetVector(kShadowVecWorldSpaceLightPos0) =
        Vector4f(header.lightForward.x, header.lightForward.y, header.lightForward.z, 0.0f);
    RenderTexture::SetActive(header.shadowMap, 0, -1, kSetActiveDontRestore);
    ClearShadowMap(global);
    RunLightEvent(header.light, kLightEventBeforeShadowMap, global);
    const ShadowCascadeLayout& layout = header.layout;
    const bool softBias = header.shadowType == 2 && GetGraphicsCaps().shaderLevel > 29 &&
                          GetGraphicsCaps().hasShadowCascades && AreShadowsEnabled();
    for (int k = 0; k < header.cascadesDone; ++k)
    {
        const ShadowCascadeInfo& cascade = header.cascades[k];
        // A cascade that could not be fitted is skipped, and its cell keeps the cleared far depth.
        if (!cascade.valid)
            continue;
        device.SetProjectionMatrix(cascade.projection);
        device.SetViewMatrix(cascade.view);
        // Cells fill row by row. With two columns, cascade 3 lands in column 1, row 1; with
        // 1024-texel cells its viewport starts at (1024, 1024).
        const int column = k % layout.columns, row = k / layout.columns;
        // A lone cascade leaves a one-texel border at the cleared depth, so lookups at the map's
        // edge find no caster: a 2048 cell draws 2046 texels from (1, 1).
        if (header.splits.cascadeCount == 1)
            device.SetViewport(RectInt{1, 1, layout.cellWidth - 2, layout.cellHeight - 2});
        else
            device.SetViewport(RectInt{column * layout.cellWidth, row * layout.cellHeight, layout.cellWidth,
                                       layout.cellHeight});
        // The depth scale the GPU applies to this projection (halved where depth runs 0..1).
        const float depthScale = device.GetDeviceProjectionMatrix().m_Data[10];
        // The normal bias is given in texels and scaled by the larger texel side, so coarser
        // cascades get a larger offset. A bias of 0.4 with texels of 0.05 gives 0.02, or 0.05 with
        // the soft factor of 2.5.
        const float normalBias = header.normalBias * (softBias ? 2.5f : 1.0f);
        // The depth scale turns the bias from world units into clip depth: bias 0.05 with a scale
        // of -0.02 gives 0.001. It is read back from the device, so the cascade's projection must
        // be set first.
        values.GetVector(kShadowVecLightShadowBias) = Vector4f(
            -header.bias * depthScale, 1.0f, normalBias * std::max(cascade.texelSize[0], cascade.texelSize[1]), 0.0f);
        SetShadowProjectionParams(global, Vector4f(0, cascade.nearPlane, cascade.farPlane, 0));
        RenderShadowCasters(k, DrawContext(header, global));
    }
}

void RenderSpotLight(ShadowMapJobHeader& header, ShaderGlobalState& global, GfxDevice& device)
{
    BuiltinShaderValues& values = device.GetBuiltinParamValues();
    values.GetVector(kShadowVecWorldSpaceLightPos0) =
        Vector4f(header.lightPosition.x, header.lightPosition.y, header.lightPosition.z, 1.0f);
    RenderTexture::SetActive(header.shadowMap, 0, -1, kSetActiveDontRestore);
    ClearShadowMap(global);
    RunLightEvent(header.light, kLightEventBeforeShadowMap, global);
    device.SetProjectionMatrix(header.spotProjection);
    device.SetViewMatrix(header.spotView);
    // A device whose clip depth runs -1..1 (the same orientation as the projection) spreads depth over
    // twice the range: the bias doubles with it.
    const float bias = GetGraphicsCaps().usesOpenGLConventions ? 2.0f * header.bias : header.bias;
    // Spot lights use only the depth bias; the z component, which carries the normal offset for
    // cascades, stays 0.
    values.GetVector(kShadowVecLightShadowBias) = Vector4f(bias, 0, 0, 0);
    SetShadowProjectionParams(global, Vector4f(0, header.range * 0.04f, header.range, 0));
    RenderShadowCasters(0, DrawContext(header, global));
}
} // namespace

// The starting values matter where the job may write nothing: the caster box is inverted so that
// it can grow, no cascade counts as done, and the texture is null until rendering succeeds.
ShadowMapJobHeader::ShadowMapJobHeader()
    : culling(nullptr), visibleLight(nullptr), light(nullptr), cull{}, width(0), height(0), isCube(false),
      resolutionShift(0), format(kShadowFormatNative),
      casterBounds(Vector3f(std::numeric_limits<float>::infinity(), std::numeric_limits<float>::infinity(),
                            std::numeric_limits<float>::infinity()),
                   Vector3f(-std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity(),
                            -std::numeric_limits<float>::infinity())),
      parts(kMemShadow), passes(kMemShadow), lightType(0), range(0), shadowType(0), bias(0), normalBias(0),
      lightPosition(0, 0, 0), lightForward(0, 0, 1), lightRotation(0, 0, 0, 1), casters(kMemShadow),
      materials(kMemShadow), shadowMap(nullptr), cascades{}, splits{}, layout{1, 1, 0, 0}, cascadesDone(0),
      shadowProjection(0), nearPlaneOffset(0)
{
    for (Matrix4x4f& matrix : shadowMatrices)
        matrix.SetIdentity();
}

// Answers null when there is nothing to render; otherwise the caller owns the header. The culling
// results and the visible light are kept by pointer, so both must stay alive and unchanged until
// rendering is done.
ShadowMapJobHeader* ScheduleShadowMapRendering(Camera& camera, const CullResults& culling,
                                               const CulledLight& visibleLight, const MinMaxAABB& receiverBounds)
{
    if (IsEmptyShadowBox(receiverBounds) || visibleLight.shadowedLight == nullptr || visibleLight.light == nullptr)
        return nullptr;
    ShadowMapJobHeader* header = ZentuNew<ShadowMapJobHeader>(kMemTempJobAlloc);
    header->culling = &culling;
    header->visibleLight = &visibleLight;
    header->light = static_cast<const Light*>(visibleLight.light);
    header->receiverBounds = receiverBounds;
    PrepareShadowCasterCulling(&camera, culling.sceneCullParameters, header->cull);
    header->cull.replacementShader = culling.replacementShader;
    header->cull.replacementTag = culling.replacementTag;
    CopyLightValues(*header->light, *header);
    header->resolutionShift = 3 - header->light->GetShadowResolution();
    const QualitySetting* quality = QualityLevelOfShadows();
    header->shadowProjection = quality != nullptr ? quality->shadowProjection : 0;
    header->nearPlaneOffset = quality != nullptr ? quality->shadowNearPlaneOffset : 0.0f;
    // Reads the light type, near clip and shadow distance from the header, so the culling set-up
    // and CopyLightValues must have run before it.
    InitSplits(camera, *header);

    ShadowedLight& shadowed = *visibleLight.shadowedLight;
    // The caster lists are written by a culling job, so they may be read only after its fence. The
    // callbacks run next, before the lists are copied, so that their changes still reach the map.
    SyncFence(shadowed.casterFence);
    GetShadowCasterCallbacks().Invoke(shadowed, culling);
    // Size and format are chosen only when there are casters. No job holds the header at this
    // point, so on failure it can be released directly.
    if (!AddCasters(const_cast<CullResults&>(culling), shadowed, *header) || !ChooseSizeAndFormat(visibleLight, *header))
    {
        header->Release(kMemTempJobAlloc);
        return nullptr;
    }
    header->spotCotangent = header->light->GetSpotCotangent();
    // From here the job writes to the header; other threads must not use its results until
    // setupFence has been synced.
    ScheduleJob(header->setupFence, PrepareShadowMapJobFunc, header);
    return header;
}

void PrepareShadowMapJob(ShadowMapJobHeader& header)
{
    // Parts come first, because the directional set-up reads both the parts and the caster box.
    // With no parts the matrices are not needed and the job ends.
    BuildParts(header);
    if (header.parts.empty())
        return;
    switch (header.lightType)
    {
        case kLightSpot: PrepareSpotLight(header, header.spotCotangent); break;
        case kLightPoint: PreparePointLight(header); break;
        case kLightDirectional: PrepareDirectionalLight(header); break;
        default: break;
    }
}

// Gets the texture, waits for the job, draws with adjusted device state and puts that state back.
// Null means that no texture could be had; the fence is then still unsynced, which the release
// handles. On success the texture is not returned to the pool here.
RenderTexture* RenderShadowMap(ShadowMapJobHeader& header, ShaderGlobalState& global)
{
    TempRenderTexturePool* pool = GetTempRenderTexturePool();
    if (pool == nullptr)
        return nullptr;
    RenderTexture* map = pool->GetTempBuffer(header.width, header.height, 1, header.format,
                                             header.isCube ? TempRenderTexturePool::kCube : 0u,
                                             TempRenderTexturePool::kReadWriteLinear, 1);
    if (map == nullptr)
        return nullptr;
    map->SetName("Shadowmap");
    // Pooled textures can carry an earlier user's settings, so the filter is set in both cases,
    // not only when filtering is wanted.
    map->SetFilterMode(UsesBilinearFilter(header) ? 1 : 0);
    map->ApplySettings();
    // A texture that cannot be created goes straight back to the pool, and the header's pointer
    // stays null.
    if (!map->IsCreated() && !map->Create())
    {
        pool->ReleaseTempBuffer(map);
        return nullptr;
    }
    header.shadowMap = map;
    // Size and format were fixed before the job started, so the texture above needed no wait.
    // Everything drawn below reads what the job wrote.
    SyncFence(header.setupFence);

    GfxDevice& device = *GetGfxDevice();
    const bool wireframe = device.GetWireframe();
    // Wireframe would leave holes in the casters' depth.
    device.SetWireframe(false);
    const bool revertBackfacing = device.GetRevertBackfacing();
    // The cube face bases are pure rotations, while the spot view also mirrors z. Triangle winding
    // therefore comes out reversed on cube faces, and culling has to be turned round with it.
    if (header.lightType == kLightPoint)
        device.SetRevertBackfacing(true);
    // The other users of the caster passes (the camera's depth texture) draw without this light's bias.
    const Vector4f bias = device.GetBuiltinParamValues().GetVector(kShadowVecLightShadowBias);
    switch (header.lightType)
    {
        case kLightPoint: RenderPointLightFaces(header, global, device); break;
        case kLightDirectional: RenderDirectionalCascades(header, global, device); break;
        default: RenderSpotLight(header, global, device); break;
    }
    device.GetBuiltinParamValues().GetVector(kShadowVecLightShadowBias) = bias;
    device.SetRevertBackfacing(revertBackfacing);
    // This runs while the map is still the active target, with the bias and face culling already
    // restored but wireframe still off.
    RunLightEvent(header.light, kLightEventAfterShadowMap, global);
    device.SetWireframe(wireframe);
    return map;
}

// One shared instance, created on the first call; ScheduleShadowMapRendering invokes it for each
// light that reaches its caster set-up.
ShadowCasterCallbacks& GetShadowCasterCallbacks()
{
    static ShadowCasterCallbacks s_Callbacks;
    return s_Callbacks;
}

// Copies everything by value except the texture pointer, so the result outlives the header. It
// does not wait for the job: call it after RenderShadowMap, which syncs the fence and sets the
// texture.
void FillShadowMapResult(const ShadowMapJobHeader& header, ShadowMapResult& result)
{
    result.shadowMap = header.shadowMap;
    for (int k = 0; k < 4; ++k)
    {
        result.shadowMatrices[k] = header.shadowMatrices[k];
        result.splitSpheres[k] = header.splitSpheres[k];
    }
    for (int k = 0; k < 5; ++k)
        result.splitDistances[k] = header.splits.distances[k];
    result.cascadeCount = header.splits.cascadeCount;
}

void ReleaseShadowMapJobHeader(ShadowMapJobHeader* header)
{
    if (header == nullptr)
        return;
    // The job may still be writing to the header, for instance when the map was never rendered, so
    // its memory must not go before the fence is done.
    SyncFence(header->setupFence);
    // With a device, the header is handed over as an async command argument, and the device takes
    // care of its release. Either way the caller must not use the pointer again.
    if (GfxDevice* device = GetGfxDevice())
        device->ReleaseAsyncCommandArg(header);
    else
        header->Release(kMemTempJobAlloc);
}

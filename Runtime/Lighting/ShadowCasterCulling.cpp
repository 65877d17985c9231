/*
 * Finds, for each shadowed light, the renderers whose shadows can reach the camera's view.
 * CullShadowCasters builds one ShadowCullData from the camera, then for each light derives caster
 * planes, allocates index lists and schedules jobs over ranges of nodes. A job leaves its
 * survivors in its own part of a list, and the list sizes are valid only after the combine step
 * has closed the gaps. The jobs keep pointers to the scene parameters and to the light, so both
 * must stay in place until that step has run. The shadow sphere arithmetic is shared by this
 * set-up and the shadow fade values.
 */
#include "Runtime/Lighting/ShadowCasterCulling.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "Runtime/Camera/BaseRenderer.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraUtility.h"
#include "Runtime/Camera/RendererScene.h"
#include "Runtime/Camera/SceneCulling.h"
#include "Runtime/Core/Memory/Memory.h"
#include "Runtime/Core/Threads/JobRange.h"
#include "Runtime/Player/QualitySettings.h"

namespace
{
enum FrustumPlaneIndex
{
    kPlaneLeft = 0,
    kPlaneRight = 1,
    kPlaneBottom = 2,
    kPlaneTop = 3,
    kPlaneNear = 4,
    kPlaneFar = 5
};
// The side planes in ring order: each is adjacent to the next.
const int kSidePlaneRing[4] = {kPlaneLeft, kPlaneBottom, kPlaneRight, kPlaneTop};
// Outward clip-space direction of each plane, in plane index order, with near at z -1 and far at z
// +1. Adding the directions of three adjoining planes gives a corner: left + bottom + far is (-1,
// -1, 1).
const Vector3f kPlaneClipDirections[kFrustumPlaneCount] = {Vector3f(-1, 0, 0), Vector3f(1, 0, 0), Vector3f(0, -1, 0),
                                                           Vector3f(0, 1, 0),  Vector3f(0, 0, -1), Vector3f(0, 0, 1)};

Vector3f ClipToWorldPoint(const Matrix4x4f& clipToWorld, const Vector3f& clip)
{
    const float* m = clipToWorld.m_Data;
    // The bottom row of the column-major matrix gives the homogeneous w. A w near zero has no
    // finite point, so the world origin is returned instead of dividing by it.
    const float w = m[3] * clip.x + m[7] * clip.y + m[11] * clip.z + m[15];
    if (std::fabs(w) <= 1e-7f)
        return Vector3f(0, 0, 0);
    return clipToWorld.MultiplyPoint3(clip) / w;
}

struct PlaneBuilder
{
    Plane* out;
    int count;
    void Add(const Plane& plane)
    {
        // Planes beyond the capacity of the output array are dropped. Leaving a plane out only
        // lets more casters through, so it costs drawing time but loses no shadow.
        if (count < kMaxCullingPlanes)
            out[count++] = plane;
    }
};

struct EdgeContext
{
    bool orthographic;
    const Plane* frustumPlanes;
    const Matrix4x4f* clipToWorld;
    Vector3f cameraPosition;
    bool directional;
    Vector3f lightVector;
    float nearScale, farScale;
};

Vector3f EdgeEndPoint(const EdgeContext& context, const Vector3f& clip)
{
    const Vector3f point = ClipToWorldPoint(*context.clipToWorld, clip);
    if (context.orthographic)
        return point;
    const float scale = clip.z < 0.0f ? context.nearScale : context.farScale;
    return context.cameraPosition + (point - context.cameraPosition) * scale;
}

// The plane through the edge shared by planes a and b that also contains the light (its direction or
// its position), facing the inside of both planes.
void AddEdgePlane(const EdgeContext& context, int a, int b, int c, PlaneBuilder& builder)
{
    // The sum of the two plane directions fixes two clip coordinates, and minus or plus c picks
    // the two ends of the edge. This needs c to be a plane that crosses the edge, not one parallel
    // to a or b.
    const Vector3f side = kPlaneClipDirections[a] + kPlaneClipDirections[b];
    const Vector3f first = EdgeEndPoint(context, side - kPlaneClipDirections[c]);
    const Vector3f second = EdgeEndPoint(context, side + kPlaneClipDirections[c]);
    Vector3f edge = second - first;
    Vector3f normal;
    if (context.directional)
    {
        const float length = Magnitude(edge);
        edge = length > 1e-5f ? edge / length : Vector3f(0, 0, 0);
        normal = Cross(edge, context.lightVector);
        const float normalLength = Magnitude(normal);
        // With both vectors of unit length this is the sine of the angle between edge and light.
        // An edge almost parallel to the light, or one of zero length, spans no plane with it and
        // is left out.
        if (normalLength < 0.001f)
            return;
        normal = normal / normalLength;
    }
    else
    {
        normal = NormalizeSafe(Cross(edge, context.lightVector - first));
    }
    // The cross product's sign depends on the order of the end points. The sum of the two inward
    // normals points into the frustum, so a normal opposing it is turned round.
    if (Dot(normal, context.frustumPlanes[a].normal + context.frustumPlanes[b].normal) < 0.0f)
        normal = normal * -1.0f;
    builder.Add(Plane(normal, -Dot(normal, first)));
}

Matrix4x4f WithoutScale(const Matrix4x4f& worldToLocal)
{
    // Each row of a world-to-local matrix carries 1 / scale of its axis: normalising the rows removes it.
    Matrix4x4f result = worldToLocal;
    // The translation column is divided as well, which puts local positions in world units: a
    // light at x = 10 with scale 2 has the row (0.5, 0, 0, -5), which becomes (1, 0, 0, -10). A
    // row of almost zero length stays unchanged to avoid the division.
    for (int row = 0; row < 3; ++row)
    {
        const float length = Magnitude(Vector3f(result.Get(row, 0), result.Get(row, 1), result.Get(row, 2)));
        if (length <= 1e-7f)
            continue;
        for (int column = 0; column < 4; ++column)
            result.Get(row, column) /= length;
    }
    return result;
}

// ---- Jobs -------------------------------------------------------------------------------------------

struct CasterCullingRange
{
    // Index into the renderer sources and the light's caster lists alike. The node range is half
    // open, [first, end), and passed is written by the job for the combine step to read.
    int source;
    int first;
    int end;
    int passed;
};

struct LightCasterJobs
{
    // Not owned, like scene below. The remaining members are copies or per-job results, so the
    // ShadowCullData they come from need not outlive the scheduling call.
    ShadowedLight* light;
    const SceneCullingParameters* scene;
    ShadowCasterFilter filter;
    int lightType;
    Vector3f position;
    float range;
    Plane spotPlanes[kFrustumPlaneCount];
    // A source is split into at most 16 ranges, which is the size of the local array in
    // CreateLightCasterJobs. The two sizes must change together.
    CasterCullingRange ranges[kCullSourceCount * 16];
    int rangeCount;
};

// Narrows the casters to the light's own volume: a point light takes boxes nearer than its range,
// compared as squares to avoid a root, and a spot light takes boxes meeting its cone's frustum.
// Other types have no such volume and depend on the caster planes alone.
bool PassesLightShape(const LightCasterJobs& jobs, const AABB& bounds)
{
    if (jobs.lightType == kCulledLightPoint)
        return SqrDistanceToAABB(jobs.position, bounds) < jobs.range * jobs.range;
    if (jobs.lightType == kCulledLightSpot)
        return IntersectAABBFrustum(bounds, jobs.spotPlanes);
    return true;
}

void CullLightCastersRange(void* userData, unsigned index)
{
    LightCasterJobs& jobs = *static_cast<LightCasterJobs*>(userData);
    CasterCullingRange& range = jobs.ranges[index];
    const RendererCullData& source = jobs.scene->renderers[range.source];
    // The slice is a view into the shared list that starts at the range's own first node. As a
    // range can pass no more nodes than it holds, parallel jobs cannot run into each other's part.
    // The indices stored are those of the whole source, not relative to the slice.
    IndexList slice{jobs.light->casterLists[range.source].indices + range.first, 0, range.end - range.first};
    const SceneCullingParameters& lightParameters = jobs.light->cullParameters;
    FrustumCullRange(slice, lightParameters, source.bounds, range.first, range.end);
    CompactIndicesByCullTest(lightParameters, source.nodes, source.bounds, slice);
    int kept = 0;
    for (int k = 0; k < slice.size; ++k)
    {
        // Compacts in place: kept never gets ahead of k, so an index is read before its place can
        // be overwritten.
        const int i = slice.indices[k];
        if (PassesShadowCasterTest(source.nodes[i], source.bounds[i], jobs.filter) &&
            PassesLightShape(jobs, source.bounds[i]))
            slice.indices[kept++] = i;
    }
    slice.size = kept;
    // The custom callback runs last and sees only the nodes that passed the tests above. It gets
    // the slice itself, and so the passed count is read after it.
    if (jobs.lightType == kCulledLightDirectional && jobs.scene->customCull != nullptr)
        jobs.scene->customCull(source.nodes, source.bounds, slice, jobs.scene->customCullUserData);
    range.passed = slice.size;
}

// Moves each list's slices down behind its first one and frees the job record.
void CombineCulledIndices(void* userData)
{
    LightCasterJobs* jobs = static_cast<LightCasterJobs*>(userData);
    for (int r = 0; r < jobs->rangeCount; ++r)
    {
        // Ranges must be visited in ascending order within a source, so that list.size is never
        // above range.first and a move cannot overwrite a later slice. If 100 nodes pass from [0,
        // 5000) and 30 from [5000, 10000), the second slice moves from 5000 to 100 and the size
        // becomes 130. Source and target may overlap, hence memmove.
        const CasterCullingRange& range = jobs->ranges[r];
        IndexList& list = jobs->light->casterLists[range.source];
        if (range.first != list.size)
            std::memmove(list.indices + list.size, list.indices + range.first, size_t(range.passed) * sizeof(int32_t));
        list.size += range.passed;
    }
    ZentuDelete(jobs, kMemCulling);
}

// Reserves room for the whole source, because the jobs write at offsets equal to their first node,
// whatever number passes. The size stays 0 until the combine step adds up the slices.
void AllocateCasterList(IndexList& list, size_t count)
{
    list.indices = count > 0 ? static_cast<int32_t*>(AllocateWithLabel(count * sizeof(int32_t), 16, kMemCulling))
                             : nullptr;
    list.size = 0;
    list.reservedSize = int32_t(count);
}

Vector3f LightDirection(const CulledLight& light)
{
    // The third row of world-to-local is the light's z axis in world space (scale removed).
    const Matrix4x4f rotation = WithoutScale(light.worldToLocal);
    return Vector3f(rotation.Get(2, 0), rotation.Get(2, 1), rotation.Get(2, 2));
}

void SetupShadowedLightCulling(const ShadowCullData& data, const SceneCullingParameters& parameters,
                               const CulledLight& culled, ShadowedLight& light)
{
    // The light works on its own copy, because the camera's culling planes are replaced below and
    // other lights still need the original parameters.
    light.cullParameters = parameters;
    const bool directional = culled.type == kCulledLightDirectional;
    const Vector3f lightVector = directional ? LightDirection(culled) : culled.position;
    SceneCullingParameters& own = light.cullParameters;
    own.cullingPlaneCount = CalculateShadowCasterCullingPlanes(
        data.orthographic, data.planes, data.clipToWorld, data.cullingPosition, culled.type, lightVector, nullptr,
        1.0f, data.shadowDistanceOverFar, own.cullingPlanes);
    PrepareCullingPlanes(own);
    // Layer distances have their own rule for casters (0: no limit), applied by the caster test.
    own.layerCullMode = kLayerCullNone;
    // Runs even when there are no nodes at all, so that the early return in
    // ScheduleLightCasterJobs leaves valid empty lists behind.
    for (int s = 0; s < kCullSourceCount; ++s)
        AllocateCasterList(light.casterLists[s], parameters.renderers[s].count);
}

LightCasterJobs* CreateLightCasterJobs(const ShadowCullData& data, const SceneCullingParameters& parameters,
                                       const CulledLight& culled, ShadowedLight& light, bool isForward)
{
    LightCasterJobs* jobs = ZentuNew<LightCasterJobs>(kMemCulling);
    jobs->light = &light;
    jobs->scene = &parameters;
    jobs->lightType = culled.type;
    jobs->position = culled.position;
    jobs->range = culled.range;
    ShadowCasterFilter& filter = jobs->filter;
    filter.layerMask = culled.cullingMask & parameters.cullingMask;
    filter.skipLightmapped = culled.bakeState == 1 && isForward;
    std::memcpy(filter.layerCullDistances, data.layerCullDistances, sizeof(filter.layerCullDistances));
    filter.sphericalLayerCulling = data.sphericalLayerCulling;
    filter.cullingPosition = data.cullingPosition;
    filter.farPlaneNormal = data.planes[kPlaneFar].normal;
    filter.viewOriginTerm = data.viewOriginTerm;
    if (culled.type == kCulledLightSpot)
    {
        // Cotangent of half the cone angle, which is the scale the projection needs: 90 degrees
        // gives 1, 60 degrees about 1.73.
        const float cotangent = 1.0f / std::tan(culled.spotAngle * 0.5f * float(M_PI / 180.0));
        Matrix4x4f projection, view, clip;
        projection.SetPerspectiveCotan(cotangent, 1e-4f, culled.range);
        // The projection looks down negative z while the light shines along its positive z, so z
        // is flipped after the move to light space. Scale is taken out of the light's matrix so
        // that its range is measured in world units.
        view.SetScale(Vector3f(1, 1, -1));
        view.MultiplyInPlace(WithoutScale(culled.worldToLocal));
        clip = projection;
        clip.MultiplyInPlace(view);
        ExtractFrustumPlanes(clip, jobs->spotPlanes);
    }
    jobs->rangeCount = 0;
    for (int s = 0; s < kCullSourceCount; ++s)
    {
        const int64_t count = int64_t(parameters.renderers[s].count);
        // Empty sources get no range. The caller has already checked that at least one source has
        // nodes, so rangeCount ends above zero.
        if (count == 0)
            continue;
        JobRange ranges[16];
        const int made = PrepareJobRanges(ranges, count, kMinimumCastersPerJob);
        for (int r = 0; r < made; ++r)
        {
            jobs->ranges[jobs->rangeCount++] =
                CasterCullingRange{s, int(ranges[r].start), int(ranges[r].start + ranges[r].count), 0};
        }
    }
    return jobs;
}

void ScheduleLightCasterJobs(const ShadowCullData& data, const SceneCullingParameters& parameters,
                             const CulledLight& culled, ShadowedLight& light, bool isForward, const JobFence& dependency)
{
    SetupShadowedLightCulling(data, parameters, culled, light);
    if (CountNonEmptyNodeLists(parameters.renderers) == 0)
        return;
    LightCasterJobs* jobs = CreateLightCasterJobs(data, parameters, culled, light, isForward);
    // From here on the record belongs to the jobs, and CombineCulledIndices deletes it. It must
    // not be used after this call.
    ScheduleJobForEachWithCombineDepends(light.casterFence, CullLightCastersRange, jobs, jobs->rangeCount, dependency,
                                         CombineCulledIndices);
}

int CurrentShadowProjection()
{
    const QualitySettings* quality = GetQualitySettingsOrNull();
    // Without quality settings this falls back to 0, close fit, for which CalculateShadowSphere
    // makes no sphere.
    return quality != nullptr ? quality->GetCurrent().shadowProjection : 0;
}
} // namespace

void PrepareShadowCasterCulling(const Camera* camera, const SceneCullingParameters& parameters, ShadowCullData& data)
{
    data = ShadowCullData{};
    data.cameraProjection.SetIdentity();
    data.cameraToWorld.SetIdentity();
    data.replacementTag = -1;
    data.cullingPosition = parameters.cullingPosition;
    const float forwardLength = Magnitude(parameters.cullingForward);
    data.cameraForward = forwardLength > 1e-5f ? parameters.cullingForward / forwardLength : Vector3f(0, 0, 0);
    data.shadowDistance = parameters.shadowDistance;
    data.nearClip = parameters.nearClip;
    data.farClip = parameters.farClip;
    data.shadowDistanceOverFar = parameters.shadowDistance / parameters.farClip;
    data.orthographic = parameters.lodParameters.isOrthographic != 0;
    data.fieldOfView = parameters.lodParameters.fieldOfView;
    data.cameraWorldToClip = parameters.worldToClipMatrix;
    data.shadowWorldToClip = parameters.worldToClipMatrix;
    InvertMatrixFull(data.shadowWorldToClip, data.clipToWorld);

    if (camera != nullptr)
    {
        const Rectf pixels = camera->GetPixelRect();
        data.pixelWidth = pixels.width;
        data.pixelHeight = pixels.height;
        std::memcpy(data.layerCullDistances, camera->GetLayerCullDistances(), sizeof(data.layerCullDistances));
        data.sphericalLayerCulling = camera->GetLayerCullSpherical();
        camera->CalculateProjectionMatrix(data.nearClip, data.farClip, data.cameraProjection);
        data.cameraToWorld = camera->GetCameraToWorldMatrix();
        // An oblique or off-centre projection makes a frustum whose edges do not meet at the camera: the
        // caster planes need one that does.
        const float ratio = data.farClip / data.nearClip;
        for (int i = 0; i < 4 && !data.orthographic; ++i)
        {
            const Vector3f clip(i == 1 || i == 2 ? 1.0f : -1.0f, i >= 2 ? 1.0f : -1.0f, -1.0f);
            const Vector3f nearCorner = ClipToWorldPoint(data.clipToWorld, clip);
            const Vector3f farCorner = ClipToWorldPoint(data.clipToWorld, Vector3f(clip.x, clip.y, 1.0f));
            const Vector3f predicted = data.cullingPosition + (nearCorner - data.cullingPosition) * ratio;
            // Both sides are squared, so 0.01 allows a miss of a tenth of the edge's length. One
            // corner beyond that is enough to rebuild the matrix from the camera's clip distances.
            // cameraWorldToClip keeps the matrix that was passed in.
            if (SqrMagnitude(predicted - farCorner) > 0.01f * SqrMagnitude(farCorner - nearCorner))
            {
                Matrix4x4f projection;
                camera->CalculateProjectionMatrix(data.nearClip, data.farClip, projection);
                data.shadowWorldToClip = projection;
                data.shadowWorldToClip.MultiplyInPlace(camera->GetWorldToCameraMatrix());
                InvertMatrixFull(data.shadowWorldToClip, data.clipToWorld);
                break;
            }
        }
    }

    // Must follow the possible rebuild above. The near and far planes from the matrix are then
    // replaced by planes square to the view direction.
    ExtractFrustumPlanes(data.shadowWorldToClip, data.planes);
    const Vector3f& forward = data.cameraForward;
    data.viewOriginTerm = Dot(forward, data.cullingPosition);
    data.planes[kPlaneNear] = Plane(forward, -Dot(forward, data.cullingPosition + forward * data.nearClip));
    // A point passes while its depth along the view is at most the shadow distance. With the
    // camera at 10 along forward and a shadow distance of 50 the term is 60, and a point at 60
    // lies exactly on the plane.
    data.planes[kPlaneFar] = Plane(forward * -1.0f, data.viewOriginTerm + data.shadowDistance);
    std::memcpy(data.cameraPlanes, data.planes, sizeof(data.planes));
    data.cameraPlanes[kPlaneFar].distance = data.viewOriginTerm + data.farClip;

    // Stays in place when there is no sphere, as CalculateShadowSphere then leaves its outputs
    // alone. The value is in effect unlimited, yet its square, 1e30, still fits a float.
    data.shadowSphereRadius = 1e15f;
    data.hasShadowSphere =
        CalculateShadowSphere(CurrentShadowProjection(), data.orthographic, data.fieldOfView, data.cullingPosition,
                              forward, data.shadowDistance, data.shadowSphereCenter, data.shadowSphereRadius)
            ? 1
            : 0;
    data.shadowSphereRadiusSquared = data.shadowSphereRadius * data.shadowSphereRadius;
}

int CalculateShadowCasterCullingPlanes(bool orthographic, const Plane frustumPlanes[kFrustumPlaneCount],
                                       const Matrix4x4f& clipToWorld, const Vector3f& cameraPosition, int lightType,
                                       const Vector3f& lightVector, const uint8_t excluded[kFrustumPlaneCount],
                                       float nearScale, float farScale, Plane out[kMaxCullingPlanes])
{
    // The frustum normals point inwards. Planes through which the light leaves the frustum are
    // kept, since nothing beyond them can shadow the inside; the others are dropped, and
    // silhouette planes close the sides instead. For light travelling down, (0, -1, 0), a bottom
    // plane with normal (0, 1, 0) gives -1 and stays, while the top plane gives 1 and goes, so
    // casters above the view survive.
    const bool directional = lightType == kCulledLightDirectional;
    PlaneBuilder builder{out, 0};
    bool facesLight[kFrustumPlaneCount] = {};
    bool usable[kFrustumPlaneCount] = {};
    auto isExcluded = [excluded](int i) { return excluded != nullptr && excluded[i] != 0; };
    for (int i = 0; i < kFrustumPlaneCount; ++i)
    {
        if (isExcluded(i))
            continue;
        Plane plane = frustumPlanes[i];
        if (directional)
        {
            facesLight[i] = Dot(plane.normal, lightVector) < 0.0f;
            usable[i] = true;
            if (facesLight[i])
                builder.Add(plane);
            continue;
        }
        // Signed distance of the light from the plane. A light at least 0.01 outside drops the
        // plane, because casters between it and the frustum lie outside too.
        const float s = plane.GetDistanceToPoint(lightVector);
        if (s <= -0.01f)
        {
            facesLight[i] = false;
            usable[i] = true;
            continue;
        }
        facesLight[i] = true;
        // A light within 0.01 of the plane keeps the plane but bars it from silhouette edges,
        // where light and edge would give an unreliable normal.
        usable[i] = s >= 0.01f;
        // Moves the plane outwards until it touches the light: for s = -0.004 the distance grows
        // by 0.004 and the light's own distance becomes 0.
        if (s < 0.0f)
            plane.distance -= s; // the light lies on the plane
        builder.Add(plane);
    }

    const EdgeContext context{orthographic, frustumPlanes, &clipToWorld, cameraPosition,
                              directional,  lightVector,   nearScale,    farScale};
    auto isSilhouette = [&](int a, int b) {
        // An edge is on the outline seen from the light when just one of its two planes is kept.
        return !isExcluded(a) && !isExcluded(b) && facesLight[a] != facesLight[b] && usable[a] && usable[b];
    };
    for (int j = 0; j < 4; ++j)
    {
        const int a = kSidePlaneRing[j], b = kSidePlaneRing[(j + 1) % 4];
        if (isSilhouette(a, b))
            AddEdgePlane(context, a, b, kPlaneFar, builder);
    }
    // The loop above covers the four edges between side planes, and this one the eight around the
    // near and far ends. The next plane in the ring crosses side b, so it serves to reach both
    // ends of the edge.
    for (int p : {int(kPlaneNear), int(kPlaneFar)})
    {
        for (int l = 0; l < 4; ++l)
        {
            const int b = kSidePlaneRing[l];
            if (isSilhouette(p, b))
                AddEdgePlane(context, p, b, kSidePlaneRing[(l + 1) % 4], builder);
        }
    }
    return builder.count;
}

float GetShadowSphereShift(bool orthographic, float fieldOfView)
{
    if (orthographic)
        return 0.4f;
    const float c = 1.0f - fieldOfView / 180.0f;
    if (c < 0.0f)
        return 0.0f;
    if (c > 1.0f)
        return 0.4f;
    return 0.4f * c;
}

bool CalculateShadowSphere(int shadowProjection, bool orthographic, float fieldOfView, const Vector3f& position,
                           const Vector3f& forward, float shadowDistance, Vector3f& center, float& radius)
{
    if (shadowProjection == 0)
        return false;
    const float shift = GetShadowSphereShift(orthographic, fieldOfView);
    // The sphere's front always touches the shadow distance, since shift and radius add up to it.
    // At 60 degrees and a distance of 150 the shift is about 0.267, so the centre lies 40 ahead
    // and the radius is 110. position may be the same object as center, as it is in
    // CalculateShadowFadeCenterAndType, so it must not be read after this line.
    center = position + forward * (shift * shadowDistance);
    radius = (1.0f - shift) * shadowDistance;
    return true;
}

void CalculateShadowFadeCenterAndType(const Camera& camera, Vector4f& out, float& distance, float& radius)
{
    distance = radius = camera.GetShadowDistance();
    Vector3f center = camera.GetPosition();
    const Matrix4x4f& worldToCamera = camera.GetWorldToCameraMatrix();
    // The camera looks down its negative z axis, so the world-space forward is the negated third
    // row of world-to-camera.
    const Vector3f forward =
        NormalizeSafe(Vector3f(-worldToCamera.Get(2, 0), -worldToCamera.Get(2, 1), -worldToCamera.Get(2, 2)));
    const bool sphere = CalculateShadowSphere(CurrentShadowProjection(), camera.GetOrthographic(),
                                              camera.GetFieldOfView(), center, forward, distance, center, radius);
    out = Vector4f(center.x, center.y, center.z, sphere ? 1.0f : 0.0f);
}

int CountNonEmptyNodeLists(const RendererCullData lists[kCullSourceCount])
{
    int count = 0;
    for (int s = 0; s < kCullSourceCount; ++s)
        count += lists[s].count != 0 ? 1 : 0;
    return count;
}

int ShadowCasterJobCount(int64_t nodes)
{
    // The ranges are thrown away. Splitting with the same call and minimum as
    // CreateLightCasterJobs keeps this count equal to the jobs made for one source.
    JobRange ranges[16];
    return PrepareJobRanges(ranges, nodes, kMinimumCastersPerJob);
}

bool PassesShadowCasterTest(const SceneNode& node, const AABB& bounds, const ShadowCasterFilter& filter)
{
    const BaseRenderer* renderer = node.renderer;
    if (renderer == nullptr || renderer->GetShadowCastingMode() == 0)
        return false;
    if (filter.skipLightmapped && !IsStaticLightmapIndexNone(renderer->GetLightmapIndex()))
        return false;
    // The mask keeps the layer within 0 to 31, so the shift and the distance lookup stay in range.
    const uint32_t layer = node.layer & 31;
    if ((filter.layerMask & (1u << layer)) == 0)
        return false;
    const float distance = filter.layerCullDistances[layer];
    if (distance == 0.0f)
        return true;
    if (filter.sphericalLayerCulling)
        return SqrMagnitude(bounds.m_Center - filter.cullingPosition) <= distance * distance;
    const Vector3f& n = filter.farPlaneNormal;
    const Vector3f& e = bounds.m_Extent;
    // Half the box's thickness along the view, so a box passes while its nearest part is within
    // the layer distance. With a distance of 100, a centre at depth 105 and a reach of 8 the sum
    // is 3, and the caster stays.
    const float reach = std::fabs(n.x) * e.x + std::fabs(n.y) * e.y + std::fabs(n.z) * e.z;
    return Dot(n, bounds.m_Center) + filter.viewOriginTerm + distance + reach >= 0.0f;
}

void CullShadowCasters(const SceneCullingParameters& parameters, CullResults& results, size_t first, size_t end,
                       bool isForward)
{
    if (parameters.renderingPath == 0 || first >= end) // vertex lit draws no shadows
        return;
    // Shared by the lights of this call and gone when it returns. That works because the
    // scheduling copies what the jobs need from it.
    ShadowCullData data;
    PrepareShadowCasterCulling(results.camera, parameters, data);
    for (size_t i = first; i < end; ++i)
    {
        ShadowedLight& light = results.shadowedLights[i];
        const CulledLight& culled = results.culledLights.lights[light.culledLightIndex];
        // A local light's casters come from the nodes the scene culling settles; a directional light's
        // jobs depend on nothing.
        const JobFence noDependency;
        const JobFence& dependency =
            culled.type == kCulledLightDirectional ? noDependency : results.rendererCullingFence;
        ScheduleLightCasterJobs(data, parameters, culled, light, isForward, dependency);
    }
}

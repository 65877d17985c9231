/*
 * Turns the light manager's list into one camera's ordered light records. CullLightsForCamera
 * drives the steps: candidates are split into directional lights and local ones with bounding
 * spheres, the directional records are appended, jobs test the spheres against the culling planes,
 * and once the fence is synced the local records follow. The local lights and their spheres are
 * parallel arrays, and the jobs, the LightVisibility lists and the local records name a light by
 * its index there. Each job packs its hits from the start of its own range, and a combine step
 * closes the gaps before the results are read.
 */
#include "Runtime/Lighting/LightCulling.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "Runtime/Camera/SceneCulling.h"
#include "Runtime/Core/Math/FrustumGeometry.h"
#include "Runtime/Core/Math/Plane.h"
#include "Runtime/Core/Memory/Memory.h"
#include "Runtime/Core/Threads/JobRange.h"
#include "Runtime/Core/Utilities/Logging.h"
#include "Runtime/Lighting/Light.h"
#include "Runtime/Lighting/ShadowCasterCulling.h"
#include "Runtime/Lighting/LightManager.h"

namespace
{
// Fewer lights per job cost more in scheduling than the tests they run.
constexpr int kMinimumLightsPerVisibilityJob = 16;
// Sizes the per-range arrays of LightVisibilityJobData, so the number of ranges must not exceed
// it.
constexpr int kMaxLightVisibilityJobs = 16;
constexpr float kMinimumLightIntensity = 0.001f;
// In viewport units, where 1 is the full width or height.
constexpr float kMinimumScreenRectSize = 1e-5f;

// Shared by all jobs of one cull. ScheduleLightVisibilityJobs allocates it and
// CombineLightVisibilityJobs frees it; the pointers refer to the caller's data and are not owned.
struct LightVisibilityJobData
{
    const SceneCullingParameters* camera;
    Light* const* lights;
    const Sphere* spheres;
    LightVisibility* output;
    JobRange ranges[kMaxLightVisibilityJobs];
    // Entry r is written only by the job of range r, and says how many elements from that range's
    // start are filled.
    int32_t visibleCounts[kMaxLightVisibilityJobs];
    int32_t nearCounts[kMaxLightVisibilityJobs];
    int rangeCount;
};

// With luminance 1, a shadowed light scores 16, so an unshadowed one must be more than 16 times as
// bright to beat it from a later place in the list.
float LightCullingScore(const Light& light)
{
    const float score = light.GetLuminance();
    return light.GetShadowType() != 0 ? score * 16.0f : score;
}

// 2 is fully baked, 1 mixed and 0 realtime. IsLightCandidate turns away every light that would
// give 2, so records built from the candidates hold 0 or 1.
int32_t LightBakeMode(const Light& light)
{
    if (light.GetType() == kLightArea)
        return 2;
    if (light.GetActuallyLightmapped())
        return light.GetLightmapping() == kLightmappingMixed ? 1 : 2;
    return 0;
}

bool LightHasCookie(const Light& light) { return static_cast<const Texture*>(light.GetCookie()) != nullptr; }

// The fields every record takes straight from its light.
void FillCulledLightSettings(CulledLight& record, const Light& light)
{
    // The record points at the light and its command buffers instead of copying them, so it is
    // usable only while the light lives.
    record.light = &light;
    record.commandBuffers = &light.GetCommandBuffers();
    record.shadowedLight = nullptr;
    // Whether the light is set up for shadows at all; castsShadows is separate and for local
    // lights depends on distance alone.
    record.hasShadowType = light.GetShadowType() != 0 ? 1 : 0;
    record.type = uint8_t(light.GetType());
    record.bakeState = LightBakeMode(light);
    record.renderMode = light.GetRenderMode();
    record.cullingMask = light.GetCullingMask();
    record.spotAngle = light.GetSpotAngle();
    record.baseImportance = light.GetLuminance();
    record.worldToLocal = light.GetWorldToLocalMatrix();
    record.hasCookie = LightHasCookie(light) ? 1 : 0;
}

void InitDirectionalCulledLight(CulledLight& record, const Light& light)
{
    // Must come before the settings are filled in, which it would otherwise wipe. Fields a
    // directional light has no use for, such as index, position and range, stay zero.
    std::memset(static_cast<void*>(&record), 0, sizeof(record));
    FillCulledLightSettings(record, light);
    record.castsShadows = 1;
    record.shadowsOnScreen = 1;
    const float infinity = std::numeric_limits<float>::infinity();
    // The second argument is the half-size, so the box covers all space: a directional light has
    // no limit to its reach.
    record.bounds = AABB(Vector3f(0.0f, 0.0f, 0.0f), Vector3f(infinity, infinity, infinity));
    record.screenRect = Vector4f(0.0f, 0.0f, 1.0f, 1.0f);
    record.offScreen = 0;
    record.fade = 1.0f;
}

// points[0] is the apex and points[1] to points[4] go round the base; ComputeLightScreenRect
// builds its faces on that order.
void GetSpotLightHullPoints(const Light& light, Vector3f points[5])
{
    GetPyramidPoints(light.GetLocalToWorldMatrix(), light.GetRange(), light.GetSpotCotangent(), points);
}

// What the record of a spot or point light needs of the camera beyond its planes.
struct LocalLightContext
{
    // Passes through the camera position and faces forward, so the distance to it is the depth in
    // view.
    Plane viewDepthPlane;
    float nearClip;
    float farClip;
    float shadowDistance;
    bool shadowDistanceBeyondNear;
};

// Derives the near, far and shadow flags from the depths at which the light starts and ends. The
// caller picks the group, rectangle and fade; a rectangle blanked here does not take the record
// out of its group, so the group counts stay right.
void InitLocalCulledLight(CulledLight& record, const Light& light, const Sphere& sphere, bool onScreen, int index,
                          const Vector4f& rect, float fade, const LocalLightContext& context)
{
    std::memset(static_cast<void*>(&record), 0, sizeof(record));
    FillCulledLightSettings(record, light);
    record.shadowsOnScreen = onScreen ? 1 : 0;
    record.screenRect = rect;
    record.fade = fade;
    record.index = index;
    record.position = light.GetWorldPosition();
    record.range = light.GetRange();
    record.offScreen = onScreen ? 0 : 1;

    const Vector3f& centre = sphere.m_Center;
    const float radius = sphere.m_Radius;
    const float depth = context.viewDepthPlane.GetDistanceToPoint(centre);
    float nearestDepth;
    if (light.GetType() == kLightPoint)
    {
        nearestDepth = depth - radius;
        record.bounds = AABB(centre, Vector3f(radius, radius, radius));
        // The factors 1.001 and 0.999 shift both clip planes slightly into the view, and 1.27
        // widens the sphere, so a light close to a plane counts as crossing it. With near 0.3,
        // depth 6 and radius 5, the sphere itself starts at 1, but 6 - 6.35 = -0.35 is below
        // 0.3003 and the flag is set.
        record.intersectsNear = context.nearClip * 1.001f >= depth - 1.27f * radius;
        record.intersectsFar = context.farClip * 0.999f <= depth + 1.27f * radius;
    }
    else
    {
        Vector3f hull[5];
        GetSpotLightHullPoints(light, hull);
        // Starting from opposite infinities lets the first hull point replace both limits.
        float minDepth = std::numeric_limits<float>::infinity();
        float maxDepth = -std::numeric_limits<float>::infinity();
        MinMaxAABB box = MinMaxAABB::Empty();
        for (const Vector3f& point : hull)
        {
            const float pointDepth = context.viewDepthPlane.GetDistanceToPoint(point);
            minDepth = std::min(minDepth, pointDepth);
            maxDepth = std::max(maxDepth, pointDepth);
            box.Encapsulate(point);
        }
        record.intersectsNear = context.nearClip * 1.001f >= minDepth;
        record.intersectsFar = context.farClip * 0.999f <= maxDepth;
        // Both the pyramid and the sphere enclose the light, so the later of their starts is the
        // closer estimate. A narrow spot at depth 20 with radius 12 that points away from the
        // camera starts at 20, not at 8.
        nearestDepth = std::max(minDepth, depth - radius);
        if (context.farClip < nearestDepth)
        {
            record.shadowsOnScreen = 0;
            record.screenRect = Vector4f(0.0f, 0.0f, 0.0f, 0.0f);
        }
        // Corners to centre and half-size: 2 to 6 on an axis becomes centre 4, half-size 2.
        record.bounds = AABB((box.m_Min + box.m_Max) * 0.5f, (box.m_Max - box.m_Min) * 0.5f);
    }
    // The light has to start before the shadow distance, not lie wholly within it: at depth 60
    // with radius 15 it starts at 45 and passes for a distance of 50.
    const bool shadowsVisible = nearestDepth < context.shadowDistance && context.shadowDistanceBeyondNear;
    record.castsShadows = shadowsVisible ? 1 : 0;
    // A mixed light that casts no visible shadow adds nothing the lightmaps do not already hold.
    if (record.bakeState == 1 && !shadowsVisible)
    {
        record.shadowsOnScreen = 0;
        record.screenRect = Vector4f(0.0f, 0.0f, 0.0f, 0.0f);
    }
}

// Sorts the lights of one range into visible, near and dropped. It runs alongside the jobs of
// other ranges, so it may write only to its own slice of the output and its own two counts.
void LightVisibilityJob(void* userData, unsigned rangeIndex)
{
    LightVisibilityJobData& data = *static_cast<LightVisibilityJobData*>(userData);
    const JobRange& range = data.ranges[rangeIndex];
    LightVisibility& output = *data.output;
    const SceneCullingParameters& camera = *data.camera;
    // Each range writes from its own start, so ranges never share an element.
    int32_t visibleCount = 0;
    int32_t nearCount = 0;
    const int64_t first = range.start;
    for (int64_t i = first; i < first + range.count; ++i)
    {
        const Sphere& sphere = data.spheres[i];
        // How far the centre lies outside the view is compared with the radius. For radius 10, a
        // value of 4 is visible, 15 is near, and 20 or more is dropped.
        const float outside = DistanceBehindNearestPlane(sphere.m_Center, camera.cullingPlanes, camera.cullingPlaneCount);
        const float radius = sphere.m_Radius;
        if (outside < radius)
        {
            const size_t slot = size_t(first + visibleCount++);
            output.visible[slot] = int32_t(i);
            // The rectangle is written even when it is invalid; rectValid tells FinishLightCulling
            // to treat the light as off screen.
            output.rectValid[slot] = ComputeLightScreenRect(*data.lights[i], camera, output.rects[slot]) ? 1 : 0;
        }
        else if (outside < 2.0f * radius)
        {
            const size_t slot = size_t(first + nearCount++);
            output.nearLights[slot] = int32_t(i);
            // Falls from 1 where the sphere just touches the view to 0 one radius further out:
            // radius 10 and distance 15 give 0.5. A zero radius cannot reach this division, as no
            // distance is both at least 0 and below 0.
            output.fades[slot] = 1.0f - (outside - radius) / radius;
        }
    }
    data.visibleCounts[rangeIndex] = visibleCount;
    data.nearCounts[rangeIndex] = nearCount;
}

// Closes the gaps between the slices once all ranges are done. With starts 0, 16 and 32 and
// visible counts 3, 5 and 2, the slices move to 0, 3 and 8, ten in total. Going through the ranges
// in ascending order keeps the candidate order and never overwrites a slice that has yet to move.
void CombineLightVisibilityJobs(void* userData)
{
    LightVisibilityJobData* data = static_cast<LightVisibilityJobData*>(userData);
    LightVisibility& output = *data->output;
    size_t visibleTotal = 0;
    size_t nearTotal = 0;
    for (int r = 0; r < data->rangeCount; ++r)
    {
        // Slices only move towards the front; each starts at or past what is already gathered.
        const size_t start = size_t(data->ranges[r].start);
        const size_t visible = size_t(data->visibleCounts[r]);
        // A slice can overlap its destination, for instance 16 elements moving from 16 to 15, so
        // memcpy would not do.
        std::memmove(output.visible.data() + visibleTotal, output.visible.data() + start, visible * sizeof(int32_t));
        std::memmove(output.rects.data() + visibleTotal, output.rects.data() + start, visible * sizeof(Vector4f));
        std::memmove(output.rectValid.data() + visibleTotal, output.rectValid.data() + start, visible);
        visibleTotal += visible;
        const size_t nearCount = size_t(data->nearCounts[r]);
        std::memmove(output.nearLights.data() + nearTotal, output.nearLights.data() + start, nearCount * sizeof(int32_t));
        std::memmove(output.fades.data() + nearTotal, output.fades.data() + start, nearCount * sizeof(float));
        nearTotal += nearCount;
    }
    // Trim only after the moves, because later slices can lie beyond the final size.
    output.visible.resize_uninitialized(visibleTotal);
    output.rects.resize_uninitialized(visibleTotal);
    output.rectValid.resize_uninitialized(visibleTotal);
    output.nearLights.resize_uninitialized(nearTotal);
    output.fades.resize_uninitialized(nearTotal);
    // This is the last use of the job data, which was allocated under the same label.
    ZentuDelete(data, kMemCulling);
}

// One light of the off-screen list: a candidate index and its fade.
struct OffScreenLight
{
    int32_t candidate;
    float fade;
};

// The count entry answers 0 while there is no light manager; the cull entry works on the manager
// directly and needs one to exist.
const LightCullingServices kLightManagerCullingServices = {
    []() { return GetLightManagerPtr() != nullptr ? GetLightManagerPtr()->Count() : 0; },
    [](const SceneCullingParameters& parameters, CullResults& results) {
        CullLightsForCamera(GetLightManager(), parameters, results.culledLights);
    },
    CullShadowCasters};
} // namespace

bool IsLightCandidate(const Light& light, uint32_t layerMask)
{
    if (light.GetType() == kLightArea)
        return false;
    // Mixed lights pass, as they still need a record for their realtime part.
    if (light.GetActuallyLightmapped() && light.GetLightmapping() != kLightmappingMixed)
        return false;
    // One shared layer is enough to keep the light.
    if ((light.GetCullingMask() & layerMask) == 0)
        return false;
    if (light.GetIntensity() < kMinimumLightIntensity)
        return false;
    return light.HasUsableShape();
}

int FindMainDirectionalLightIndex(Light* const* lights, int count)
{
    int best = -1;
    // Below any score a light of zero luminance can get, so even such a light can become the main
    // one.
    float bestScore = -1.0f;
    for (int i = 0; i < count; ++i)
    {
        // Only bars the light from being the main one; SelectMainDirectionalLight still gives it a
        // record.
        if (lights[i]->GetRenderMode() == kLightRenderNotImportant)
            continue;
        const float score = LightCullingScore(*lights[i]);
        if (score > bestScore)
        {
            bestScore = score;
            best = i;
        }
    }
    return best;
}

// Each push to local is paired with a push to spheres, since everything later uses one index for
// both.
void CullLights(LightManager& manager, uint32_t layerMask, dynamic_array<Light*>& directional,
                dynamic_array<Light*>& local, dynamic_array<Sphere>& spheres)
{
    manager.GetAllLights().ForEach([&](Light& light) {
        if (!IsLightCandidate(light, layerMask))
            return;
        switch (light.GetType())
        {
        case kLightDirectional:
            directional.push_back(&light);
            break;
        case kLightPoint:
            local.push_back(&light);
            spheres.push_back(Sphere{light.GetWorldPosition(), light.GetRange()});
            break;
        case kLightSpot:
            local.push_back(&light);
            // The sphere is centred on the apex and must reach the rim of the cone, which is
            // further away than the range along the axis. Range 10 with an inverse cosine of 2
            // gives radius 20.
            spheres.push_back(Sphere{light.GetWorldPosition(), light.GetRange() * light.GetSpotInverseCosine()});
            break;
        default:
            // Area lights were already turned away, so this catches other types; the light is
            // logged and left out of both lists.
            ErrorString("Unsupported light type", light.GetInstanceID());
            break;
        }
    });
}

// For lights A, B and C with B as the main one, the records come out as B, A, C. The set must hold
// no records on entry, because the directional count is taken from its total size.
void SelectMainDirectionalLight(Light* const* lights, int count, CulledLightSet& set)
{
    set.directionalShadows = 0;
    const int main = FindMainDirectionalLightIndex(lights, count);
    if (main >= 0)
        InitDirectionalCulledLight(set.lights.EmplaceBackSlot(), *lights[main]);
    set.hasMainLight = main >= 0 ? 1 : 0;
    for (int i = 0; i < count; ++i)
    {
        // Checked before the main light is skipped, so its shadows count too.
        if (lights[i]->GetShadowType() != 0)
            set.directionalShadows = 1;
        if (i != main)
            InitDirectionalCulledLight(set.lights.EmplaceBackSlot(), *lights[i]);
    }
    set.groupSizes[kDirectionalLights] = set.lights.size();
}

// Clips the faces of the light's hull against the near plane and takes the bounds of what is left
// after projection. A point light is measured by the cube around it, so its rectangle can be
// larger than the sphere looks.
bool ComputeLightScreenRect(const Light& light, const SceneCullingParameters& camera, Vector4f& rect)
{
    // Up to six quadrilaterals: the spot's base and four sides, or the point light's cube.
    Vector3f points[24];
    uint8_t vertexCounts[6];
    int polygonCount;
    const float range = light.GetRange();
    if (light.GetType() == kLightSpot)
    {
        Vector3f hull[5];
        GetSpotLightHullPoints(light, hull);
        // The base comes first, then four triangles that share the apex: 4 + 4 * 3 = 16 points.
        // The counts below must follow the same order.
        const Vector3f faces[16] = {hull[1], hull[2], hull[3], hull[4], hull[0], hull[1], hull[2], hull[0],
                                    hull[2], hull[3], hull[0], hull[3], hull[4], hull[0], hull[4], hull[1]};
        std::copy(faces, faces + 16, points);
        const uint8_t counts[5] = {4, 3, 3, 3, 3};
        std::copy(counts, counts + 5, vertexCounts);
        polygonCount = 5;
    }
    else
    {
        Vector3f corners[8];
        GetAABBCorners(AABB(light.GetWorldPosition(), Vector3f(range, range, range)), corners);
        // Corners in the order of AABB.h; each face lists its corners in a cycle.
        static const uint8_t kCubeFaces[6][4] = {{0, 1, 2, 3}, {4, 5, 6, 7}, {0, 1, 5, 4},
                                                 {3, 2, 6, 7}, {0, 3, 7, 4}, {1, 2, 6, 5}};
        for (int face = 0; face < 6; ++face)
        {
            for (int k = 0; k < 4; ++k)
                points[face * 4 + k] = corners[kCubeFaces[face][k]];
            vertexCounts[face] = 4;
        }
        polygonCount = 6;
    }
    const Vector3f& forward = camera.cullingForward;
    const float nearDepth = Dot(forward, camera.cullingPosition + forward * camera.nearClip);
    // Moves the clip plane slightly forward of the near plane. It grows with the range and the
    // depth because rounding errors do: range 10 and near depth 100 give 0.011.
    const float epsilon = 1e-4f * (range + std::fabs(nearDepth));
    const Plane nearPlane(forward, -(nearDepth + epsilon));
    MinMaxAABB bounds = MinMaxAABB::Empty();
    ClipPolygonsAndProjectBounds(points, vertexCounts, polygonCount, nearPlane, camera.worldToClipMatrix, bounds);
    // Maps -1..1 to 0..1. Bounds from -0.5 to 0.5 give position 0.25 and size 0.5; the offset
    // cancels out in the size.
    rect = Vector4f((bounds.m_Min.x + 1.0f) * 0.5f, (bounds.m_Min.y + 1.0f) * 0.5f,
                    (bounds.m_Max.x - bounds.m_Min.x) * 0.5f, (bounds.m_Max.y - bounds.m_Min.y) * 0.5f);
    // Bounds that took in no point stay inverted and fail both tests. Extent on one axis is enough
    // here; FinishLightCulling applies the minimum size to both.
    return bounds.m_Max.x > bounds.m_Min.x || bounds.m_Max.y > bounds.m_Min.y;
}

void ScheduleLightVisibilityJobs(JobFence& fence, const JobFence& dependency, const SceneCullingParameters& camera,
                                 Light* const* lights, const Sphere* spheres, int count, LightVisibility& output)
{
    // Every array gets a slot per candidate, because a job whose lights are all visible fills its
    // whole range. The slots need no initial value, as the combine step keeps only written ones.
    output.visible.resize_uninitialized(size_t(count));
    output.rects.resize_uninitialized(size_t(count));
    output.rectValid.resize_uninitialized(size_t(count));
    output.nearLights.resize_uninitialized(size_t(count));
    output.fades.resize_uninitialized(size_t(count));
    if (count == 0)
        return;
    LightVisibilityJobData* data = ZentuNew<LightVisibilityJobData>(kMemCulling);
    data->camera = &camera;
    data->lights = lights;
    data->spheres = spheres;
    data->output = &output;
    data->rangeCount = PrepareJobRanges(data->ranges, count, kMinimumLightsPerVisibilityJob);
    ScheduleJobForEachWithCombineDepends(fence, LightVisibilityJob, data, data->rangeCount, dependency,
                                         CombineLightVisibilityJobs);
}

// Appends on-screen spots, on-screen points, off-screen spots and off-screen points, in that
// order. Call it only after the visibility fence is synced, since until then the lists still have
// gaps and their full size.
void FinishLightCulling(const SceneCullingParameters& camera, Light* const* lights, const Sphere* spheres,
                        const LightVisibility& visibility, CulledLightSet& set)
{
    LocalLightContext context;
    context.viewDepthPlane = Plane(camera.cullingForward, -Dot(camera.cullingForward, camera.cullingPosition));
    context.nearClip = camera.nearClip;
    context.farClip = camera.farClip;
    context.shadowDistance = camera.shadowDistance;
    // With a shadow distance of 0 this is false, which turns castsShadows off for every local
    // light.
    context.shadowDistanceBeyondNear = camera.shadowDistance > camera.nearClip;

    // The near list, then visible lights that have no rectangle.
    dynamic_array<OffScreenLight> offScreen(kMemTempAlloc);
    offScreen.Reserve(visibility.nearLights.size() + visibility.visible.size());
    for (size_t i = 0; i < visibility.nearLights.size(); ++i)
        offScreen.push_back(OffScreenLight{visibility.nearLights[i], visibility.fades[i]});
    for (size_t i = 0; i < visibility.visible.size(); ++i)
    {
        // Fade 1, because the sphere does reach into the view and only the rectangle is missing.
        if (!visibility.rectValid[i])
            offScreen.push_back(OffScreenLight{visibility.visible[i], 1.0f});
    }

    const int passTypes[2] = {kLightSpot, kLightPoint};
    const int onScreenGroups[2] = {kOnScreenSpotLights, kOnScreenPointLights};
    const int offScreenGroups[2] = {kOffScreenSpotLights, kOffScreenPointLights};
    for (int pass = 0; pass < 2; ++pass)
    {
        size_t added = 0;
        for (size_t i = 0; i < visibility.visible.size(); ++i)
        {
            const int candidate = visibility.visible[i];
            const Light& light = *lights[candidate];
            const Vector4f& rect = visibility.rects[i];
            // A light with a valid but too thin rectangle gets no record at all, as the off-screen
            // list takes only those without a valid one.
            if (light.GetType() != passTypes[pass] || !visibility.rectValid[i] || rect.z <= kMinimumScreenRectSize ||
                rect.w <= kMinimumScreenRectSize)
                continue;
            // The record's index is the candidate's place in lights and spheres, not its place in
            // the set.
            InitLocalCulledLight(set.lights.EmplaceBackSlot(), light, spheres[candidate], true, candidate, rect, 1.0f,
                                 context);
            ++added;
        }
        set.groupSizes[onScreenGroups[pass]] = added;
    }
    for (int pass = 0; pass < 2; ++pass)
    {
        size_t added = 0;
        for (const OffScreenLight& entry : offScreen)
        {
            const Light& light = *lights[entry.candidate];
            if (light.GetType() != passTypes[pass])
                continue;
            InitLocalCulledLight(set.lights.EmplaceBackSlot(), light, spheres[entry.candidate], false, entry.candidate,
                                 Vector4f(0.0f, 0.0f, 0.0f, 0.0f), entry.fade, context);
            ++added;
        }
        set.groupSizes[offScreenGroups[pass]] = added;
    }
}

void CullLightsForCamera(LightManager& manager, const SceneCullingParameters& camera, CulledLightSet& set)
{
    // Reset before the early return, so that a camera without lights does not keep the results of
    // an earlier cull.
    set.lights.clear();
    std::fill(std::begin(set.groupSizes), std::end(set.groupSizes), size_t(0));
    set.hasMainLight = 0;
    set.directionalShadows = 0;
    if (manager.IsEmpty())
        return;
    dynamic_array<Light*> directional(kMemTempAlloc);
    dynamic_array<Light*> local(kMemTempAlloc);
    dynamic_array<Sphere> spheres(kMemTempAlloc);
    const size_t lightCount = size_t(manager.Count());
    directional.Reserve(lightCount);
    local.Reserve(lightCount);
    spheres.Reserve(lightCount);
    CullLights(manager, camera.cullingMask, directional, local, spheres);
    // A candidate yields at most one record, so this covers every append that follows.
    set.lights.Reserve(directional.size() + local.size());
    // Has to precede FinishLightCulling, which appends the local records behind the directional
    // ones.
    SelectMainDirectionalLight(directional.data(), int(directional.size()), set);

    LightVisibility visibility(kMemTempAlloc);
    JobFence fence;
    ScheduleLightVisibilityJobs(fence, JobFence(), camera, local.data(), spheres.data(), int(local.size()), visibility);
    // The jobs use the arrays of this function and write to visibility, so they must end before
    // the results are read or the arrays go out of scope.
    SyncFence(fence);
    FinishLightCulling(camera, local.data(), spheres.data(), visibility, set);
}

void InstallLightCullingServices() { SetLightCullingServices(&kLightManagerCullingServices); }

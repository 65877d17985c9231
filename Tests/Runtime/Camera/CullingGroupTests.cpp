/*
 * Checks culling groups: sets of bounding spheres whose visibility and distance band are worked
 * out when their target camera culls. A test gives a group its camera and spheres, calls Cull, and
 * then reads the states or the events recorded by the hooks. The hooks write to lists shared by
 * all tests here, so SetUp empties them and installs the hooks anew. The last test covers the
 * registry that groups enter on construction and leave on Dispose.
 */
#include <gtest/gtest.h>

#include <memory>
#include <tuple>
#include <vector>

#include "Runtime/Camera/CullingGroup.h"
#include "Runtime/Camera/SceneCulling.h"
#include "Runtime/Core/Threads/JobQueue.h"
#include "Tests/Runtime/Camera/CameraTestSupport.h"

namespace
{
// Groups are created here the way a managed constructor would: the game itself never makes one.
std::vector<std::tuple<int, uint8_t, uint8_t>> s_Events;
// The hooks take no captures, so what they record has to live in these file-level lists.
std::vector<uint32_t> s_ReleasedHandles;

const CullingGroupManagedHooks kRecordingHooks = {
    [](uint32_t handle) { s_ReleasedHandles.push_back(handle); },
    [](CullingGroup&, uint32_t, int sphere, uint8_t previous, uint8_t current) {
        s_Events.emplace_back(sphere, previous, current);
    }};

class CullingGroupTest : public CameraTest
{
protected:
    void SetUp() override
    {
        CameraTest::SetUp();
        s_Events.clear();
        s_ReleasedHandles.clear();
        SetCullingGroupManagedHooks(&kRecordingHooks);
        // This connects Camera::Cull to the groups; the tests never call the processor themselves.
        SetCullingGroupsProcessor(&ProcessCullingGroupsForCamera);
    }
    void TearDown() override
    {
        SetCullingGroupManagedHooks(nullptr);
        CameraTest::TearDown();
    }

    void Cull(Camera& camera)
    {
        // The camera's own results are dropped: the group states and events are updated as a side
        // effect of the cull.
        CullResults results;
        camera.Cull(results);
    }
};

TEST_F(CullingGroupTest, StatesCarryVisibilityInBit7AndTheDistanceBandBelow)
{
    Camera& camera = NewCamera("Main"); // at the origin, looking along +z
    CullingGroup group(11);
    group.SetTargetCamera(camera.GetInstanceID());
    const CullingSphere spheres[] = {
        {Vector3f(0, 0, 5), 1},   // visible, band 0
        {Vector3f(0, 0, 15), 1},  // visible, band 1
        {Vector3f(0, 0, 50), 1},  // visible, beyond the last band
        {Vector3f(0, 0, -5), 1},  // behind the camera
        {Vector3f(0, 0, -0.5f), 1}, // behind, but its radius reaches into the frustum
    };
    // The group reads the caller's array during later culls, so the array has to outlive them; the
    // next test relies on this by moving spheres in place.
    group.SetBoundingSpheres(spheres, 5);
    const float bands[] = {10, 20};
    // The band is the number of limits passed: distance 5 gives 0, 15 gives 1, and 50, past both,
    // gives 2. The last sphere spans z from -1.5 to 0.5 and so reaches in front of the camera.
    group.SetDistanceBands(bands, 2);

    Cull(camera);
    EXPECT_EQ(kCullingGroupVisibleBit | 0, group.GetState(0));
    EXPECT_EQ(kCullingGroupVisibleBit | 1, group.GetState(1));
    EXPECT_EQ(kCullingGroupVisibleBit | 2, group.GetState(2));
    EXPECT_EQ(0, group.GetState(3));
    EXPECT_EQ(kCullingGroupVisibleBit | 0, group.GetState(4));

    group.SetCullBeyondLastBand(true);
    s_Events.clear();
    Cull(camera);
    EXPECT_EQ(2, group.GetState(2));
    // Sphere 2 alone changes: it loses bit 7 (0x80) but keeps band 2, so 0x82 becomes 2. Once the
    // event is sent, the previous state equals the current one.
    EXPECT_EQ((std::vector<std::tuple<int, uint8_t, uint8_t>>{{2, 0x82, 2}}), s_Events);
    EXPECT_EQ(2, group.GetPreviousState(2));
}

TEST_F(CullingGroupTest, ChangesOfVisibleSpheresAreSentFirstAndOnlyToTheTargetCamera)
{
    Camera& camera = NewCamera("Main");
    Camera& other = NewCamera("Other", 1.0f);
    CullingGroup group(11);
    group.SetTargetCamera(camera.GetInstanceID());
    CullingSphere spheres[] = {{Vector3f(0, 0, 5), 1}, {Vector3f(0, 0, -5), 1}, {Vector3f(0, 0, 6), 1}};
    group.SetBoundingSpheres(spheres, 3);
    Cull(camera);
    // A new group starts from state 0, so sphere 1, which is not visible, causes no event.
    EXPECT_EQ((std::vector<std::tuple<int, uint8_t, uint8_t>>{{0, 0, 0x80}, {2, 0, 0x80}}), s_Events);

    // Sphere 0 leaves, sphere 1 enters: the one that became visible is reported before the other.
    spheres[0].center = Vector3f(0, 0, -5);
    spheres[1].center = Vector3f(0, 0, 5);
    s_Events.clear();
    // Culling with a camera that is not the target sends nothing, even though the spheres have
    // already moved; the change waits for the target camera.
    Cull(other);
    EXPECT_TRUE(s_Events.empty());
    Cull(camera);
    EXPECT_EQ((std::vector<std::tuple<int, uint8_t, uint8_t>>{{1, 0, 0x80}, {0, 0x80, 0}}), s_Events);
}

TEST_F(CullingGroupTest, ManySpheresAcrossGroupsGiveTheSameStatesWithWorkers)
{
    Camera& camera = NewCamera("Main");
    std::vector<CullingSphere> spheres;
    // A grid of 40 columns with x from -20 to 19 and 75 rows with z from -30 to 44.
    for (int i = 0; i < 3000; ++i)
        spheres.push_back({Vector3f(float(i % 40) - 20.0f, 0, float(i / 40) - 30.0f), 0.5f});
    std::vector<std::vector<uint8_t>> byWorkers;
    for (int workers : {0, 8})
    {
        CreateJobQueue(workers);
        CullingGroup first(1), second(2);
        first.SetTargetCamera(camera.GetInstanceID());
        second.SetTargetCamera(camera.GetInstanceID());
        // The first 1000 spheres go to one group and the other 2000 to the second, so the work
        // crosses a group boundary. Both borrow the vector's storage, which is not changed any
        // more.
        first.SetBoundingSpheres(spheres.data(), 1000);
        second.SetBoundingSpheres(spheres.data() + 1000, 2000);
        Cull(camera);
        byWorkers.emplace_back();
        for (uint32_t i = 0; i < 1000; ++i)
            byWorkers.back().push_back(first.GetState(i));
        for (uint32_t i = 0; i < 2000; ++i)
            byWorkers.back().push_back(second.GetState(i));
        first.Dispose();
        second.Dispose();
        DestroyJobQueue();
    }
    EXPECT_EQ(byWorkers[0], byWorkers[1]);
    int visible = 0;
    for (size_t i = 0; i < spheres.size(); ++i)
    {
        // Spheres between z = -1 and z = 2, or outside the wedge |x| < z, are not judged one by
        // one, only compared between the two runs. With a radius of 0.5, those below -1 lie wholly
        // behind the camera.
        const bool inFront = spheres[i].center.z > 0.0f && std::fabs(spheres[i].center.x) < spheres[i].center.z;
        visible += (byWorkers[0][i] & kCullingGroupVisibleBit) ? 1 : 0;
        if (inFront && spheres[i].center.z > 2.0f)
        {
            EXPECT_TRUE(byWorkers[0][i] & kCullingGroupVisibleBit) << i;
        }
        if (spheres[i].center.z < -1.0f)
        {
            EXPECT_FALSE(byWorkers[0][i] & kCullingGroupVisibleBit) << i;
        }
    }
    EXPECT_GT(visible, 100);
}

TEST_F(CullingGroupTest, DisposeLeavesTheRegistryMovesTheLastGroupAndReleasesBothHandles)
{
    // Indices are taken relative to the count at the start, so groups that already exist do not
    // matter.
    const int before = GetCullingGroupCount();
    auto a = std::make_unique<CullingGroup>(1);
    auto b = std::make_unique<CullingGroup>(2);
    auto c = std::make_unique<CullingGroup>(3);
    c->SetStateChangedHandle(33);
    a->Dispose();
    EXPECT_EQ(-1, a->GetRegistryIndex());
    // The slots were a, b, c; when a goes, the last group, c, takes its slot instead of everything
    // moving down.
    EXPECT_EQ(before, c->GetRegistryIndex());
    EXPECT_EQ(c.get(), GetCullingGroupAt(before));
    EXPECT_EQ(before + 2, GetCullingGroupCount());
    c->Dispose();
    c->Dispose();
    // Group 1 releases one handle and group 3 releases its own and then 33, its state-changed
    // handle. The second Dispose of c adds nothing.
    EXPECT_EQ((std::vector<uint32_t>{1, 3, 33}), s_ReleasedHandles);
    EXPECT_EQ(before + 1, GetCullingGroupCount());
    b->Dispose();
    EXPECT_EQ(before, GetCullingGroupCount());
}
} // namespace

// The reflection-probe manager with probe records registered by the tests, and the camera's cube
// rendering and filters replaced by fakes that record what they were asked.
#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Camera/PerObjectLighting.h"
#include "Runtime/Core/Math/Rotation.h"
#include "Runtime/Lighting/ReflectionProbeRenderHooks.h"
#include "Runtime/Lighting/ReflectionProbeServices.h"
#include "Runtime/Lighting/ReflectionProbes.h"
#include "Runtime/Lighting/RenderSettings.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/ManagerSlots.h"
#include "Runtime/Objects/ObjectDestruction.h"
#include "Runtime/Player/QualitySettings.h"
#include "Runtime/Player/TimeManager.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Textures/BuiltinTextures.h"
#include "Runtime/Textures/RenderTexture.h"
#include "Tests/Runtime/Camera/FakeRenderer.h"
#include "Tests/Runtime/Lighting/LightingTestSupport.h"
#include "Tests/Support/ConsoleCapture.h"

namespace
{
// One entry per hook call. The fakes fill only the fields that fit their kind: "faces" sets the
// mask, shadow distance, flags, cube textures and camera position, "blur" its arguments, "blend"
// its destination. The rest keep their defaults, so a test should know the kind before it reads a
// field; renderTexturesEnabled is set by all three.
struct ProbeCall
{
    std::string what; // "faces", "blur", "blend"
    int faceMask = 0;
    // In the order skipCopy, faceMask, firstMip, lastMip, finish, so {1, 63, 2, -1, 1} is a
    // finishing blur over six faces that starts at mip 2.
    std::vector<int> blurArguments;
    float shadowDistance = 0.0f;
    bool renderingProbe = false;
    bool skyOnly = false;
    std::vector<TextureID> cubeTextures; // what the other probes' entries hold meanwhile
    RenderTexture* destination = nullptr;
    Vector3f cameraPosition;
    bool renderTexturesEnabled = false;
};

// The hooks are plain functions without access to the fixture, so the log they share lives here.
// It outlasts a test, which is why SetUp clears it; tests also clear it between cases to count
// from zero.
std::vector<ProbeCall>& Calls()
{
    static std::vector<ProbeCall> s_Calls;
    return s_Calls;
}

// Takes its snapshot while the manager is inside the render, because the shadow distance, the
// rendering flag and the swapped cube textures are put back afterwards and could not be seen from
// the test body. It draws nothing and returns true, so that the update carries on.
bool FakeRenderToCubemap(Camera& camera, RenderTexture&, int faceMask, bool skyOnly)
{
    ProbeCall call;
    call.what = "faces";
    call.faceMask = faceMask;
    call.shadowDistance = QualitySettingsGetCurrentShadowDistance();
    call.renderingProbe = ReflectionProbes::IsRenderingProbe();
    call.skyOnly = skyOnly;
    call.cameraPosition = camera.GetGameObject().GetTransform().GetPosition();
    call.renderTexturesEnabled = RenderTexture::IsEnabled();
    // Copied by value: the manager's own entries change again once the faces are done.
    for (const ReflectionProbes::CubeData& data : GetReflectionProbes().GetCubeData())
        call.cubeTextures.push_back(data.textureID);
    Calls().push_back(call);
    return true;
}

// Both textures are ignored; what matters to the tests is which mips and faces were asked for and
// in what order. The non-zero result stands for success, as in the blend fake.
int FakeCopyCubemapWithBlur(RenderTexture*, RenderTexture*, int skipCopy, int faceMask, int firstMip, int lastMip,
                            int finish)
{
    ProbeCall call;
    call.what = "blur";
    call.blurArguments = {skipCopy, faceMask, firstMip, lastMip, finish};
    call.renderTexturesEnabled = RenderTexture::IsEnabled();
    Calls().push_back(call);
    return 1;
}

// Keeps the destination alone, which tells whether the result went to the probe's own texture or
// to a target passed to ScheduleRender. The two sources and the blend factor are not checked by
// these tests.
int FakeBlendCubemaps(Texture*, Texture*, RenderTexture* destination, float)
{
    ProbeCall call;
    call.what = "blend";
    call.destination = destination;
    call.renderTexturesEnabled = RenderTexture::IsEnabled();
    Calls().push_back(call);
    return 1;
}

// Handed over by address, so the table must live longer than the fixture that installs it.
// TearDown puts nullptr back.
const ReflectionProbeRenderHooks kFakeHooks = {&FakeRenderToCubemap, &FakeCopyCubemapWithBlur, &FakeBlendCubemaps};

// Reduces the log to the order of the calls, so that a whole update can be compared in one line,
// such as faces, blur, blur, blend.
std::vector<std::string> Kinds()
{
    std::vector<std::string> kinds;
    for (const ProbeCall& call : Calls())
        kinds.push_back(call.what);
    return kinds;
}
} // namespace

// Gives every test its own time manager, quality settings and probe manager, with the fakes
// installed. A test makes records with NewProbe, queues work with ScheduleRender and advances it
// with UpdateBeforeRender, either directly or through FramesUntilValid; each such call runs the
// next queued step of a time-sliced update.
class ReflectionProbeTest : public LightTest
{
protected:
    void SetUp() override
    {
        LightTest::SetUp();
        m_Time = static_cast<TimeManager*>(ProduceObject(kClassTimeManager, 0, kMemBaseObject, kCreateObjectDefault));
        m_Time->Reset();
        m_Time->Awake(kAwakeDefault);
        SetManagerInSlot(kTimeManagerSlot, m_Time);
        m_Time->ResetTime(true);
        m_Quality = static_cast<QualitySettings*>(
            ProduceObject(kClassQualitySettings, 0, kMemBaseObject, kCreateObjectDefault));
        m_Quality->Reset();
        SetManagerInSlot(kQualitySettingsSlot, m_Quality);
        // With this off the queue is held back and no probe would become valid, so it has to be on
        // before a test schedules anything.
        SetRealtimeProbes(true);
        // Differs from the distances the tests give their probes (12 and 7), so reading 150 after
        // a render shows that the probe's value was undone.
        m_Quality->SetShadowDistance(150.0f);
        // The capabilities are global. They are saved whole, before the first change, so tests may
        // alter them freely and TearDown restores everything with one assignment.
        m_SavedCaps = GetGraphicsCaps();
        GetGraphicsCaps().shaderLevel = 30; // probe targets get mip maps
        GetGraphicsCaps().hasRenderTextureMipMaps = true;
        Calls().clear();
        SetReflectionProbeRenderHooks(&kFakeHooks);
        CreateReflectionProbes();
    }
    void TearDown() override
    {
        // The manager refers to the records by address, so each is unregistered before it is
        // deleted, and all of them go before the manager itself. Some tests have unregistered a
        // probe already or never registered it, so UnregisterProbe has to accept such records too.
        for (ReflectionProbeRecord* probe : m_Records)
        {
            GetReflectionProbes().UnregisterProbe(*probe);
            // The real-time texture belongs to the record and is not released by deleting it,
            // hence the separate call.
            DestroyReflectionProbeRealtimeTexture(*probe);
            delete probe;
        }
        m_Records.clear();
        DestroyReflectionProbes();
        SetReflectionProbeRenderHooks(nullptr);
        GetGraphicsCaps() = m_SavedCaps;
        // The slot is emptied before the object is deleted, so nothing can fetch a dangling
        // manager through it; the time manager below follows the same order.
        SetManagerInSlot(kQualitySettingsSlot, nullptr);
        DeleteObject(m_Quality);
        SetManagerInSlot(kTimeManagerSlot, nullptr);
        DeleteObject(m_Time);
        LightTest::TearDown();
    }

    void SetRealtimeProbes(bool on)
    {
        // Changes the entry of the current quality level only; a test that switched levels would
        // have to set it again.
        m_Quality->GetQualitySettingsForEditing()[size_t(m_Quality->GetCurrentIndex())].realtimeReflectionProbes = on;
    }

    // A registered probe record on a new game object at position.
    ReflectionProbeRecord& NewProbe(const Vector3f& position, int mode = kReflectionProbeRealtime,
                                    int type = kReflectionProbeCube, bool registered = true)
    {
        // Allocated singly, so the references handed to tests and the addresses kept by the
        // manager stay valid while m_Records grows.
        auto* probe = new ReflectionProbeRecord();
        probe->gameObject = &NewGameObject("Probe");
        probe->gameObject->GetTransform().SetPosition(position);
        probe->mode = mode;
        probe->type = type;
        // Recorded even when it is not registered, so that TearDown frees it either way.
        m_Records.push_back(probe);
        if (registered)
            GetReflectionProbes().RegisterProbe(*probe);
        return *probe;
    }

    // Runs frames until the probe's real-time texture is valid; the number of frames, or -1 after 20.
    int FramesUntilValid(ReflectionProbeRecord& probe)
    {
        // Counts from 1 and looks after the update, so an update that completes at once gives 1.
        // The flag must be false at the start, otherwise an old result could be taken for the new
        // one. The limit of 20 leaves room for the longest case, 8 frames, and stops a stuck
        // update from hanging the test.
        for (int frame = 1; frame <= 20; ++frame)
        {
            NextFrame();
            GetReflectionProbes().UpdateBeforeRender();
            if (probe.realtimeTextureValid)
                return frame;
        }
        return -1;
    }
    void NextFrame() { m_Time->Update(); }

    ReflectionProbes& Probes() { return GetReflectionProbes(); }

    TimeManager* m_Time = nullptr;
    QualitySettings* m_Quality = nullptr;
    GraphicsCaps m_SavedCaps;
    // Owned by the fixture: filled by NewProbe, deleted in TearDown.
    std::vector<ReflectionProbeRecord*> m_Records;
};

TEST_F(ReflectionProbeTest, WithoutProbesAFrameOnlyRebuildsTheDefaultReflection)
{
    // False means that no probe work was done. The empty pool and the null camera below show that
    // both are created on demand, not with the manager.
    EXPECT_FALSE(Probes().UpdateBeforeRender());

    EXPECT_TRUE(Probes().GetCubeBounds().empty());
    EXPECT_TRUE(Probes().GetPlanarData().empty());
    EXPECT_TRUE(Probes().GetPool().empty());
    EXPECT_EQ(nullptr, Probes().GetProbeCamera());
    EXPECT_TRUE(Calls().empty());
    const ReflectionProbeBlendData data = Probes().GetDefaultReflectionData();
    // Both slots hold the same default, so the blend factor makes no difference to the result, and
    // the infinite box keeps the default from being limited to a region.
    for (const ReflectionProbeBlendSlot& slot : data.slots)
    {
        EXPECT_EQ(GetBuiltinBlackCubeTextureID(), slot.textureID);
        EXPECT_TRUE(std::isinf(slot.boxExtents.x) && std::isinf(slot.boxExtents.y) && std::isinf(slot.boxExtents.z));
        EXPECT_EQ(0.0f, slot.boxProjection);
    }
    EXPECT_EQ(0.0f, data.blendFactor);
}

TEST_F(ReflectionProbeTest, TheDefaultIntensityScalesTheDefaultDecodeValues)
{
    // Texture 0 leaves the black cube in place; the intensity must still reach the decode values,
    // both in the slots and in the manager's own copy.
    Probes().SetDefaultReflection(0, 0.5f);
    EXPECT_FLOAT_EQ(0.5f, Probes().GetDefaultReflectionData().slots[0].hdrDecode.x);
    EXPECT_FLOAT_EQ(0.5f, Probes().GetDefaultDecodeValues().x);
}

TEST_F(ReflectionProbeTest, TheTextureFollowsTheProbeMode)
{
    ReflectionProbeRecord& probe = NewProbe(Vector3f(0, 0, 0));
    probe.bakedTexture = 111;
    probe.customTexture = 222;
    // The expected ID falls back to 0 when there is no built-in cube. A real-time probe that has
    // not rendered yet gives this black cube, whatever its baked and custom textures are.
    const int black = GetBuiltinBlackCubeTexture() != nullptr ? GetBuiltinBlackCubeTexture()->GetInstanceID() : 0;
    struct Case
    {
        int mode;
        int expected;
    } cases[] = {{kReflectionProbeBaked, 111}, {kReflectionProbeCustom, 222}, {kReflectionProbeRealtime, black}};
    for (const Case& c : cases)
    {
        probe.mode = c.mode;
        EXPECT_EQ(c.expected, GetReflectionProbeTextureID(probe)) << c.mode;
    }

    ConsoleCapture console;
    // Outside the three known modes the answer is 0 and a console message, not one of the two
    // textures still set on the record.
    probe.mode = 7;
    EXPECT_EQ(0, GetReflectionProbeTextureID(probe));
    EXPECT_NE(std::string::npos, console.Text().find("Unknown probe mode: 7"));
}

TEST_F(ReflectionProbeTest, RebuildFillsTheArraysOfEachType)
{
    ReflectionProbeRecord& cube = NewProbe(Vector3f(1, 2, 3), kReflectionProbeBaked);
    // The negative width checks that extents are made positive: |-4| / 2 = 2, so the box is (2, 3,
    // 4) about (1, 2, 3) + (0, 1, 0) = (1, 3, 3).
    cube.boxSize = Vector3f(-4, 6, 8);
    cube.boxOffset = Vector3f(0, 1, 0);
    cube.boxProjection = true;
    cube.importance = 5;
    ReflectionProbeRecord& planar = NewProbe(Vector3f(0, 0, 0), kReflectionProbeBaked, kReflectionProbePlanar);
    // The plane's axes are divided by the scale: x gives 1 / 2 = 0.5. For y, 1 / 0.001 would be
    // 1000, but the result is held at 100, so that a nearly flat probe does not produce huge
    // values.
    planar.gameObject->GetTransform().SetLocalScale(Vector3f(2, 0.001f, 1));
    // Type 5 is neither cube nor planar and gets no entry in either array. It sits between the two
    // cube probes to show that it uses up no index: the second cube probe gets 1, not 2.
    ReflectionProbeRecord& odd = NewProbe(Vector3f(0, 0, 0), kReflectionProbeBaked, 5);
    ReflectionProbeRecord& second = NewProbe(Vector3f(9, 9, 9), kReflectionProbeBaked);

    Probes().RebuildData();

    ASSERT_EQ(2u, Probes().GetCubeBounds().size());
    ASSERT_EQ(1u, Probes().GetPlanarData().size());
    // Indices count within the array of the probe's type, so the first cube probe and the planar
    // one both have 0. An index means nothing without the type.
    EXPECT_EQ(0, cube.index);
    EXPECT_EQ(1, second.index);
    EXPECT_EQ(0, planar.index);
    EXPECT_EQ(0, odd.index);
    const AABB& bounds = Probes().GetCubeBounds()[0];
    EXPECT_EQ(Vector3f(1, 3, 3), bounds.m_Center);
    EXPECT_EQ(Vector3f(2, 3, 4), bounds.m_Extent);
    const ReflectionProbes::CubeData& data = Probes().GetCubeData()[0];
    EXPECT_EQ(GetBuiltinBlackCubeTextureID(), data.textureID); // baked texture 0 does not resolve
    // The object's own position, without the box offset that moved the centre of the bounds.
    EXPECT_EQ(Vector3f(1, 2, 3), data.position);
    EXPECT_EQ(1.0f, data.boxProjection);
    EXPECT_EQ(5, data.importance);
    const ReflectionProbes::PlanarData& plane = Probes().GetPlanarData()[0];
    EXPECT_FLOAT_EQ(0.5f, plane.tangent.x);
    EXPECT_FLOAT_EQ(100.0f, plane.bitangent.y);
    EXPECT_EQ(GetBuiltinBlackTextureID(), plane.textureID);
    EXPECT_EQ(Vector3f(0, 0, 1), Probes().GetPlanarTransforms()[0].normal);
}

TEST_F(ReflectionProbeTest, SchedulingAScheduledProbeAnswersTheEarlierFrame)
{
    ReflectionProbeRecord& probe = NewProbe(Vector3f(0, 0, 0));
    NextFrame();
    // The returned value is the frame the update was scheduled in. No update runs in this test, so
    // the queue keeps its three steps and only ScheduleRender can change its length.
    const uint32_t first = Probes().ScheduleRender(probe, kReflectionProbeAllFacesAtOnce, 0, false);
    const size_t queued = Probes().GetTimeSlicedUpdates().size();
    EXPECT_EQ(3u, queued);
    NextFrame();

    EXPECT_EQ(first, Probes().ScheduleRender(probe, kReflectionProbeAllFacesAtOnce, 0, false));
    EXPECT_EQ(queued, Probes().GetTimeSlicedUpdates().size());

    // With the last argument true the probe is queued again although it is still scheduled: the
    // answer is the new frame, one later, and the queue grows from 3 to 6 steps.
    EXPECT_EQ(first + 1, Probes().ScheduleRender(probe, kReflectionProbeAllFacesAtOnce, 0, true));
    EXPECT_EQ(2 * queued, Probes().GetTimeSlicedUpdates().size());
}

TEST_F(ReflectionProbeTest, AnUnregisteredProbeIsNeverQueued)
{
    ReflectionProbeRecord& probe = NewProbe(Vector3f(0, 0, 0), kReflectionProbeRealtime, kReflectionProbeCube, false);
    // The last argument is true, which gets an already scheduled probe queued once more; even that
    // does not let an unregistered one in. Both queues are checked because the slicing mode
    // decides which of them is used.
    for (int slicing : {0, 1, 2})
        Probes().ScheduleRender(probe, slicing, 0, true);
    EXPECT_TRUE(Probes().GetTimeSlicedUpdates().empty());
    EXPECT_TRUE(Probes().GetImmediateUpdates().empty());
    EXPECT_FALSE(probe.scheduled);
}

TEST_F(ReflectionProbeTest, TimeSlicingSpreadsOneUpdateOverFrames)
{
    struct Case
    {
        int timeSlicing;
        int frames;
        // One bit per cube face: 63 is all six at once, while single faces go 1, 2, 4 up to 32.
        // Six face steps and the two steps after them make 8 frames; with all faces in one step it
        // is 1 + 2 = 3.
        std::vector<int> faceMasks;
    } cases[] = {{kReflectionProbeAllFacesAtOnce, 3, {63}},
                 {kReflectionProbeIndividualFaces, 8, {1, 2, 4, 8, 16, 32}},
                 {kReflectionProbeNoTimeSlicing, 1, {63}}};
    for (const Case& c : cases)
    {
        // A new probe for each case, since the finished one keeps its valid flag and would end the
        // next count too early.
        ReflectionProbeRecord& probe = NewProbe(Vector3f(0, 0, 0));
        Calls().clear();
        Probes().ScheduleRender(probe, c.timeSlicing, 0, false);
        EXPECT_EQ(c.frames, FramesUntilValid(probe)) << c.timeSlicing;

        std::vector<int> masks;
        for (const ProbeCall& call : Calls())
        {
            if (call.what == "faces")
                masks.push_back(call.faceMask);
        }
        EXPECT_EQ(c.faceMasks, masks) << c.timeSlicing;
        EXPECT_FALSE(probe.scheduled);
        EXPECT_FALSE(probe.needsRefresh);
        EXPECT_EQ(uint32_t(m_Time->GetFrameCount()), probe.lastUpdateFrame);
        // The probe has given its pair of pool targets back; -1 stands for holding none.
        EXPECT_EQ(-1, probe.targetPair);
        // Takes the finished probe out of the following cases. The record stays in m_Records, so
        // TearDown still frees it.
        GetReflectionProbes().UnregisterProbe(probe);
    }
}

TEST_F(ReflectionProbeTest, BlurAndFinalStepsPassTheirArgumentsAndFinishIntoTheRealtimeTexture)
{
    ReflectionProbeRecord& probe = NewProbe(Vector3f(0, 0, 0));
    Probes().ScheduleRender(probe, kReflectionProbeAllFacesAtOnce, 0, false);
    ASSERT_EQ(3, FramesUntilValid(probe));

    EXPECT_EQ((std::vector<std::string>{"faces", "blur", "blur", "blend"}), Kinds());
    // The first blur covers mip 1 alone and does not finish. The second starts at mip 2, passes -1
    // instead of a last mip and sets finish, so the two together go on from where the faces left
    // mip 0.
    EXPECT_EQ((std::vector<int>{1, 63, 1, 1, 0}), Calls()[1].blurArguments);
    EXPECT_EQ((std::vector<int>{1, 63, 2, -1, 1}), Calls()[2].blurArguments);
    ASSERT_NE(nullptr, probe.realtimeTexture);
    // The same texture has to show up in three places: as the blend's destination, as the probe's
    // texture and in the manager's cube entry, which still held another texture before the update
    // finished.
    EXPECT_EQ(probe.realtimeTexture, Calls()[3].destination);
    EXPECT_EQ(probe.realtimeTexture->GetInstanceID(), GetReflectionProbeTextureID(probe));
    EXPECT_EQ(probe.realtimeTexture->GetTextureID(), Probes().GetCubeData()[0].textureID);
}

TEST_F(ReflectionProbeTest, BlurStepsAreSkippedWithoutMipMaps)
{
    // At this level the probe targets have no mip maps, so there is nothing to blur. The steps are
    // still queued and the update still takes three frames; only the blur calls drop out.
    GetGraphicsCaps().shaderLevel = 20;
    ReflectionProbeRecord& probe = NewProbe(Vector3f(0, 0, 0));
    Probes().ScheduleRender(probe, kReflectionProbeAllFacesAtOnce, 0, false);
    ASSERT_EQ(3, FramesUntilValid(probe));
    EXPECT_EQ((std::vector<std::string>{"faces", "blend"}), Kinds());
}

TEST_F(ReflectionProbeTest, AScriptedTargetReceivesTheResultAndTheProbeCanBeScheduledAgain)
{
    ReflectionProbeRecord& probe = NewProbe(Vector3f(0, 0, 0));
    RenderTexture* target = CreateReflectionProbeRenderTexture(probe);
    Probes().ScheduleRender(probe, kReflectionProbeAllFacesAtOnce, target->GetInstanceID(), false);
    // Counts updates by hand: with a target of its own the update never sets realtimeTextureValid,
    // so FramesUntilValid would run to its limit and return -1. The frame counter stands still
    // here, which shows that steps advance per update.
    for (int frame = 0; frame < 3; ++frame)
        Probes().UpdateBeforeRender();

    ASSERT_FALSE(Calls().empty());
    EXPECT_EQ(target, Calls().back().destination);
    EXPECT_EQ(nullptr, probe.realtimeTexture);
    EXPECT_FALSE(probe.realtimeTextureValid);
    EXPECT_FALSE(probe.scheduled);
    // Works without forcing because finishing cleared the scheduled flag. This update passes 0 as
    // its target, so the target can be deleted while the new steps are still queued.
    Probes().ScheduleRender(probe, kReflectionProbeAllFacesAtOnce, 0, false);
    EXPECT_EQ(3u, Probes().GetTimeSlicedUpdates().size());
    DeleteObject(target);
}

TEST_F(ReflectionProbeTest, WithRealtimeProbesOffTheQueueWaits)
{
    ReflectionProbeRecord& probe = NewProbe(Vector3f(0, 0, 0));
    probe.timeSlicingMode = kReflectionProbeIndividualFaces;
    probe.refreshMode = kReflectionProbeRefreshEveryFrame;
    SetRealtimeProbes(false);

    for (int frame = 0; frame < 10; ++frame)
        EXPECT_FALSE(Probes().UpdateBeforeRender());
    // Six faces and two more steps. The every-frame probe schedules itself even while the queue is
    // held, but ten updates add its steps once, not ten times.
    EXPECT_EQ(8u, Probes().GetTimeSlicedUpdates().size());
    EXPECT_TRUE(Calls().empty());
    EXPECT_FALSE(probe.realtimeTextureValid);

    SetRealtimeProbes(true);
    // A full 8 frames, since no step was used up while the setting was off.
    EXPECT_EQ(8, FramesUntilValid(probe));
}

TEST_F(ReflectionProbeTest, AnEveryFrameProbeIsRescheduledWhenItFinishes)
{
    ReflectionProbeRecord& probe = NewProbe(Vector3f(0, 0, 0));
    probe.refreshMode = kReflectionProbeRefreshEveryFrame;
    probe.timeSlicingMode = kReflectionProbeNoTimeSlicing;
    // Without time slicing an update completes within one call, so every call must schedule the
    // probe afresh: three calls, three face renders. The frame counter does not move, so the
    // refresh does not depend on it.
    for (int frame = 0; frame < 3; ++frame)
        EXPECT_TRUE(Probes().UpdateBeforeRender());
    const std::vector<std::string> kinds = Kinds();
    EXPECT_EQ(3, std::count(kinds.begin(), kinds.end(), std::string("faces")));
}

TEST_F(ReflectionProbeTest, ProbesOfOneKindShareAPoolEntry)
{
    ReflectionProbeRecord& first = NewProbe(Vector3f(0, 0, 0));
    ReflectionProbeRecord& second = NewProbe(Vector3f(5, 0, 0));
    ReflectionProbeRecord& small = NewProbe(Vector3f(9, 0, 0));
    small.resolution = 64;
    ReflectionProbeRecord& ldr = NewProbe(Vector3f(9, 0, 0));
    ldr.hdr = false;
    // Each update is finished before the next is scheduled, so the pair used by the first probe is
    // free again when the second asks for the same kind. Size and HDR format tell kinds apart:
    // 128-like defaults shared by two probes, one small and one without HDR make three entries.
    for (ReflectionProbeRecord* probe : {&first, &second, &small, &ldr})
    {
        Probes().ScheduleRender(*probe, kReflectionProbeAllFacesAtOnce, 0, false);
        ASSERT_EQ(3, FramesUntilValid(*probe));
    }

    ASSERT_EQ(3u, Probes().GetPool().size());
    for (const ReflectionProbes::PoolEntry& entry : Probes().GetPool())
    {
        EXPECT_TRUE(entry.free);
        EXPECT_EQ(kReflectionProbeHideFlags, entry.a->GetHideFlags());
        EXPECT_EQ(RenderTexture::kDimensionCube, entry.a->GetDimension());
    }
    // Entries stand in the order they were first needed, so the small probe's pair comes second.
    EXPECT_EQ(64, Probes().GetPool()[1].a->GetWidth());
}

// The player's shutdown destroys every object before the class clean-up frees the manager: the manager
// must then see its camera and targets gone rather than destroy them a second time.
TEST_F(ReflectionProbeTest, TargetsAndCameraDestroyedBeforeTheManagerAreNotDestroyedAgain)
{
    ReflectionProbeRecord& probe = NewProbe(Vector3f(0, 0, 0));
    Probes().ScheduleRender(probe, kReflectionProbeAllFacesAtOnce, 0, false);
    ASSERT_EQ(3, FramesUntilValid(probe));
    ASSERT_NE(nullptr, Probes().GetProbeCamera());
    ASSERT_EQ(1u, Probes().GetPool().size());

    // The camera goes with its game object, and the pool's two targets are destroyed directly, as
    // a shutdown of all objects would do.
    DestroyObjectImmediate(Probes().GetProbeCamera()->GetGameObjectPtr());
    DestroyObjectImmediate(Probes().GetPool()[0].a);
    DestroyObjectImmediate(Probes().GetPool()[0].b);
    EXPECT_EQ(nullptr, Probes().GetProbeCamera());
    // The pool's handle turns into null once its object is destroyed, and that is how the manager
    // can tell that nothing is left to delete.
    EXPECT_EQ(nullptr, static_cast<RenderTexture*>(Probes().GetPool()[0].a));
    // The manager goes (and comes back for the fixture's tear-down) without touching them.
    GetReflectionProbes().UnregisterProbe(probe);
    DestroyReflectionProbes();
    CreateReflectionProbes();
    // The new manager starts without any probes, so the record is registered again to leave the
    // fixture in its usual state.
    GetReflectionProbes().RegisterProbe(probe);
}

TEST_F(ReflectionProbeTest, AProbeRendersFromItsPlaceWithItsShadowDistanceAndABlackSky)
{
    ReflectionProbeRecord& probe = NewProbe(Vector3f(4, 5, 6));
    probe.shadowDistance = 12.0f;
    probe.backgroundColor = ColorRGBA(0.5f, 0.25f, 1.0f, 0.0f);
    probe.nearClip = 0.5f;
    probe.farClip = 40.0f;
    probe.occlusionCulling = false;
    Probes().ScheduleRender(probe, kReflectionProbeNoTimeSlicing, 0, false);
    Probes().UpdateBeforeRender();

    ASSERT_EQ("faces", Calls()[0].what);
    // The probe's 12 applies while the faces render, and the 150 of the quality settings is back
    // afterwards. Leaving the probe's value behind would change the shadows of the ordinary
    // cameras.
    EXPECT_EQ(12.0f, Calls()[0].shadowDistance);
    EXPECT_TRUE(Calls()[0].renderingProbe);
    EXPECT_FALSE(Calls()[0].skyOnly);
    EXPECT_EQ(Vector3f(4, 5, 6), Calls()[0].cameraPosition);
    EXPECT_EQ(150.0f, m_Quality->GetCurrentShadowDistance());
    EXPECT_FALSE(ReflectionProbes::IsRenderingProbe());

    Camera* camera = Probes().GetProbeCamera();
    ASSERT_NE(nullptr, camera);
    EXPECT_STREQ("Reflection Probes Camera", camera->GetGameObject().GetName());
    EXPECT_EQ(kReflectionProbeHideFlags, camera->GetGameObject().GetHideFlags());
    // Disabled, so the camera takes no part in the normal rendering of a frame; the manager
    // renders with it explicitly. It is kept after the update, which lets the test read its
    // settings here.
    EXPECT_FALSE(camera->GetEnabled());
    EXPECT_EQ(0.5f, camera->GetNear());
    EXPECT_EQ(40.0f, camera->GetFar());
    EXPECT_FALSE(camera->GetOcclusionCulling());
    // The colour passes through 8 bits: 0.25 * 255 = 63.75 rounds to 64, which reads back as 64 /
    // 255. The alpha becomes 1 although the probe's is 0.
    EXPECT_FLOAT_EQ(64.0f / 255.0f, camera->GetBackgroundColor().g);
    EXPECT_EQ(1.0f, camera->GetBackgroundColor().a);
}

TEST_F(ReflectionProbeTest, TheSkyAloneRendersFromTheOrigin)
{
    // Neither registered nor tied to a game object: here the record only describes the target to
    // create. The test owns that target and deletes it.
    ReflectionProbeRecord probe;
    RenderTexture* target = CreateReflectionProbeRenderTexture(probe);
    Probes().RenderSkyIntoCubemap(*target);
    // Faces only. This call does not blur or blend by itself, unlike UpdateSkyReflection.
    ASSERT_EQ(1u, Calls().size());
    EXPECT_TRUE(Calls()[0].skyOnly);
    EXPECT_EQ(63, Calls()[0].faceMask);
    EXPECT_EQ(Vector3f(0, 0, 0), Calls()[0].cameraPosition);
    DeleteObject(target);
}

TEST_F(ReflectionProbeTest, ARecordWithoutAGameObjectIsRefused)
{
    ReflectionProbeRecord probe;
    ConsoleCapture console;
    // Refusal also means that the manager keeps no pointer to this record, which lives on the
    // stack and is gone when the test ends.
    Probes().RegisterProbe(probe);
    EXPECT_FALSE(Probes().IsRegistered(probe));
    EXPECT_NE(std::string::npos, console.Text().find("A reflection probe without a game object cannot be registered"));
    EXPECT_FALSE(Probes().UpdateBeforeRender());
}

TEST_F(ReflectionProbeTest, UnregisteringDropsTheQueuedSteps)
{
    ReflectionProbeRecord& probe = NewProbe(Vector3f(0, 0, 0));
    ReflectionProbeRecord& other = NewProbe(Vector3f(0, 0, 0));
    Probes().ScheduleRender(probe, kReflectionProbeIndividualFaces, 0, false);
    Probes().ScheduleRender(other, kReflectionProbeAllFacesAtOnce, 0, false);
    // Puts the same probe into the immediate queue as well, so that unregistering has to clean
    // both. The time-sliced queue holds 8 steps of this probe and 3 of the other one; only those 3
    // may remain, or a step would later use a record that has been deleted.
    Probes().ScheduleRender(probe, kReflectionProbeNoTimeSlicing, 0, true);
    Probes().UnregisterProbe(probe);

    EXPECT_TRUE(Probes().GetImmediateUpdates().empty());
    ASSERT_EQ(3u, Probes().GetTimeSlicedUpdates().size());
    for (const ReflectionProbes::UpdateEntry& entry : Probes().GetTimeSlicedUpdates())
        EXPECT_EQ(&other, entry.probe);
    EXPECT_EQ(-1, probe.index);
}

TEST_F(ReflectionProbeTest, ACompleteUpdateRunsOncePerBounce)
{
    auto* settings =
        static_cast<RenderSettings*>(ProduceObject(kClassRenderSettings, 0, kMemBaseObject, kCreateObjectDefault));
    settings->Reset();
    SetManagerInSlot(kRenderSettingsSlot, settings);
    ReflectionProbeRecord& probe = NewProbe(Vector3f(0, 0, 0));
    for (int bounces : {0, 2})
    {
        settings->SetReflectionBounces(bounces);
        Calls().clear();
        Probes().ScheduleRender(probe, kReflectionProbeNoTimeSlicing, 0, true);
        // With 0 bounces nothing renders and the update reports false, yet the request is still
        // removed from the queue below; otherwise it would wait there for good. With 2 bounces the
        // whole update, faces to blend, runs twice within this one call.
        EXPECT_EQ(bounces > 0, Probes().UpdateBeforeRender());
        const std::vector<std::string> kinds = Kinds();
        EXPECT_EQ(bounces, std::count(kinds.begin(), kinds.end(), std::string("faces"))) << bounces;
        EXPECT_EQ(bounces, std::count(kinds.begin(), kinds.end(), std::string("blend"))) << bounces;
        EXPECT_TRUE(Probes().GetImmediateUpdates().empty());
    }
    SetManagerInSlot(kRenderSettingsSlot, nullptr);
    DeleteObject(settings);
}

TEST_F(ReflectionProbeTest, WithOneBounceProbesDoNotSeeEachOther)
{
    ReflectionProbeRecord& first = NewProbe(Vector3f(0, 0, 0));
    ReflectionProbeRecord& second = NewProbe(Vector3f(3, 0, 0));
    Probes().ScheduleRender(first, kReflectionProbeNoTimeSlicing, 0, false);
    Probes().UpdateBeforeRender();
    ASSERT_TRUE(first.realtimeTextureValid);
    const TextureID firstTexture = first.realtimeTexture->GetTextureID();
    // Makes sure the first probe's texture can be told from the black cube, without which the
    // comparison below would prove nothing.
    ASSERT_NE(GetBuiltinBlackCubeTextureID(), firstTexture);
    EXPECT_EQ(firstTexture, Probes().GetCubeData()[0].textureID);

    Calls().clear();
    Probes().ScheduleRender(second, kReflectionProbeNoTimeSlicing, 0, false);
    Probes().UpdateBeforeRender();
    ASSERT_EQ("faces", Calls()[0].what);
    // While the second probe renders, both entries are black, including the first probe's finished
    // texture. Otherwise its reflection would be seen in the second probe and count as another
    // bounce.
    EXPECT_EQ((std::vector<TextureID>{GetBuiltinBlackCubeTextureID(), GetBuiltinBlackCubeTextureID()}),
              Calls()[0].cubeTextures);
    EXPECT_EQ(firstTexture, Probes().GetCubeData()[0].textureID); // restored after the faces
}

TEST_F(ReflectionProbeTest, APlanarProbeRendersOnceFromInFrontOfItsPlane)
{
    ReflectionProbeRecord& probe = NewProbe(Vector3f(1, 2, 3), kReflectionProbeRealtime, kReflectionProbePlanar);
    probe.gameObject->GetTransform().SetLocalScale(Vector3f(4, 2, 1));
    probe.nearClip = 0.5f;
    probe.shadowDistance = 7.0f;
    Probes().ScheduleRender(probe, kReflectionProbeAllFacesAtOnce, 0, false);
    ASSERT_EQ(3, FramesUntilValid(probe));

    EXPECT_EQ((std::vector<std::string>{"blur", "blur", "blend"}), Kinds()); // a script render, no cube faces
    Camera* camera = Probes().GetProbeCamera();
    ASSERT_NE(nullptr, camera);
    // The camera stands off the plane along its normal by the near distance, z = 3 + 0.5 = 3.5, so
    // that the near plane does not fall short of or cut past the probe's plane. The aspect below
    // is the scale's 4 / 2 = 2.
    EXPECT_EQ(Vector3f(1, 2, 3.5f), camera->GetGameObject().GetTransform().GetPosition());
    EXPECT_TRUE(camera->GetOrthographic());
    EXPECT_FLOAT_EQ(2.0f, camera->GetOrthographicSize());
    EXPECT_FLOAT_EQ(2.0f, camera->GetAspect());
    // The planar path does not go through the cube hook, so its restoring of the shadow distance
    // is checked separately.
    EXPECT_EQ(150.0f, m_Quality->GetCurrentShadowDistance());
    EXPECT_EQ(RenderTexture::kDimension2D, probe.realtimeTexture->GetDimension());
    EXPECT_EQ(probe.realtimeTexture->GetTextureID(), Probes().GetPlanarData()[0].textureID);
}

// ---- What the camera library reaches the manager through ------------------------------------------

namespace
{
// Exists to set the usage member from a constructor, so that each test case can ask for its own
// kind of probe lookup.
class ProbeUsingRenderer : public FakeRenderer
{
public:
    explicit ProbeUsingRenderer(int usage) { m_ReflectionProbeUsage = usage; }
};
} // namespace

TEST_F(ReflectionProbeTest, EachFrameAdvancesTheProbesRightAfterTheOffscreenCameras)
{
    InstallReflectionProbeServices();
    // Set again after the services are installed, so the fakes are the hooks in force whatever the
    // installation leaves behind.
    SetReflectionProbeRenderHooks(&kFakeHooks);
    ReflectionProbeRecord& probe = NewProbe(Vector3f(0, 0, 0));
    Probes().ScheduleRender(probe, kReflectionProbeAllFacesAtOnce, 0, false);
    for (int frame = 0; frame < 3; ++frame)
    {
        NextFrame();
        // The test never calls UpdateBeforeRender: the camera manager has to reach it through the
        // installed services, one step per frame.
        Manager().RenderOffscreenCameras();
    }
    EXPECT_EQ((std::vector<std::string>{"faces", "blur", "blur", "blend"}), Kinds());
    EXPECT_TRUE(probe.realtimeTextureValid);
}

TEST_F(ReflectionProbeTest, RenderLoopsGetEachRenderersBlendedProbesOrTheDefaultReflection)
{
    InstallReflectionProbeServices();
    SetReflectionProbeRenderHooks(&kFakeHooks);
    // Half intensity marks the default reflection, so its decode value can be recognised in either
    // slot below.
    Probes().SetDefaultReflection(0, 0.5f);
    ReflectionProbeRecord& probe = NewProbe(Vector3f(0, 0, 0));
    probe.boxProjection = true;
    Probes().ScheduleRender(probe, kReflectionProbeNoTimeSlicing, 0, false);
    Probes().UpdateBeforeRender();
    ASSERT_TRUE(probe.realtimeTextureValid);
    // Spans 0 to 2 on x and lies well inside the probe's box of 5 to each side, so the probe gets
    // the full blend of 1 and the default in slot 1 has no share.
    const AABB bounds(Vector3f(1, 0, 0), Vector3f(1, 1, 1));

    ReflectionProbePair pair;
    ProbeUsingRenderer blending(kReflectionProbesBlendProbes);
    GetRendererReflectionProbes(blending, bounds, pair);
    EXPECT_EQ(probe.realtimeTexture->GetTextureID(), pair.probes[0].cubemap);
    EXPECT_EQ(Vector3f(5, 5, 5), pair.probes[0].boxExtents);
    EXPECT_EQ(Vector4f(0, 0, 0, 1), pair.probes[0].probePosition) << "w: box projected";
    EXPECT_EQ(GetBuiltinBlackCubeTextureID(), pair.probes[1].cubemap) << "slot 1: the default reflection";
    EXPECT_FLOAT_EQ(0.5f, pair.probes[1].hdrDecode.x);
    EXPECT_EQ(1.0f, pair.blend);

    ProbeUsingRenderer off(kReflectionProbesOff);
    // Reuses the filled pair on purpose: anything the call failed to overwrite would still show
    // the probe's texture.
    GetRendererReflectionProbes(off, bounds, pair);
    for (const ReflectionProbeData& slot : pair.probes)
    {
        EXPECT_EQ(GetBuiltinBlackCubeTextureID(), slot.cubemap);
        EXPECT_FLOAT_EQ(0.5f, slot.hdrDecode.x) << "the default intensity";
    }
    EXPECT_EQ(0.0f, pair.blend);
}

TEST_F(ReflectionProbeTest, EveryStepHasRenderTexturesEvenWhenTheBuildDoesNotAskForThem)
{
    // The device can do render textures, but they are not switched on. The manager has to enable
    // them around its own steps and switch them off again, which the last check confirms.
    GetGraphicsCaps().hasRenderTextures = true;
    ASSERT_FALSE(RenderTexture::IsEnabled());
    ReflectionProbeRecord& probe = NewProbe(Vector3f(0, 0, 0));
    Probes().ScheduleRender(probe, kReflectionProbeAllFacesAtOnce, 0, false);
    ASSERT_EQ(3, FramesUntilValid(probe));
    ASSERT_EQ((std::vector<std::string>{"faces", "blur", "blur", "blend"}), Kinds());
    for (const ProbeCall& call : Calls())
        EXPECT_TRUE(call.renderTexturesEnabled) << call.what;
    EXPECT_FALSE(RenderTexture::IsEnabled()) << "only for the steps";
}

TEST_F(ReflectionProbeTest, TheSkysCubeIsRenderedAgainOnlyWhenTheSkyChanges)
{
    auto* settings =
        static_cast<RenderSettings*>(ProduceObject(kClassRenderSettings, 0, kMemBaseObject, kCreateObjectDefault));
    settings->Reset();
    SetManagerInSlot(kRenderSettingsSlot, settings);
    EXPECT_FALSE(Probes().UpdateSkyReflection()) << "no skybox material, nothing to render";
    EXPECT_EQ(nullptr, Probes().GetSkyReflection());

    Material* sky = Material::CreateWithShader(nullptr, 0);
    FastPropertyName tint;
    tint.Init("_Tint");
    sky->GetSavedProperties().m_Colors[tint] = ColorRGBA(0.5f, 0.5f, 0.5f, 1); // as its shader would declare
    settings->SetSkyboxMaterial(sky);
    ASSERT_TRUE(Probes().UpdateSkyReflection());
    // One render of the sky and two blurs with the same arguments as a probe's. There is no blend,
    // since no probe texture has to receive the result.
    ASSERT_EQ(3u, Calls().size());
    EXPECT_TRUE(Calls()[0].skyOnly);
    EXPECT_EQ(63, Calls()[0].faceMask);
    EXPECT_EQ((std::vector<int>{1, 63, 1, 1, 0}), Calls()[1].blurArguments);
    EXPECT_EQ((std::vector<int>{1, 63, 2, -1, 1}), Calls()[2].blurArguments);
    RenderTexture* cube = Probes().GetSkyReflection();
    ASSERT_NE(nullptr, cube);
    EXPECT_EQ(128, cube->GetWidth());
    EXPECT_EQ(RenderTexture::kDimensionCube, cube->GetDimension());
    EXPECT_EQ(kReflectionProbeHideFlags, cube->GetHideFlags());
    // The finished cube is published as the default reflection, both by instance ID and in the
    // slots the renderers read.
    EXPECT_EQ(cube->GetInstanceID(), Probes().GetDefaultTextureInstanceID());
    EXPECT_EQ(cube->GetTextureID(), Probes().GetDefaultReflectionData().slots[0].textureID);

    Light& sun = NewLight(kLightDirectional);
    settings->SetSun(&sun);
    // The entries run in order on the same objects and add up, so each is judged against the state
    // the previous one left. The sun was assigned just before, so "nothing" also shows that
    // gaining an unrotated sun does not render the sky again. Its direction does, its colour does
    // not.
    const struct
    {
        const char* change;
        std::function<void()> apply;
        bool renders;
    } kChanges[] = {
        {"nothing", [] {}, false},
        {"the intensity", [&] { settings->SetReflectionIntensity(0.5f); }, false},
        {"the settings' awake", [&] { settings->Awake(kAwakeDefault); }, false},
        {"the sky's tint", [&] { sky->SetColor(tint, ColorRGBA(0.2f, 0.4f, 0.9f, 1)); }, true},
        {"the resolution", [&] { settings->SetDefaultReflectionResolution(64); }, true},
        {"the sun's direction",
         [&] { sun.GetGameObject().GetTransform().SetRotation(EulerToQuaternion(Vector3f(0.5f, 0, 0))); }, true},
        {"the sun's colour", [&] { sun.SetColor(ColorRGBA(1, 0, 0, 1)); }, false},
    };
    for (const auto& change : kChanges)
    {
        Calls().clear();
        change.apply();
        EXPECT_EQ(change.renders, Probes().UpdateSkyReflection()) << change.change;
        EXPECT_EQ(change.renders ? 3u : 0u, Calls().size()) << change.change;
        ASSERT_NE(nullptr, Probes().GetSkyReflection());
        // Holds for the changes without a render too: the existing cube stays published, and a new
        // intensity reaches the manager without drawing the sky again.
        EXPECT_EQ(Probes().GetSkyReflection()->GetInstanceID(), Probes().GetDefaultTextureInstanceID()) << change.change;
        EXPECT_EQ(settings->GetReflectionIntensity(), Probes().GetDefaultIntensity()) << change.change;
    }
    EXPECT_EQ(64, Probes().GetSkyReflection()->GetWidth());

    // A custom reflection takes over: the sky's cube goes.
    settings->SetDefaultReflectionMode(1);
    // No custom texture was set, so the default texture becomes 0 and the slots fall back to the
    // black cube.
    EXPECT_FALSE(Probes().UpdateSkyReflection());
    EXPECT_EQ(nullptr, Probes().GetSkyReflection());
    EXPECT_EQ(0, Probes().GetDefaultTextureInstanceID());
    EXPECT_EQ(GetBuiltinBlackCubeTextureID(), Probes().GetDefaultReflectionData().slots[0].textureID);

    // The settings leave their slot before they are deleted, and they go before the material they
    // refer to.
    SetManagerInSlot(kRenderSettingsSlot, nullptr);
    DeleteObject(settings);
    DeleteObject(sky);
}

TEST_F(ReflectionProbeTest, ASkyThatCannotRenderIsTriedAgainOnlyWhenItChanges)
{
    // Without hooks the sky cannot be drawn, which stands in for a failing render.
    SetReflectionProbeRenderHooks(nullptr);
    auto* settings =
        static_cast<RenderSettings*>(ProduceObject(kClassRenderSettings, 0, kMemBaseObject, kCreateObjectDefault));
    settings->Reset();
    SetManagerInSlot(kRenderSettingsSlot, settings);
    Material* sky = Material::CreateWithShader(nullptr, 0);
    settings->SetSkyboxMaterial(sky);
    EXPECT_FALSE(Probes().UpdateSkyReflection());
    EXPECT_EQ(nullptr, Probes().GetSkyReflection());
    EXPECT_EQ(0, Probes().GetDefaultTextureInstanceID()) << "an unrendered cube is never published";

    SetReflectionProbeRenderHooks(&kFakeHooks);
    // The hooks work again, but the sky is the same as at the failed attempt, so it is not tried.
    // This keeps a sky that cannot render from costing an attempt every frame; the new resolution
    // below counts as a change and lets it through.
    EXPECT_FALSE(Probes().UpdateSkyReflection());
    settings->SetDefaultReflectionResolution(32);
    EXPECT_TRUE(Probes().UpdateSkyReflection());
    SetManagerInSlot(kRenderSettingsSlot, nullptr);
    DeleteObject(settings);
    DeleteObject(sky);
}

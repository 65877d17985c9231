/*
 * Checks the small services through which the player reaches optional modules: the global random
 * generator, the interface registry, the native plugin list, and two box helpers. The generator,
 * the registry, the plugin list and the current graphics device are process-wide, so tests seed or
 * clear what they use. Plugins are the exception: they are added and never removed, so the test of
 * the empty list has to run before the one that adds two.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "Runtime/Core/Memory/Memory.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Player/IAudio.h"
#include "Runtime/Player/ITextRendering.h"
#include "Runtime/Player/ModuleInterfaces.h"

namespace
{
TEST(GlobalRandom, SeedFromZeroAndTheFirstDraws)
{
    // From seed 0 each checked word is the one before times 1812433253 plus 1, modulo 2^32: 0, 1,
    // 1812433254, 1900727103.
    SeedGlobalRandom(0);
    const GlobalRandomState& state = GetGlobalRandomState();
    EXPECT_EQ(0u, state.words[0]);
    EXPECT_EQ(1u, state.words[1]);
    EXPECT_EQ(1812433254u, state.words[2]);
    EXPECT_EQ(1900727103u, state.words[3]);

    // Word 0 is 0 and adds nothing to the first draw, which is therefore words[3] ^ (words[3] >>
    // 19) = 1900727103 ^ 3625.
    EXPECT_EQ(1900725526u, NextGlobalRandom());
    EXPECT_EQ(1900725046u, NextGlobalRandom());
    // The float form keeps the low 23 bits: 559298752 & 0x7FFFFF = 5650624.
    EXPECT_EQ(5650624.0f / 8388608.0f, NextGlobalRandomFloat());
}

// The low 23 bits divided by 2^23 reach at most 8388607 / 8388608, which a float can hold exactly,
// so no draw may round up to 1.
TEST(GlobalRandom, FloatsStayBelowOne)
{
    SeedGlobalRandom(12345);
    for (int i = 0; i < 10000; ++i)
    {
        const float value = NextGlobalRandomFloat();
        ASSERT_GE(value, 0.0f);
        ASSERT_LT(value, 1.0f);
    }
}

// Only its address matters to the registry test; the empty bodies are there to make the class
// concrete.
class NullAudio : public IAudio
{
public:
    void FixedUpdate() override {}
    void Update() override {}
    void EndOfFrameUpdate() override {}
    void SetPause(bool) override {}
    void OnApplicationQuit() override {}
    void OnSceneChange() override {}
};

TEST(ModuleInterfaceRegistry, AbsentUntilSetAndClearedAgain)
{
    EXPECT_EQ(nullptr, GetAudioInterface());
    EXPECT_EQ(nullptr, GetTextRenderingModule());
    EXPECT_EQ(nullptr, GetPhysicsModule());

    NullAudio audio;
    SetAudioInterface(&audio);
    EXPECT_EQ(&audio, GetAudioInterface());
    // The registry holds a bare pointer to a local object, so it is cleared before that object
    // goes out of scope.
    SetAudioInterface(nullptr);
    EXPECT_EQ(nullptr, GetAudioInterface());
}

// A device that records the plugin brackets around the plugins' calls.
std::vector<std::string> s_PluginLog;

// Logs first and then calls the base class, which keeps the real bracket at work; the test below
// relies on its state reset.
class BracketRecordingDevice : public GfxDevice
{
public:
    void BeginPluginEvent() override
    {
        s_PluginLog.push_back("begin");
        GfxDevice::BeginPluginEvent();
    }
    void EndPluginEvent() override
    {
        s_PluginLog.push_back("end");
        GfxDevice::EndPluginEvent();
    }
};

TEST(NativePlugins, EmptyListDoesNothingAndCountsZero)
{
    SetGfxDevice(ZentuNew<BracketRecordingDevice>(kMemGfxDevice));
    s_PluginLog.clear();
    EXPECT_EQ(0, GetNativePluginCount());
    // Without plugins not even the bracket is opened, so the log stays empty.
    IssuePluginEvent(7);
    EXPECT_TRUE(s_PluginLog.empty());
    void* definitions = nullptr;
    EXPECT_EQ(0, GetPluginAudioEffectDefinitions(0, &definitions));
    SetGfxDevice(nullptr);
}

int TwoEffects(void** definitions)
{
    // Static, because the caller goes on using the returned pointer after the function has ended.
    static int s_Effects[2];
    *definitions = s_Effects;
    return 2;
}

TEST(NativePlugins, RenderEventsRunBetweenTheDeviceBracketsAndEffectsAreCounted)
{
    GfxDevice* device = ZentuNew<BracketRecordingDevice>(kMemGfxDevice);
    SetGfxDevice(device);
    s_PluginLog.clear();
    // One plugin has only a render callback and the other only an effects callback, so each path
    // must cope with a null entry in the other. That is why the event below is logged once for two
    // plugins.
    AddNativePlugin("Renderer", "Plugins/librenderer.so", {[](GfxDevice* target, int eventID) {
                        s_PluginLog.push_back("event " + std::to_string(eventID));
                        // A plugin may leave any state behind; the end of the bracket forgets it.
                        target->SetRevertBackfacing(true);
                    },
                                                           nullptr});
    AddNativePlugin("Effects", "Plugins/libeffects.so", {nullptr, &TwoEffects});

    IssuePluginEvent(3);
    EXPECT_EQ((std::vector<std::string>{"begin", "event 3", "end"}), s_PluginLog);
    // The callback left this on, and closing the bracket has put it back to off.
    EXPECT_FALSE(device->GetRevertBackfacing());

    EXPECT_EQ(2, GetNativePluginCount());
    void* definitions = nullptr;
    // Plugin 0 exists but offers no effects; indices 2 and -1 lie outside the list. All three give
    // 0, and only plugin 1 reports its two effects.
    EXPECT_EQ(0, GetPluginAudioEffectDefinitions(0, &definitions));
    EXPECT_EQ(2, GetPluginAudioEffectDefinitions(1, &definitions));
    EXPECT_NE(nullptr, definitions);
    EXPECT_EQ(0, GetPluginAudioEffectDefinitions(2, &definitions));
    EXPECT_EQ(0, GetPluginAudioEffectDefinitions(-1, &definitions));
    EXPECT_STREQ("Plugins/libeffects.so", FindNativePluginPath("Effects"));
    EXPECT_EQ(nullptr, FindNativePluginPath("Missing"));
    SetGfxDevice(nullptr);
}

// The two boxes are described differently: box by its corners, other by its center and half size.
struct OverlapCase
{
    const char* name;
    MinMaxAABB box;
    AABB other;
    bool overlaps;
};

TEST(AnyBoxOverlaps, OverlapNeedsAllThreeAxes)
{
    // Spans 0 to 2 on each axis. A box at x = 3 with half size 1 starts at 2 and touches it, which
    // counts as overlap; at 3.5 it starts at 2.5 and misses. Overlap on y and z does not make up
    // for a gap on x.
    const MinMaxAABB unit(Vector3f(0, 0, 0), Vector3f(2, 2, 2));
    const OverlapCase cases[] = {
        {"inside", unit, AABB(Vector3f(1, 1, 1), Vector3f(0.1f, 0.1f, 0.1f)), true},
        {"touching faces count", unit, AABB(Vector3f(3, 1, 1), Vector3f(1, 1, 1)), true},
        {"apart on x only", unit, AABB(Vector3f(3.5f, 1, 1), Vector3f(1, 1, 1)), false},
        {"apart on z only", unit, AABB(Vector3f(1, 1, -1.5f), Vector3f(1, 1, 0.4f)), false},
        {"corners swapped: extents taken absolute", MinMaxAABB(Vector3f(2, 2, 2), Vector3f(0, 0, 0)),
         AABB(Vector3f(1, 1, 1), Vector3f(0, 0, 0)), true},
    };
    for (const OverlapCase& c : cases)
        EXPECT_EQ(c.overlaps, AnyBoxOverlaps(c.box, &c.other, 1)) << c.name;

    // The first box spans 8 to 10 and misses, the second 0 to 2 and hits. A count of 1 must
    // therefore stop before the hit, and a count of 0 finds nothing.
    const AABB list[] = {AABB(Vector3f(9, 9, 9), Vector3f(1, 1, 1)), AABB(Vector3f(1, 1, 1), Vector3f(1, 1, 1))};
    EXPECT_TRUE(AnyBoxOverlaps(unit, list, 2));
    EXPECT_FALSE(AnyBoxOverlaps(unit, list, 1));
    EXPECT_FALSE(AnyBoxOverlaps(unit, list, 0));
}

TEST(BoundsOfBoxList, UnionOfTheRecordsAndTheEmptyBox)
{
    // The empty box has its minimum at plus infinity and its maximum at minus infinity, so joining
    // it with a real box gives that box unchanged.
    const MinMaxAABB empty = BoundsOfBoxList(nullptr, 0);
    for (int axis = 0; axis < 3; ++axis)
    {
        EXPECT_TRUE(std::isinf(empty.m_Min[axis]) && empty.m_Min[axis] > 0);
        EXPECT_TRUE(std::isinf(empty.m_Max[axis]) && empty.m_Max[axis] < 0);
    }

    // The leading number of each record is no part of the box; 99 and -7 would show up in the
    // bounds if it were read as a coordinate. The union takes each axis separately: the minimum
    // (-1, 2, 2) mixes values from both records.
    const BoxRecord records[] = {{99.0f, {1, 2, 3}, {4, 5, 6}}, {-7.0f, {-1, 3, 2}, {2, 8, 5}}};
    const MinMaxAABB one = BoundsOfBoxList(records, 1);
    EXPECT_EQ(1.0f, one.m_Min.x);
    EXPECT_EQ(3.0f, one.m_Min.z);
    EXPECT_EQ(6.0f, one.m_Max.z);

    const MinMaxAABB both = BoundsOfBoxList(records, 2);
    EXPECT_EQ(-1.0f, both.m_Min.x);
    EXPECT_EQ(2.0f, both.m_Min.y);
    EXPECT_EQ(2.0f, both.m_Min.z);
    EXPECT_EQ(4.0f, both.m_Max.x);
    EXPECT_EQ(8.0f, both.m_Max.y);
    EXPECT_EQ(6.0f, both.m_Max.z);
}
} // namespace

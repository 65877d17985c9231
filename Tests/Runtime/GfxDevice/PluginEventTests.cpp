/*
 * Checks how plugin events and audio effect queries reach the registered native plugins. The
 * device logs its begin and end brackets and the plugin callback logs its event id into one shared
 * list, so a single comparison shows what ran and in which order. The plugin list and the current
 * device are global, so each test empties the list first and clears the log once its device is
 * set.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/Core/Memory/Memory.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/PluginEvents.h"
#include "Runtime/Player/ModuleInterfaces.h"

namespace
{
// A device that records the plugin brackets around the plugins' calls.
std::vector<std::string> s_PluginLog;

class BracketRecordingDevice : public GfxDevice
{
public:
    void BeginPluginEvent() override
    {
        // Logged first, then forwarded, so that the base class still does its part of the bracket.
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
    RemoveAllNativePlugins();
    SetGfxDevice(ZentuNew<BracketRecordingDevice>(kMemGfxDevice));
    s_PluginLog.clear();
    EXPECT_EQ(0, GetNativePluginCount());
    // With no plugin registered, not even the device brackets run.
    IssuePluginEvent(7);
    EXPECT_TRUE(s_PluginLog.empty());
    void* definitions = nullptr;
    EXPECT_EQ(0, GetPluginAudioEffectDefinitions(0, &definitions));
    SetGfxDevice(nullptr);
}

int TwoEffects(void** definitions)
{
    // Static, because the caller uses the pointer after this function has returned.
    static int s_Effects[2];
    *definitions = s_Effects;
    return 2;
}

TEST(NativePlugins, RenderEventsRunBetweenTheDeviceBracketsAndEffectsAreCounted)
{
    GfxDevice* device = ZentuNew<BracketRecordingDevice>(kMemGfxDevice);
    SetGfxDevice(device);
    RemoveAllNativePlugins();
    s_PluginLog.clear();
    AddNativePlugin("Renderer", "Plugins/librenderer.so", {[](GfxDevice* target, int eventID) {
                        s_PluginLog.push_back("event " + std::to_string(eventID));
                        // A plugin may leave any state behind; the end of the bracket forgets it.
                        target->SetRevertBackfacing(true);
                    },
                                                           nullptr});
    // This plugin has no render callback, so event 3 is logged once although two plugins are
    // registered.
    AddNativePlugin("Effects", "Plugins/libeffects.so", {nullptr, &TwoEffects});

    IssuePluginEvent(3);
    EXPECT_EQ((std::vector<std::string>{"begin", "event 3", "end"}), s_PluginLog);
    EXPECT_FALSE(device->GetRevertBackfacing());

    EXPECT_EQ(2, GetNativePluginCount());
    void* definitions = nullptr;
    EXPECT_EQ(0, GetPluginAudioEffectDefinitions(0, &definitions));
    EXPECT_EQ(2, GetPluginAudioEffectDefinitions(1, &definitions));
    EXPECT_NE(nullptr, definitions);
    // 2 is one past the last plugin. Index 0 is valid but gave 0 as well, because that plugin has
    // no effect callback.
    EXPECT_EQ(0, GetPluginAudioEffectDefinitions(2, &definitions));
    EXPECT_EQ(0, GetPluginAudioEffectDefinitions(-1, &definitions));
    EXPECT_STREQ("Plugins/libeffects.so", FindNativePluginPath("Effects"));
    EXPECT_EQ(nullptr, FindNativePluginPath("Missing"));
    SetGfxDevice(nullptr);
    RemoveAllNativePlugins();
}
} // namespace

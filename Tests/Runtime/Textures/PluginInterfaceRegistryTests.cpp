// The plug-in interface registry: look-ups, first registration wins, the graphics interface and its
// device-event callback list (the limit of 32, order on removal).
#include <gtest/gtest.h>

#include <vector>

#include "Runtime/Textures/PluginInterfaceRegistry.h"
#include "Tests/Runtime/Textures/TextureTestSupport.h"

namespace
{
// Shared by every recorder below and kept between tests, so it has to be cleared before a test
// counts events.
std::vector<int> s_PluginEvents;

// Each N gives a separate function with its own address, so recorders can be registered and
// removed one by one. The stored number tells both which recorder ran and what it was given:
// recorder 3 with event 5 stores 305.
template <int N> void RecordPluginEvent(int eventType)
{
    s_PluginEvents.push_back(N * 100 + eventType);
}

PluginGraphicsInterface& Graphics()
{
    return *static_cast<PluginGraphicsInterface*>(GetPluginInterfaces().GetInterface(kPluginGraphicsInterfaceGUID));
}

TEST(PluginInterfaceRegistry, LookUpsAnswerTheFirstTableRegistered)
{
    PluginInterfaces& registry = GetPluginInterfaces();
    const PluginInterfaceGUID guid = {0x1234, 0x5678};
    EXPECT_EQ(nullptr, registry.GetInterface(guid));
    int first = 0, second = 0;
    registry.RegisterInterface(guid, &first);
    registry.RegisterInterface(guid, &second);
    EXPECT_EQ(&first, registry.GetInterface(guid));
    EXPECT_EQ(nullptr, registry.GetInterface({0x1234, 0x5679})) << "the low word counts";
    EXPECT_EQ(nullptr, registry.GetInterface({0x1235, 0x5678})) << "the high word counts";
}

TEST(PluginInterfaceRegistry, TheGraphicsInterfaceAnswersRendererFour)
{
    // The two halves are spelled out instead of using the constant that Graphics() uses, which
    // pins the registration to these exact values.
    ASSERT_NE(nullptr, GetPluginInterfaces().GetInterface({0x7CBA0A9CA4DDB544ull, 0x8C5AD4926EB17B11ull}));
    EXPECT_EQ(4, Graphics().GetRenderer());
}

TEST(PluginInterfaceRegistry, DeviceEventCallbacksKeepOrderAndStopAtThirtyTwo)
{
    s_PluginEvents.clear();
    PluginGraphicsInterface& graphics = Graphics();
    graphics.RegisterDeviceEventCallback(&RecordPluginEvent<1>);
    graphics.RegisterDeviceEventCallback(&RecordPluginEvent<2>);
    graphics.RegisterDeviceEventCallback(&RecordPluginEvent<3>);
    // Takes out the middle entry, so the order of the two left over can be checked; removing one
    // that was never registered must change nothing.
    graphics.UnregisterDeviceEventCallback(&RecordPluginEvent<2>);
    graphics.UnregisterDeviceEventCallback(&RecordPluginEvent<9>); // never registered
    InvokePluginGraphicsDeviceEvent(5);
    EXPECT_EQ((std::vector<int>{105, 305}), s_PluginEvents);

    // Recorders 1 and 3 are still registered, so thirty more make exactly 32. The same function is
    // added each time: duplicates take a place each.
    for (int i = 2; i < 32; ++i)
        graphics.RegisterDeviceEventCallback(&RecordPluginEvent<4>);
    {
        TextureLogCapture log;
        graphics.RegisterDeviceEventCallback(&RecordPluginEvent<5>);
        EXPECT_TRUE(log.Contains("Callback registration failed. Increase kMaxCallback."));
    }
    s_PluginEvents.clear();
    // Event 0 leaves plain multiples of 100, so a 500 in the list would mean that the refused
    // recorder 5 was called.
    InvokePluginGraphicsDeviceEvent(0);
    EXPECT_EQ(32u, s_PluginEvents.size());
    EXPECT_EQ(0, std::count(s_PluginEvents.begin(), s_PluginEvents.end(), 500));
    graphics.UnregisterDeviceEventCallback(&RecordPluginEvent<1>);
    graphics.RegisterDeviceEventCallback(&RecordPluginEvent<5>);
    s_PluginEvents.clear();
    InvokePluginGraphicsDeviceEvent(0);
    EXPECT_EQ(300, s_PluginEvents.front()) << "the rest moved down one place";
    EXPECT_EQ(500, s_PluginEvents.back()) << "room again after one left";
    // The list outlives this test, so what was registered is taken out again, the duplicates as
    // many times as they were added.
    graphics.UnregisterDeviceEventCallback(&RecordPluginEvent<3>);
    graphics.UnregisterDeviceEventCallback(&RecordPluginEvent<5>);
    for (int i = 2; i < 32; ++i)
        graphics.UnregisterDeviceEventCallback(&RecordPluginEvent<4>);
}
} // namespace

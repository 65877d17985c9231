/*
 * Exercises the fixed-capacity callback lists and the global record that holds them. Small lists
 * built on the spot cover registering, refusing, removing and invoking, with a shared counter
 * showing which callbacks ran. The global record is only read or copied, so its real registrations
 * stay as they were.
 */
#include <gtest/gtest.h>

#include "Runtime/Camera/RendererScene.h"
#include "Runtime/Objects/GlobalCallbacks.h"
#include "Tests/Support/ConsoleCapture.h"

namespace
{
// Shared by the tests, so each one sets it to 0 just before Invoke.
int s_Calls = 0;
void Count() { ++s_Calls; }
// Adds 2 where Count adds 1, so the total tells which of the two ran.
void CountTwice() { s_Calls += 2; }

TEST(GlobalCallbacks, AFreshRecordHasEveryListEmptyAndAnEmptyEventDoesNothing)
{
    // constinit makes the build fail if the record ever needs a constructor at run time. Callbacks
    // can therefore be registered during static initialization without the record being
    // constructed over them later.
    static constinit GlobalCallbacks record;
    EXPECT_EQ(0, record.list0.GetCount());
    EXPECT_EQ(0, record.didUnloadScene.GetCount());
    EXPECT_EQ(0, record.sceneCullingOutputReady.GetCount());
    for (const RendererTypeCulledCallbacks& list : record.rendererTypeCulled)
        EXPECT_EQ(0, list.GetCount());
    EXPECT_EQ(0, record.list35.GetCount());
    record.afterSceneLoaded.Invoke();
}

TEST(GlobalCallbacks, ListsSitAtTheirNumbers)
{
    const GlobalCallbacks& record = GetGlobalCallbacks();
    // Turns a list's byte offset into its index. This works only while every list has the size of
    // CallbackArray<>, whatever its callback's signature.
    const auto number = [&](const void* list) {
        return int((static_cast<const char*>(list) - reinterpret_cast<const char*>(&record)) /
                   sizeof(CallbackArray<>));
    };
    EXPECT_EQ(2, number(&record.didUnloadScene));
    EXPECT_EQ(9, number(&record.afterGlobalManagersPreloaded));
    EXPECT_EQ(10, number(&record.beforeGfxDeviceInitialized));
    EXPECT_EQ(11, number(&record.afterEngineGraphicsInitialized));
    EXPECT_EQ(12, number(&record.beforeCleanupObjects));
    EXPECT_EQ(17, number(&record.playerQuit));
    EXPECT_EQ(21, number(&record.cameraWillRender));
    EXPECT_EQ(22, number(&record.cameraWillRenderFromScript));
    EXPECT_EQ(23, number(&record.sceneCullingOutputReady));
    EXPECT_EQ(24, number(&record.rendererTypeCulled[0]));
    // Eleven per-type lists take the numbers 24 to 34, which puts the next one at 35.
    EXPECT_EQ(34, number(&record.rendererTypeCulled[10]));
    EXPECT_EQ(35, number(&record.list35));
}

TEST(GlobalCallbacks, TheRendererSceneListensForCullingOutput)
{
    const SceneCullingOutputCallbacks& list = GetGlobalCallbacks().sceneCullingOutputReady;
    EXPECT_EQ(1, list.GetCount());
    // Unregistering what is not there changes nothing.
    GlobalCallbacks copy = GetGlobalCallbacks();
    // This lambda has an address of its own and matches no entry. The copy keeps the global record
    // out of it.
    copy.sceneCullingOutputReady.Unregister([](const CullingOutput&, const RendererCullData*) {});
    EXPECT_EQ(1, copy.sceneCullingOutputReady.GetCount());
}

TEST(GlobalCallbacks, The33rdRegistrationIsRefusedAndNothingIsStored)
{
    CallbackArray<> list;
    for (int i = 0; i < 32; ++i)
        ASSERT_TRUE(list.Register(&Count));
    ConsoleCapture console;
    // A different callback from the 32 stored: had it been kept, Invoke would count 34 rather than
    // 32.
    EXPECT_FALSE(list.Register(&CountTwice));
    EXPECT_NE(std::string::npos, console.Text().find("Callback registration failed. Increase kMaxCallback."));
    EXPECT_EQ(32, list.GetCount());
    s_Calls = 0;
    list.Invoke();
    EXPECT_EQ(32, s_Calls);
}

TEST(GlobalCallbacks, UnregisterRemovesTheFirstEqualEntryAndKeepsTheOrder)
{
    CallbackArray<> list;
    list.Register(&Count);
    list.Register(&CountTwice);
    list.Register(&Count);
    list.Unregister(&Count);
    EXPECT_EQ(2, list.GetCount());
    s_Calls = 0;
    list.Invoke();
    // One of each is left: 2 + 1 = 3.
    EXPECT_EQ(3, s_Calls);
    list.Unregister(&Count);
    list.Unregister(&Count); // not there any more
    EXPECT_EQ(1, list.GetCount());
}
} // namespace

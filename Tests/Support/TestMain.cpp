// The main of every test executable: the engine's memory is set up on the main thread first and the
// start-up callbacks run, as the player's run-time initialisation does, so tests see the standard
// allocators, a temporary stack and every registered static.
#include <gtest/gtest.h>

#include "Runtime/Core/Memory/Memory.h"
#include "Runtime/Core/Threads/CurrentThread.h"
#include "Runtime/Core/Utilities/StartupCallbacks.h"

#if defined(__SANITIZE_ADDRESS__)
// Tests ask for impossible sizes on purpose to check the failure paths: let the sanitizer's
// allocator answer null like the C library does instead of aborting.
extern "C" const char* __asan_default_options()
{
    return "allocator_may_return_null=1";
}
#endif

int main(int argc, char** argv)
{
    CaptureMainThreadID();
    MemoryThreadInitialize();
    RunInitCallbacksInOrder();
    testing::InitGoogleTest(&argc, argv);
    int result = RUN_ALL_TESTS();
    RunCleanupCallbacksInReverse();
    MemoryThreadCleanup();
    return result;
}

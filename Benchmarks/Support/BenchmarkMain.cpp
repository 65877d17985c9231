// The main of every benchmark program: engine memory is set up on the main thread first, as the
// player does, so benchmarks measure the standard allocators and the main thread's temporary stack.
#include <benchmark/benchmark.h>

#include "Runtime/Core/Memory/Memory.h"
#include "Runtime/Core/Threads/CurrentThread.h"
#include "Runtime/Core/Utilities/StartupCallbacks.h"

int main(int argc, char** argv)
{
    CaptureMainThreadID();
    MemoryThreadInitialize();
    RunInitCallbacksInOrder();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    RunCleanupCallbacksInReverse();
    MemoryThreadCleanup();
    return 0;
}

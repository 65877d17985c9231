// zentu-data-builder DATA_FOLDER: writes the sample bundle's Data folder (see SampleData.h).
#include <cstdio>
#include <filesystem>
#include <string>

#include "Runtime/Core/Memory/Memory.h"
#include "Runtime/Core/Threads/CurrentThread.h"
#include "Runtime/Core/Utilities/StartupCallbacks.h"
#include "Runtime/Objects/ObjectModelStartup.h"
#include "Runtime/PlayerLoop/PlayerInitialization.h"
#include "Tools/DataBuilder/SampleData.h"

namespace
{
// The object model as the player starts it, with the player's classes, without the player.
void StartBuilder()
{
    CaptureMainThreadID();
    MemoryThreadInitialize();
    RunInitCallbacksInOrder();
    StartObjectModel({&RegisterEngineClasses});
}

void StopBuilder()
{
    StopObjectModel();
    RunCleanupCallbacksInReverse();
    MemoryThreadCleanup();
}
} // namespace

int main(int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf(stderr, "usage: zentu-data-builder DATA_FOLDER\n");
        return 2;
    }
    std::error_code created;
    std::filesystem::create_directories(argv[1], created);
    if (created)
    {
        std::fprintf(stderr, "zentu-data-builder: cannot create %s: %s\n", argv[1], created.message().c_str());
        return 1;
    }
    StartBuilder();
    std::string error;
    const bool built = BuildSampleData(argv[1], error);
    StopBuilder();
    if (!built)
    {
        std::fprintf(stderr, "zentu-data-builder: %s\n", error.c_str());
        return 1;
    }
    std::printf("Sample data written to %s\n", argv[1]);
    return 0;
}

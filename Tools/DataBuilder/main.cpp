// zentu-data-builder DATA_FOLDER: writes the sample bundle's Data folder (see SampleData.h).
#include <cstdio>
#include <filesystem>
#include <string>

#include "Runtime/Core/Memory/Memory.h"
#include "Runtime/Core/Threads/CurrentThread.h"
#include "Runtime/Core/Utilities/StartupCallbacks.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/ClassTable.h"
#include "Runtime/Objects/ManagerSlots.h"
#include "Runtime/Objects/ObjectRegistry.h"
#include "Runtime/Persistence/ResourceManager.h"
#include "Tools/DataBuilder/SampleData.h"

namespace
{
// The object model as the player starts it, without the player.
void StartObjectModel()
{
    CaptureMainThreadID();
    MemoryThreadInitialize();
    RunInitCallbacksInOrder();
    CreateObjectModelRegistries();
    AttachObjectModelClasses();
    AttachResourceManagerClass();
    RegisterAllClasses();
    CallClassRegisterFunctions();
    CallClassInitializeCallbacks();
    ResolveManagerSlotClassIDs();
}

void StopObjectModel()
{
    CallClassCleanupCallbacks();
    DestroyObjectModelRegistries();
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
    StartObjectModel();
    std::string error;
    const bool built = BuildSampleData(argv[1], error);
    StopObjectModel();
    if (!built)
    {
        std::fprintf(stderr, "zentu-data-builder: %s\n", error.c_str());
        return 1;
    }
    std::printf("Sample data written to %s\n", argv[1]);
    return 0;
}

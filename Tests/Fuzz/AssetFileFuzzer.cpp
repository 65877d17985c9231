// Fuzz target: a serialized asset file as the player meets it. The input is written to a file and
// opened through the persistent manager; every object in it is read (plain, byte-swapped or
// type-tree-driven reader, whichever its file asks for), integrated and repaired as the loaders do,
// then destroyed as the player's shutdown destroys objects, so that a corrupt file exercises the
// header and metadata checks, the readers, every class's transfer, the load repair and the
// deletion of what was read. Seeds: the files the data builder writes (mainData, level0,
// sharedassets0.assets). References to other files resolve in the working directory, which the
// scripts point at the seeds' Data folder.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "Runtime/Core/Files/FileUtilities.h"
#include "Runtime/Core/Memory/dynamic_array.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Objects/ClassID.h"
#include "Runtime/Objects/Component.h"
#include "Runtime/Objects/ObjectDestruction.h"
#include "Runtime/Objects/ObjectRegistry.h"
#include "Runtime/Persistence/LoadProgress.h"
#include "Runtime/Persistence/PersistentManager.h"
#include "Runtime/PlayerLoop/PlayerInitialization.h"
#include "Tests/Fuzz/FuzzSupport.h"

namespace
{
std::string s_InputPath;

// Game objects take their components and children with them, as the player's shutdown destroys
// them; what is left (assets, and components that broken data left without a game object) is then
// deleted alone, when no hierarchy is walked any more. IDs are resolved again each time, since one
// destruction takes others with it.
void DestroyLoadedObjects(const dynamic_array<int32_t>& instanceIDs)
{
    for (int pass = 0; pass < 2; ++pass)
    {
        for (int32_t instanceID : instanceIDs)
        {
            Object* object = instanceID != 0 ? FindObjectInMap(instanceID) : nullptr;
            if (object == nullptr)
                continue;
            if (pass == 0 && object->IsDerivedFrom(kClassComponent))
                continue;
            if (pass == 0)
                DestroyObjectImmediate(object);
            else
                DeleteObject(object);
        }
    }
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    SilenceEngineLog();
    RuntimeInitialize();
    CreatePersistentManager();
    InitializeEngine();
    SetGfxDevice(CreateNullGfxDevice());
    s_InputPath = FuzzScratchPath("asset-file");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (!WriteScratchFile(s_InputPath, data, size))
        return 0;
    PersistentManager& manager = GetPersistentManager();
    dynamic_array<int64_t> localIDs(kMemTempAlloc);
    dynamic_array<int32_t> instanceIDs(kMemTempAlloc);
    LoadProgress progress;
    manager.Lock();
    manager.LoadFileObjects(s_InputPath.c_str(), localIDs, instanceIDs, -1, false, progress);
    manager.IntegrateAllPending();
    manager.Unlock();
    DestroyLoadedObjects(instanceIDs);
    // The next input is another file under the same name: nothing of this one may stay open.
    manager.CloseStream(s_InputPath.c_str(), true);
    return 0;
}

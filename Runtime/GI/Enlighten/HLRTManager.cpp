/*
 * Connects the kit to engine memory and to a replaceable system class. The allocator has to be
 * installed before CreateHLRTManager and stay until the manager is released, so that its memory
 * returns through the hook it came from.
 */
#include "Runtime/GI/Enlighten/HLRTManager.h"

#include "Runtime/Core/Memory/Memory.h"

namespace
{
GISystemFactory s_SystemFactory = nullptr;

void* AllocateForKit(size_t size, size_t alignment, const char*)
{
    return ZENTU_MALLOC_ALIGNED(kMemGI, size, alignment);
}

void FreeForKit(void* pointer, const char*)
{
    ZENTU_FREE(kMemGI, pointer);
}

const Geo::MemoryAllocator kGIKitAllocator = {&AllocateForKit, &FreeForKit};
} // namespace

Enlighten::CpuSystem* HLRTManager::CreateSystemObject()
{
    // The factory is read at each creation, so a change affects only systems made afterwards.
    return s_SystemFactory != nullptr ? s_SystemFactory() : Geo::GeoNew<Enlighten::CpuSystem>("AtlasedSystem");
}

void SetGISystemFactory(GISystemFactory factory)
{
    s_SystemFactory = factory;
}

HLRTManager* CreateHLRTManager(const Enlighten::UpdateManagerProperties& properties)
{
    return Geo::GeoNew<HLRTManager>("HLRTManager (properties)", properties);
}

void InstallGIKitAllocator()
{
    Geo::SetMemoryAllocator(&kGIKitAllocator);
}

void RemoveGIKitAllocator()
{
    Geo::SetMemoryAllocator(nullptr);
}

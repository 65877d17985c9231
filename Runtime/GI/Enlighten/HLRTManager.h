#pragma once
// The engine's GI update manager: the kit's multithreaded CPU update manager whose systems are the
// engine's AtlasedSystem objects, and the installation of the engine allocator as the kit's
// allocation hook (GI memory label) for the GI runtime's lifetime.
#include "Platform/GlobalIllumination/EnlightenUpdateManager.h"

class HLRTManager : public Enlighten::MultithreadCpuUpdateManager
{
public:
    explicit HLRTManager(const Enlighten::UpdateManagerProperties& properties)
        : Enlighten::MultithreadCpuUpdateManager(properties)
    {
    }
    ~HLRTManager() override = default;

protected:
    Enlighten::CpuSystem* CreateSystemObject() override;
};

// The system class the manager creates; AtlasedSystem derives from it when the runtime manager exists.
// Null leaves the kit's own CPU system.
typedef Enlighten::CpuSystem* (*GISystemFactory)();
void SetGISystemFactory(GISystemFactory factory);

// Allocated through the kit's hook with the label "HLRTManager (properties)"; null when it refuses.
// The owner ends it with Release.
HLRTManager* CreateHLRTManager(const Enlighten::UpdateManagerProperties& properties);

void InstallGIKitAllocator();
void RemoveGIKitAllocator();

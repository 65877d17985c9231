/*
 * Keeps a map from GUID to interface table for plugins and passes device events to the callbacks
 * they register. Callers reach the map through the function pointers in s_PluginInterfaceAccess.
 * The map has to exist before the graphics interface is registered, because registration without a
 * map is silently dropped; the two startup registrations therefore carry different order values,
 * -1 and 0.
 */
#include "Runtime/Textures/PluginInterfaceRegistry.h"

#include <map>

#include "Runtime/Core/Utilities/CallbackArray.h"
#include "Runtime/Core/Utilities/StartupCallbacks.h"

namespace
{
constexpr int32_t kPluginRendererKind = 4;

typedef std::map<PluginInterfaceGUID, void*> PluginInterfaceMap;
PluginInterfaceMap* s_PluginInterfaces = nullptr;
CallbackArray<int> s_PluginDeviceEventCallbacks;

// Null means either that the map does not exist or that the GUID is unknown.
void* GetPluginInterface(PluginInterfaceGUID guid)
{
    if (s_PluginInterfaces == nullptr)
        return nullptr;
    const auto found = s_PluginInterfaces->find(guid);
    return found != s_PluginInterfaces->end() ? found->second : nullptr;
}

void RegisterPluginInterface(PluginInterfaceGUID guid, void* table)
{
    // The first table registered for a GUID stays, since emplace ignores a duplicate key. The map
    // does not own the table, which must outlive its entry.
    if (s_PluginInterfaces != nullptr)
        s_PluginInterfaces->emplace(guid, table);
}

int32_t GetPluginRenderer()
{
    return kPluginRendererKind;
}

void RegisterPluginDeviceEventCallback(PluginGraphicsDeviceEventCallback callback)
{
    s_PluginDeviceEventCallbacks.Register(callback);
}

void UnregisterPluginDeviceEventCallback(PluginGraphicsDeviceEventCallback callback)
{
    s_PluginDeviceEventCallbacks.Unregister(callback);
}

PluginInterfaces s_PluginInterfaceAccess = {&GetPluginInterface, &RegisterPluginInterface};
PluginGraphicsInterface s_PluginGraphicsInterface = {&GetPluginRenderer, &RegisterPluginDeviceEventCallback,
                                                     &UnregisterPluginDeviceEventCallback};

void CreatePluginInterfaceRegistry(void*)
{
    if (s_PluginInterfaces == nullptr)
        s_PluginInterfaces = new PluginInterfaceMap();
}

void DestroyPluginInterfaceRegistry(void*)
{
    delete s_PluginInterfaces;
    // Clearing the pointer makes later lookups return null and lets a new create call start with
    // an empty map.
    s_PluginInterfaces = nullptr;
    s_PluginDeviceEventCallbacks.Clear();
}

void RegisterPluginGraphicsInterface(void*)
{
    s_PluginInterfaceAccess.RegisterInterface(kPluginGraphicsInterfaceGUID, &s_PluginGraphicsInterface);
}

InitCleanupRegistration s_PluginRegistryLifetime(&CreatePluginInterfaceRegistry, &DestroyPluginInterfaceRegistry, -1);
InitCleanupRegistration s_PluginGraphicsInterfaceRegistration(&RegisterPluginGraphicsInterface, nullptr, 0);
} // namespace

PluginInterfaces& GetPluginInterfaces()
{
    return s_PluginInterfaceAccess;
}

void InvokePluginGraphicsDeviceEvent(int eventType)
{
    s_PluginDeviceEventCallbacks.Invoke(eventType);
}

#pragma once
// ZentuEngine.Network: the three members of the legacy network that scripts reach. Main thread.
#include <cstdint>

#include "Managed/ZentuEngine/ValueTypes.h"
#include "Platform/ManagedRuntime/Registration.h"

namespace ZentuEngine
{
class Object;

class Network : public System::Object
{
    ZM_CLASS(Network, System::Object)
public:
    // A copy of prefab on every peer and here; null (with the engine's message logged) when not
    // connected or when prefab is no prefab.
    static ZentuEngine::Object* Instantiate(ZentuEngine::Object* prefab, Vector3 position, Quaternion rotation,
                                            int32_t group);
    static bool get_isClient();
    static bool get_isServer();
};
} // namespace ZentuEngine

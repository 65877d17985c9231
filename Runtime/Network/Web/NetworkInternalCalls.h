#pragma once
// The natives of the managed ZentuEngine.Network, the legacy network's script members. This player has
// no network manager, so the peer is never connected: it is neither client nor server, and a network
// instantiation is refused with the manager's message. Keys in ZENTU_NETWORK_INTERNAL_CALLS;
// RegisterWebModule registers them.
//
// Main thread (scripts).
#include <cstdint>

#include "Platform/ManagedRuntime/InternalCalls.h"
#include "Runtime/Core/Math/Quaternion.h"
#include "Runtime/Core/Math/Vector3.h"

namespace System
{
class Object;
} // namespace System

bool Network_get_isClient();
bool Network_get_isServer();
// NullReferenceException with an empty message for a null or destroyed prefab; otherwise logs "Failed
// Network.Instantiate because we are not connected." and answers null.
System::Object* Network_INTERNAL_CALL_Instantiate(System::Object* prefab, const Vector3f* position,
                                                  const Quaternionf* rotation, int32_t group);

#define ZENTU_NETWORK_INTERNAL_CALLS(X)                                                                                \
    X(Network_get_isClient, "ZentuEngine.Network::get_isClient", bool, ())                                             \
    X(Network_get_isServer, "ZentuEngine.Network::get_isServer", bool, ())                                             \
    X(Network_INTERNAL_CALL_Instantiate, "ZentuEngine.Network::INTERNAL_CALL_Instantiate", System::Object*,            \
      (System::Object * prefab, const Vector3f* position, const Quaternionf* rotation, int32_t group))

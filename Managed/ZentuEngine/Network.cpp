/*
 * Passes network instantiation and the client and server queries from scripts to the engine. No
 * connection state is cached, so each query reflects the engine at the time of the call.
 */
#include "Managed/ZentuEngine/Network.h"

#include "Managed/ZentuEngine/EngineValues.h"
#include "Managed/ZentuEngine/Object.h"
#include "Managed/ZentuEngine/ZentuEngineImage.h"
#include "Platform/ManagedRuntime/StackTrace.h"
#include "Runtime/Network/Web/NetworkInternalCalls.h"

namespace ZentuEngine
{
namespace
{
ZENTU_NETWORK_INTERNAL_CALLS(ZM_DECLARE_SLOT)
} // namespace

ZentuEngine::Object* Network::Instantiate(ZentuEngine::Object* prefab, Vector3 position, Quaternion rotation,
                                          int32_t group)
{
    ZM_FRAME();
    // Position and rotation go through Engine() to become the engine's value types. The result is
    // cast without a check, and null stays null.
    return static_cast<ZentuEngine::Object*>(
        ZM_INTERNAL_CALL(Network_INTERNAL_CALL_Instantiate)(prefab, Engine(position), Engine(rotation), group));
}

bool Network::get_isClient()
{
    ZM_FRAME();
    return ZM_INTERNAL_CALL(Network_get_isClient)();
}

bool Network::get_isServer()
{
    ZM_FRAME();
    return ZM_INTERNAL_CALL(Network_get_isServer)();
}

// Registers no constructor; the natives above receive no receiver either.
ZM_BEGIN_CLASS(Network, ZentuEngineImage, "ZentuEngine", "Network")
    ZM_METHOD(Instantiate, zm::MethodAttr::Public)
    ZM_PROPERTY_GET(isClient, zm::MethodAttr::Public)
    ZM_PROPERTY_GET(isServer, zm::MethodAttr::Public)
ZM_END_CLASS()
} // namespace ZentuEngine

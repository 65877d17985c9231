/*
 * Gives scripts constant answers for a peer that is never connected.
 */
#include "Runtime/Network/Web/NetworkInternalCalls.h"

#include "Runtime/Core/Utilities/Logging.h"
#include "Runtime/Mono/InternalCalls/InternalCallConventions.h"

bool Network_get_isClient()
{
    return false;
}

bool Network_get_isServer()
{
    return false;
}

System::Object* Network_INTERNAL_CALL_Instantiate(System::Object* prefab, const Vector3f*, const Quaternionf*, int32_t)
{
    // The result is dropped because the call matters only for rejecting a null or destroyed
    // prefab.
    ScriptingObjectToNative<Object>(prefab);
    ErrorString("Failed Network.Instantiate because we are not connected.");
    return nullptr;
}

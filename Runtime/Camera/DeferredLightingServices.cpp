/*
 * Holds one set of service callbacks for the deferred loops, copied in when set and empty until
 * then.
 */
#include "Runtime/Camera/DeferredLightingServices.h"

namespace
{
DeferredLightingServices s_DeferredLightingServices = {};
}

void SetDeferredLightingServices(const DeferredLightingServices* services)
{
    s_DeferredLightingServices = services != nullptr ? *services : DeferredLightingServices{};
}

const DeferredLightingServices& GetDeferredLightingServices()
{
    return s_DeferredLightingServices;
}

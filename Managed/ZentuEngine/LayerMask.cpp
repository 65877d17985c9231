/*
 * Wraps the engine's layer name lookups for scripts and builds bit masks from names. GetMask
 * resolves each name through NameToLayer.
 */
#include "Managed/ZentuEngine/LayerMask.h"

#include "Platform/ManagedRuntime/Exception.h"
#include "Platform/ManagedRuntime/StackTrace.h"
#include "Runtime/Mono/InternalCalls/MathInternalCalls.h"

namespace ZentuEngine
{
namespace
{
ZENTU_LAYERMASK_INTERNAL_CALLS(ZM_DECLARE_SLOT)
} // namespace

System::String* LayerMask::LayerToName(int32_t layer)
{
    ZM_FRAME();
    return ZM_INTERNAL_CALL(LayerMask_LayerToName)(layer);
}

int32_t LayerMask::NameToLayer(System::String* layerName)
{
    ZM_FRAME();
    return ZM_INTERNAL_CALL(LayerMask_NameToLayer)(layerName);
}

int32_t LayerMask::GetMask(zm::Array<System::String*>* layerNames)
{
    ZM_FRAME();
    zm::NotNull(layerNames);
    int32_t mask = 0;
    for (int32_t i = 0; i < layerNames->Length(); ++i)
    {
        // Layer 0 is a layer like any other; -1 names none.
        int32_t layer = NameToLayer(layerNames->Data()[i]);
        // The range test also keeps the shift defined, as -1 would not. Layers 0 and 5 give 1 | 32
        // = 33; layer 31 sets the sign bit, so that mask is negative.
        if (layer >= 0 && layer <= 31)
            mask |= int32_t(1u << layer);
    }
    return mask;
}
} // namespace ZentuEngine

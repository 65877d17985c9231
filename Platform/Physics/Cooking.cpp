/*
 * Creates and destroys the cooking object, turning away callers built against another kit version;
 * its memory comes from KitAllocate and goes back through KitFree.
 */
#include "Platform/Physics/KitInternal.h"
#include "Platform/Physics/PxCooking.h"

PxCooking* PxCreateCooking(PxU32 version, PxFoundation&, const PxCookingParams& params)
{
    if (version != PX_PHYSICS_VERSION)
    {
        KIT_REPORT(PxErrorCode::eINVALID_OPERATION,
                   "Wrong version: the physics kit is version 0x%08x, the caller asked for 0x%08x.",
                   PX_PHYSICS_VERSION, version);
        return nullptr;
    }
    return new PxCooking(params);
}

void PxCooking::release()
{
    delete this;
}

// Being noexcept, a null from KitAllocate makes the new expression yield null without running the
// constructor.
void* PxCooking::operator new(size_t size) noexcept
{
    return KitAllocate(size);
}

void PxCooking::operator delete(void* pointer)
{
    KitFree(pointer);
}

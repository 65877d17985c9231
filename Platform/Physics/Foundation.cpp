/*
 * Keeps the process's single foundation and routes Bullet's memory requests and the kit's error
 * reports to the callbacks its creator supplied. PxCreateFoundation stores the allocator and
 * installs Bullet's hooks before it builds the object; once the object exists, KitReport can
 * deliver messages. The physics object has to go before the foundation does, and after a release a
 * new foundation may be created.
 */
#include <cstdarg>
#include <cstdio>

#include "Platform/Physics/KitInternal.h"
#include "Platform/Physics/PxBase.h"

namespace
{
PxFoundation* s_Foundation = nullptr;
// The allocator Bullet's hooks route to. Kept after the foundation is released, because blocks
// allocated through it may still be returned; the next foundation replaces it.
PxAllocatorCallback* s_Allocator = nullptr;
bool s_BulletHooksInstalled = false;

void* BulletAllocate(size_t size)
{
    return s_Allocator->allocate(size, "Bullet", __FILE__, __LINE__);
}

void BulletFree(void* pointer)
{
    s_Allocator->deallocate(pointer);
}

// The allocator gives 16-byte alignment, and Bullet asks for no more (its objects and arrays are
// 16-byte aligned). A wider request would be a Bullet change the kit has to follow: it is refused.
void* BulletAllocateAligned(size_t size, int alignment)
{
    if (alignment > 16)
    {
        KIT_REPORT(PxErrorCode::eINTERNAL_ERROR, "Bullet asked for %d-byte alignment; the kit gives 16.", alignment);
        return nullptr;
    }
    return BulletAllocate(size);
}

void BulletFreeAligned(void* pointer)
{
    if (pointer != nullptr)
        BulletFree(pointer);
}
} // namespace

void KitReport(PxErrorCode::Enum code, const char* file, int line, const char* format, ...)
{
    // The error level is a bit mask tested against the code. Without a foundation there is no
    // callback to reach, so the message is dropped.
    if (s_Foundation == nullptr || (s_Foundation->getErrorLevel() & code) == 0)
        return;
    char message[1024];
    va_list arguments;
    va_start(arguments, format);
    // Longer messages are cut to 1023 characters and still end in a null.
    vsnprintf(message, sizeof(message), format, arguments);
    va_end(arguments);
    s_Foundation->getErrorCallback().reportError(code, message, file, line);
}

PxFoundation* PxCreateFoundation(PxU32 version, PxAllocatorCallback& allocator, PxErrorCallback& errorCallback)
{
    if (version != PX_PHYSICS_VERSION)
    {
        // Formatted here and sent straight to the caller's callback, because KitReport stays
        // silent until a foundation exists.
        char message[160];
        snprintf(message, sizeof(message),
                 "Wrong version: the physics kit is version 0x%08x, the caller asked for 0x%08x.",
                 PX_PHYSICS_VERSION, version);
        errorCallback.reportError(PxErrorCode::eINVALID_OPERATION, message, __FILE__, __LINE__);
        return nullptr;
    }
    if (s_Foundation != nullptr)
    {
        errorCallback.reportError(PxErrorCode::eINVALID_OPERATION,
                                  "PxCreateFoundation: a foundation already exists in this process.", __FILE__,
                                  __LINE__);
        return nullptr;
    }
    s_Allocator = &allocator;
    // Installed once per process: the hooks look up s_Allocator on each call, so a later
    // foundation only has to replace that pointer.
    if (!s_BulletHooksInstalled)
    {
        btAlignedAllocSetCustom(BulletAllocate, BulletFree);
        btAlignedAllocSetCustomAligned(BulletAllocateAligned, BulletFreeAligned);
        s_BulletHooksInstalled = true;
    }
    void* memory = allocator.allocate(sizeof(PxFoundation), "PxFoundation", __FILE__, __LINE__);
    if (memory == nullptr)
    {
        errorCallback.reportError(PxErrorCode::eOUT_OF_MEMORY, "PxCreateFoundation: out of memory.", __FILE__, __LINE__);
        return nullptr;
    }
    s_Foundation = new (memory) PxFoundation(allocator, errorCallback);
    return s_Foundation;
}

PxFoundation* PxGetFoundation()
{
    return s_Foundation;
}

void PxFoundation::release()
{
    if (m_PhysicsCount > 0)
    {
        KIT_REPORT(PxErrorCode::eINVALID_OPERATION, "PxFoundation::release: the physics object still exists.");
        return;
    }
    // Copied out first, because the member is gone once the destructor has run and the memory
    // still has to be returned.
    PxAllocatorCallback* allocator = m_Allocator;
    this->~PxFoundation();
    allocator->deallocate(this);
    s_Foundation = nullptr;
}

void* PxBase::operator new(size_t size) noexcept
{
    return KitAllocate(size);
}

void PxBase::operator delete(void* pointer)
{
    KitFree(pointer);
}

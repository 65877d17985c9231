/*
 * Connects the animation library to the engine: it registers the natives and a pair of callbacks
 * that create and destroy the module. Creation publishes the pose job, the skeleton services, the
 * binding cache, the animation interface and the human name tables; destruction withdraws them
 * all. Custom bindings given to the interface are forwarded to the binding cache, so that cache
 * has to exist for as long as the interface is in use.
 */
#include "Runtime/Animation/AnimationModule.h"

#include "Runtime/Animation/AnimatedPoseJob.h"
#include "Runtime/Animation/AnimationBindingCache.h"
#include "Runtime/Animation/AnimationInternalCalls.h"
#include "Runtime/Animation/AnimatorInternalCalls.h"
#include "Runtime/Animation/AnimatorSkeletonServices.h"
#include "Runtime/Animation/HumanNameTables.h"
#include "Runtime/Core/Memory/Memory.h"
#include "Runtime/Core/Utilities/StartupCallbacks.h"
#include "Runtime/Mono/InternalCalls/InternalCallLists.h"
#include "Runtime/Player/ModuleInterfaces.h"

namespace
{
// Three lists are joined into one array with no separators between them, so
// ZENTU_INTERNAL_CALL_ENTRY has to supply the comma after each entry.
const InternalCallEntry kAnimationInternalCalls[] = {ZENTU_ANIMATION_INTERNAL_CALLS(ZENTU_INTERNAL_CALL_ENTRY)
                                                         ZENTU_ANIMATOR_INTERNAL_CALLS(ZENTU_INTERNAL_CALL_ENTRY)
                                                             ZENTU_ANIMATION_CURVE_INTERNAL_CALLS(ZENTU_INTERNAL_CALL_ENTRY)};

void CreateAnimationModuleCallback(void*)
{
    CreateAnimationModule();
}
void DestroyAnimationModuleCallback(void*)
{
    DestroyAnimationModule();
}
} // namespace

void KinemotAnimation::RegisterCustomBinding(int classID, int bindingType, IAnimationBinding* binding)
{
    GetAnimationBindingCache()->RegisterCustomBinding(classID, bindingType, binding);
}

// The class ID is ignored: the cache is asked to remove by binding type alone.
void KinemotAnimation::UnregisterCustomBinding(int, int bindingType)
{
    GetAnimationBindingCache()->UnregisterCustomBinding(bindingType);
}

void CreateAnimationModule()
{
    SetAnimatedPoseJobHook(&ComputeAnimatedPoseJob);
    InstallAnimatorSkeletonServices();
    CreateAnimationBindingCache();
    // An interface that is already installed is kept, so a repeated call does not allocate a
    // second one over it.
    if (GetAnimationInterface() == nullptr)
        SetAnimationInterface(ZentuNew<KinemotAnimation>(kMemAnimation));
    BuildHumanNameTables();
}

void DestroyAnimationModule()
{
    SetAnimatedPoseJobHook(nullptr);
    RemoveAnimatorSkeletonServices();
    if (IAnimation* module = GetAnimationInterface())
    {
        // The pointer is cleared before the object is deleted, so GetAnimationInterface does not
        // hand out a freed object in between.
        SetAnimationInterface(nullptr);
        ZentuDelete(module, kMemAnimation);
    }
    ReleaseHumanNameTables();
    // The cache goes after the interface, which forwards to it.
    DestroyAnimationBindingCache();
}

void RegisterAnimationModule()
{
    RegisterModuleInternalCalls(kAnimationInternalCalls,
                                sizeof(kAnimationInternalCalls) / sizeof(kAnimationInternalCalls[0]));
    RegisterInitCleanupCallbacks(&CreateAnimationModuleCallback, &DestroyAnimationModuleCallback, 0, nullptr);
}

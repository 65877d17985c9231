// The animation module's registration: the natives of the legacy animation API join the bridge's
// table with the engine API's class counts, and the module installs and removes its interface.
#include <map>
#include <string>

#include <gtest/gtest.h>

#include "Platform/ManagedRuntime/InternalCalls.h"
#include "Runtime/Animation/AnimationInternalCalls.h"
#include "Runtime/Animation/AnimatedPoseJob.h"
#include "Runtime/Animation/AnimationModule.h"
#include "Runtime/Mono/InternalCalls/InternalCallLists.h"
#include "Runtime/Player/ModuleInterfaces.h"

namespace
{
// Checks that registering the animation module makes its natives resolvable by name, and that
// creating and destroying the module sets and clears the global animation interface and pose job
// hook. Both tests work on process-wide state and first check that it is still untouched.
TEST(AnimationModule, RegistrationAddsTheLegacyAnimationAnimatorAndCurveNatives)
{
    // Holds only while nothing earlier in the process has registered the module.
    EXPECT_EQ(nullptr, zm::ResolveInternalCall("ZentuEngine.Animation::GetStateAtIndex"));
    RegisterAnimationModule();
    EXPECT_EQ(reinterpret_cast<const void*>(&Animation_GetStateAtIndex),
              zm::ResolveInternalCall("ZentuEngine.Animation::GetStateAtIndex"));
    EXPECT_EQ(reinterpret_cast<const void*>(&AnimationState_get_name),
              zm::ResolveInternalCall("ZentuEngine.AnimationState::get_name"));

    size_t count = 0;
    const InternalCallEntry* const* entries = GetModuleInternalCalls(&count);
    std::map<std::string, int> perClass;
    for (size_t i = 0; i < count; ++i)
        ++perClass[InternalCallClassPart(entries[i]->key).c_str()];
    // Comparing the whole map also catches a native added under an unexpected class.
    EXPECT_EQ((std::map<std::string, int>{{"Animation", 12}, {"AnimationCurve", 3}, {"AnimationState", 7}, {"Animator", 5}}),
              perClass);
}

TEST(AnimationModule, CreateInstallsTheInterfaceAndDestroyRemovesIt)
{
    ASSERT_EQ(nullptr, GetAnimationInterface());
    ASSERT_EQ(nullptr, GetAnimatedPoseJobHook());
    CreateAnimationModule();
    IAnimation* module = GetAnimationInterface();
    EXPECT_NE(nullptr, dynamic_cast<KinemotAnimation*>(module));
    EXPECT_EQ(&ComputeAnimatedPoseJob, GetAnimatedPoseJobHook());
    // A second create keeps the installed instance. Creates are not counted, so the single destroy
    // below removes everything.
    CreateAnimationModule();
    EXPECT_EQ(module, GetAnimationInterface());
    DestroyAnimationModule();
    EXPECT_EQ(nullptr, GetAnimationInterface());
    EXPECT_EQ(nullptr, GetAnimatedPoseJobHook());
}
} // namespace

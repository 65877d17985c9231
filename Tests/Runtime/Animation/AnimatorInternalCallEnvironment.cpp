// The animator and animation curve natives' test program: the natives environment with the animation
// library's classes and the animation module's natives.
#include "Runtime/Animation/AnimationModule.h"
#include "Runtime/Animation/AnimationModuleClasses.h"
#include "Tests/Runtime/Mono/NativesTestEnvironment.h"

namespace
{
const bool s_AnimatorNativesEnvironment =
    AddNativesTestEnvironment({&RegisterAnimationModuleClasses, &RegisterAnimationModule, nullptr, nullptr});
} // namespace

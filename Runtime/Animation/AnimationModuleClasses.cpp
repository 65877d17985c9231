/*
 * Attaches the Motion, AnimationClip and Animation classes, in that order, between the begin and
 * end calls of one class-module registration.
 */
#include "Runtime/Animation/AnimationModuleClasses.h"

#include "Runtime/Animation/Animation.h"
#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/Motion.h"
#include "Runtime/Objects/ClassTable.h"

void RegisterAnimationModuleClasses()
{
    BeginClassModuleRegistration(kClassModuleAnimation);
    AttachMotionClass();
    AttachAnimationClipClass();
    AttachAnimationClass();
    EndClassModuleRegistration();
}

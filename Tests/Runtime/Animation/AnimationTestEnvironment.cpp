// The animation test program's start-up: the object model's classes, the clip, and handlers that
// record the motion messages a test user (an object answering the controller's class) receives.
#include "Runtime/Animation/AnimationModuleClasses.h"
#include "Runtime/Objects/ObjectsModuleClasses.h"
#include "Tests/Runtime/Animation/AnimationClipTestSupport.h"
#include "Tests/Runtime/Objects/ObjectTestSupport.h"

namespace
{
void RegisterTestProgramClasses()
{
    RegisterObjectsModuleClasses();
    RegisterAnimationModuleClasses();
}

const testing::Environment* const s_Environment = testing::AddGlobalTestEnvironment(
    new ObjectModelEnvironment(&RegisterTestProgramClasses, &RegisterMotionTestMessageHandlers));
} // namespace

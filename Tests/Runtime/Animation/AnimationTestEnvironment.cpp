// The animation test program's start-up: the object model's and the player's classes (the time
// manager), the renderer base with a test renderer in MeshRenderer's place, the clip and the legacy
// Animation, and handlers that
// record the motion messages a test user (an object answering the controller's class) receives and
// the transform changes an Animation hears.
#include "Runtime/Animation/AnimationModuleClasses.h"
#include "Runtime/Objects/ObjectsModuleClasses.h"
#include "Runtime/Objects/Renderer/RendererModuleClasses.h"
#include "Runtime/Player/PlayerModuleClasses.h"
#include "Tests/Runtime/Animation/AnimationBindingTestSupport.h"
#include "Tests/Runtime/Animation/AnimationClipTestSupport.h"
#include "Tests/Runtime/Animation/LegacyAnimationTestSupport.h"
#include "Tests/Runtime/Objects/ObjectTestSupport.h"

namespace
{
void RegisterTestProgramClasses()
{
    RegisterObjectsModuleClasses();
    RegisterPlayerModuleClasses();
    RegisterAnimationModuleClasses();
    RegisterRendererModuleClasses();
    AttachLegacyTestRendererClass();
    AttachBoundFieldsClass();
}

void RegisterTestMessageHandlers()
{
    RegisterMotionTestMessageHandlers();
    RegisterLegacyTestMessageHandlers();
}

const testing::Environment* const s_Environment = testing::AddGlobalTestEnvironment(
    new ObjectModelEnvironment(&RegisterTestProgramClasses, &RegisterTestMessageHandlers));
} // namespace

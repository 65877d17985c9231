// The physics objects' test program start-up: the object model's, the player library's and the physics
// library's classes. The physics manager's class start-up starts the kit for the whole program, which
// is why these tests live in a program of their own beside the kit's callback tests (those start
// their own kit, and there is one per process).
#include "Runtime/Core/Threads/JobQueue.h"
#include "Runtime/Objects/ObjectsModuleClasses.h"
#include "Runtime/Physics/PhysicsModuleClasses.h"
#include "Runtime/Player/PlayerModuleClasses.h"
#include "Tests/Runtime/Objects/ObjectTestSupport.h"
#include "Tests/Runtime/Physics/PhysicsTestSupport.h"

namespace
{
void RegisterTestProgramClasses()
{
    RegisterObjectsModuleClasses();
    RegisterPlayerModuleClasses();
    RegisterPhysicsModuleClasses();
    AttachRecordingColliderClass();
    AttachMessageRecorderClass();
    AttachTestJointClass();
}

class PhysicsEnvironment : public ObjectModelEnvironment
{
public:
    PhysicsEnvironment() : ObjectModelEnvironment(&RegisterTestProgramClasses) {}
    void SetUp() override
    {
        CreateJobQueue(2);
        ObjectModelEnvironment::SetUp();
    }
    void TearDown() override
    {
        ObjectModelEnvironment::TearDown();
        DestroyJobQueue();
    }
};

const testing::Environment* const s_Environment = testing::AddGlobalTestEnvironment(new PhysicsEnvironment);
} // namespace

// The mesh collider test program's start-up: the object model, meshes, the player library and the
// physics library with the real mesh collider (the other physics program stands a recording collider
// in its place).
#include "Runtime/Core/Threads/JobQueue.h"
#include "Runtime/Meshes/MeshesModuleClasses.h"
#include "Runtime/Objects/ObjectsModuleClasses.h"
#include "Runtime/Physics/PhysicsModuleClasses.h"
#include "Runtime/Player/PlayerModuleClasses.h"
#include "Tests/Runtime/Objects/ObjectTestSupport.h"

namespace
{
void RegisterTestProgramClasses()
{
    RegisterObjectsModuleClasses();
    RegisterPlayerModuleClasses();
    RegisterMeshesModuleClasses();
    RegisterPhysicsModuleClasses();
}

class MeshColliderEnvironment : public ObjectModelEnvironment
{
public:
    MeshColliderEnvironment() : ObjectModelEnvironment(&RegisterTestProgramClasses) {}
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

const testing::Environment* const s_Environment = testing::AddGlobalTestEnvironment(new MeshColliderEnvironment);
} // namespace

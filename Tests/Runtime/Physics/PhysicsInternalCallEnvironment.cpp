// The physics natives' test program: the natives environment with the physics library's classes (whose
// start-up starts the kit), a job queue for the kit's dispatcher, and the physics natives.
#include "Runtime/Core/Threads/JobQueue.h"
#include "Runtime/Physics/PhysicsInternalCalls.h"
#include "Runtime/Physics/PhysicsModuleClasses.h"
#include "Tests/Runtime/Mono/NativesTestEnvironment.h"

namespace
{
void StartPhysicsNativesJobs()
{
    CreateJobQueue(1);
}

void StopPhysicsNativesJobs()
{
    DestroyJobQueue();
}

const bool s_PhysicsNativesEnvironment = AddNativesTestEnvironment(
    {&RegisterPhysicsModuleClasses, &RegisterPhysicsNatives, &StartPhysicsNativesJobs, &StopPhysicsNativesJobs});
} // namespace

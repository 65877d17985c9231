// The engine's side of the physics kit: its allocator, its error stream and its task dispatch.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "Platform/Physics/PhysicsKit.h"
#include "Runtime/Core/Memory/Memory.h"
#include "Runtime/Core/Threads/JobQueue.h"
#include "Runtime/Physics/ErrorStream.h"
#include "Runtime/Physics/NovodexAllocator.h"
#include "Runtime/Physics/PhysxJobDispatcher.h"
#include "Tests/Support/ConsoleCapture.h"

namespace
{
// The search resumes one character after each hit, so overlapping matches count too: "aa" is found
// twice in "aaa". An empty part would match at every position, giving 3 for "ab".
size_t Count(const std::string& text, const std::string& part)
{
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}

TEST(ErrorStreamTest, WarningsAreDroppedAndDebugInformationIsLoggedTwice)
{
    // Each test reads the log through a capture of its own, so the counts cover only what was
    // reported while that capture was alive.
    ConsoleCapture console;
    GetErrorStream().reportError(PxErrorCode::eDEBUG_WARNING, "kit warning", "Kit.cpp", 10);
    GetErrorStream().reportError(PxErrorCode::ePERF_WARNING, "kit slow path", "Kit.cpp", 11);
    EXPECT_EQ(console.Text(), "");

    GetErrorStream().reportError(PxErrorCode::eDEBUG_INFO, "kit information", "Kit.cpp", 12);
    EXPECT_EQ(Count(console.Text(), "kit information"), 2u);
    // First the plain message without a source, then the error with the kit's file and line.
    EXPECT_EQ(Count(console.Text(), "Filename: Kit.cpp Line: 12"), 1u);
    // The inner find gives the first entry and the outer one starts a character later, which gives
    // the second. As the file and line come after that, they belong to the second entry; with no
    // second entry the result would be npos and the comparison would fail.
    size_t second = console.Text().find("kit information", console.Text().find("kit information") + 1);
    EXPECT_LT(second, console.Text().find("Filename: Kit.cpp Line: 12"));
}

TEST(ErrorStreamTest, EveryOtherCodeIsAnErrorWithTheKitsFileAndLine)
{
    const PxErrorCode::Enum codes[] = {PxErrorCode::eINVALID_PARAMETER, PxErrorCode::eINVALID_OPERATION,
                                       PxErrorCode::eOUT_OF_MEMORY, PxErrorCode::eINTERNAL_ERROR, PxErrorCode::eABORT};
    for (PxErrorCode::Enum code : codes)
    {
        // A new capture for each code keeps the expected count at 1; a shared one would grow with
        // every pass.
        ConsoleCapture console;
        GetErrorStream().reportError(code, "kit refused", "Scene.cpp", 77);
        EXPECT_EQ(Count(console.Text(), "kit refused"), 1u) << code;
        EXPECT_EQ(Count(console.Text(), "Filename: Scene.cpp Line: 77"), 1u) << code;
    }
}

TEST(NovodexAllocatorTest, BlocksAreAlignedAndLabelledPhysics)
{
    uint64_t before = GetLabelAllocationCount(kMemPhysics);
    void* blocks[8];
    for (int i = 0; i < 8; ++i)
    {
        // The sizes run 1, 38, 75 and so on up to 260, so the alignment has to come from the
        // allocator and not from conveniently round sizes.
        blocks[i] = GetNovodexAllocator().allocate(size_t(1) + 37 * i, "Test", __FILE__, __LINE__);
        ASSERT_NE(blocks[i], nullptr);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(blocks[i]) % 16, 0u);
    }
    // Compared as a difference, because other allocations may already be counted under the label.
    EXPECT_EQ(GetLabelAllocationCount(kMemPhysics) - before, 8u);
    for (void* block : blocks)
        GetNovodexAllocator().deallocate(block);
}

// A new task must not report itself as done, or a wait on it could end before the step had run.
TEST(CompletionTaskTest, IsNamedAndDoneOnlyOnceRun)
{
    CompletionTask task;
    EXPECT_STREQ(task.getName(), "Completion Task");
    EXPECT_FALSE(task.IsDone());
}

// A kit on the engine's callbacks, stepped through the job system.
struct KitOnJobs
{
    // The job queue comes first, so the workers are there before a scene can dispatch to them. The
    // kit objects follow in order of need: the foundation, the physics made from it, then the
    // scene.
    explicit KitOnJobs(int workers)
    {
        CreateJobQueue(workers);
        foundation = PxCreateFoundation(PX_PHYSICS_VERSION, GetNovodexAllocator(), GetErrorStream());
        physics = PxCreatePhysics(PX_PHYSICS_VERSION, *foundation, PxTolerancesScale());
        material = physics->createMaterial(0.6f, 0.6f, 0.0f);
        PxSceneDesc desc(physics->getTolerancesScale());
        desc.gravity = PxVec3(0, -9.81f, 0);
        desc.filterShader = PxDefaultSimulationFilterShader;
        // The scene's tasks go to the engine's dispatcher, which is what ties each step to the job
        // queue created above.
        desc.cpuDispatcher = &GetPhysxJobDispatcher();
        scene = physics->createScene(desc);
    }
    // Tears down in reverse: the scene before the physics that made it, the foundation after both,
    // and the job queue last, when no scene is left that could dispatch to it.
    ~KitOnJobs()
    {
        scene->release();
        physics->release();
        foundation->release();
        DestroyJobQueue();
    }

    // A pile of boxes and capsules, 300 steps, every pose hashed bit for bit.
    uint64_t RunPile()
    {
        // The box has a half height of 1 and its centre at y = -1, so its top lies at y = 0.
        PxRigidStatic* ground = physics->createRigidStatic(PxTransform(PxVec3(0, -1, 0)));
        ground->createShape(PxBoxGeometry(50, 1, 50), *material);
        scene->addActor(*ground);
        std::vector<PxRigidDynamic*> bodies;
        for (int i = 0; i < 60; ++i)
        {
            // Bodies start 1.1 m apart in height, the last at 0.6 + 1.1 * 59 = 65.5 m. The x and z
            // offsets repeat every 12 bodies, and the tilt of about 11 degrees around x makes them
            // topple instead of stacking neatly.
            PxRigidDynamic* body = physics->createRigidDynamic(PxTransform(
                PxVec3(0.4f * (i % 4), 0.6f + 1.1f * i, 0.3f * (i % 3)), PxQuat(0.0998f, 0, 0, 0.995f).getNormalized()));
            if (i % 3 == 0)
                body->createShape(PxCapsuleGeometry(0.3f, 0.4f), *material);
            else
                body->createShape(PxBoxGeometry(0.5f, 0.4f, 0.3f), *material);
            // Masses rise from 1.0 to 6.9 kg, so no two bodies are alike in every respect.
            PxRigidBodyExt::setMassAndUpdateInertia(*body, 1.0f + 0.1f * i);
            scene->addActor(*body);
            bodies.push_back(body);
        }
        // 300 steps of 0.02 s make 6 s of simulated time.
        for (int step = 0; step < 300; ++step)
            SimulateAndWait(*scene, 0.02f, GetPhysicsSceneCompletionTask());
        uint64_t hash = 1469598103934665603ull;
        // Bodies are hashed in the order they were created. Each byte is mixed in before the
        // multiplication, so the result depends on order as well as on values.
        for (PxRigidDynamic* body : bodies)
        {
            PxTransform pose = body->getGlobalPose();
            // The raw bytes are compared, not the numbers, so a difference in the last bit of one
            // float changes the hash, as would 0 against -0.
            const unsigned char* bytes = reinterpret_cast<const unsigned char*>(&pose);
            for (size_t i = 0; i < sizeof(pose); ++i)
                hash = (hash ^ bytes[i]) * 1099511628211ull;
        }
        return hash;
    }

    PxFoundation* foundation = nullptr;
    PxPhysics* physics = nullptr;
    PxMaterial* material = nullptr;
    PxScene* scene = nullptr;
};

// The parameter is the number of job workers.
class KitOnJobsTest : public testing::TestWithParam<int>
{
};

TEST_P(KitOnJobsTest, TheWaitCompletesAndReportsTheWorkerCount)
{
    KitOnJobs kit(GetParam());
    EXPECT_EQ(GetPhysxJobDispatcher().getWorkerCount(), PxU32(GetParam()));
    PxRigidDynamic* body = kit.physics->createRigidDynamic(PxTransform(PxVec3(0, 10, 0)));
    body->createShape(PxSphereGeometry(0.5f), *kit.material);
    kit.scene->addActor(*body);
    for (int i = 0; i < 50; ++i)
    {
        SimulateAndWait(*kit.scene, 0.02f, GetPhysicsSceneCompletionTask());
        // The same task serves all 50 steps, so it has to be completed afresh each time and not
        // just once.
        ASSERT_TRUE(GetPhysicsSceneCompletionTask().IsDone());
    }
    EXPECT_EQ(GetPhysicsSceneCompletionTask().GetScene(), kit.scene);
    // 50 steps of 0.02 s are 1 s of free fall, about 5 m, which takes the ball from 10 to roughly
    // 5.
    EXPECT_LT(body->getGlobalPose().p.y, 6.0f);
}

// With 0 workers the step has to finish without the help of any worker thread; with 7 it can be
// handed over to one.
INSTANTIATE_TEST_SUITE_P(Workers, KitOnJobsTest, testing::Values(0, 7));

// The step is one task and every order follows creation serials: neither the run nor the worker
// count changes a bit of the result.
TEST(KitDeterminismTest, PosesAreTheSameOverRunsAndWorkerCounts)
{
    // Each kit is a temporary that is gone at the end of its statement, so its job queue is
    // destroyed before the next kit creates one.
    uint64_t first = KitOnJobs(0).RunPile();
    EXPECT_EQ(KitOnJobs(7).RunPile(), first);
    EXPECT_EQ(KitOnJobs(0).RunPile(), first);
    EXPECT_EQ(KitOnJobs(7).RunPile(), first);
}

// A refused kit call reaches the engine's log through the error stream, unless the foundation's error
// level leaves its code out.
TEST(KitReportsTest, ARefusedCallIsLoggedAsAnErrorNamingTheCall)
{
    KitOnJobs kit(0);
    PxRigidDynamic* body = kit.physics->createRigidDynamic(PxTransform());
    {
        ConsoleCapture console;
        // Damping must not be negative, so the kit refuses the value and reports the call by name.
        body->setLinearDamping(-1.0f);
        EXPECT_EQ(Count(console.Text(), "PxRigidDynamic::setLinearDamping"), 1u);
    }
    // The mask now lets no code through, so the same refused call has to stay silent.
    kit.foundation->setErrorLevel(PxErrorCode::eNO_ERROR);
    {
        ConsoleCapture console;
        body->setLinearDamping(-1.0f);
        EXPECT_EQ(console.Text(), "");
    }
    kit.foundation->setErrorLevel();
    // The body was never added to the scene. It is released here, while the physics that made it
    // still exists; the kit's destructor runs after this line.
    body->release();
}

// Without a job system the kit's tasks run where they are dispatched.
TEST(KitWithoutJobsTest, TheWaitStillCompletes)
{
    // The kit is put together by hand because KitOnJobs would create a job queue.
    PxFoundation* foundation = PxCreateFoundation(PX_PHYSICS_VERSION, GetNovodexAllocator(), GetErrorStream());
    PxPhysics* physics = PxCreatePhysics(PX_PHYSICS_VERSION, *foundation, PxTolerancesScale());
    PxSceneDesc desc(physics->getTolerancesScale());
    desc.filterShader = PxDefaultSimulationFilterShader;
    desc.cpuDispatcher = &GetPhysxJobDispatcher();
    PxScene* scene = physics->createScene(desc);
    // The scene is empty, but the step still has to run its completion task, or this call would
    // not return.
    SimulateAndWait(*scene, 0.02f, GetPhysicsSceneCompletionTask());
    EXPECT_TRUE(GetPhysicsSceneCompletionTask().IsDone());
    // Without a queue the dispatcher reports 0 workers, the same as for a queue that was created
    // with none.
    EXPECT_EQ(GetPhysxJobDispatcher().getWorkerCount(), 0u);
    scene->release();
    physics->release();
    foundation->release();
}
} // namespace

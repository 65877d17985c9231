/*
 * Gives each test a fresh foundation, physics object and material, and releases them afterwards.
 * Scenes from CreateScene share the fixture's dispatcher and event recorder, so stepping one runs
 * its submitted tasks inline and leaves breaks, contacts and triggers in `events`. Errors collect
 * in `errors`, where Reported searches them. Mesh tests cook into BytesOut and read the same
 * memory back through BytesIn. TearDown does not release scenes: a test or derived fixture does
 * that first.
 */
#pragma once
// Shared set-up of the physics kit tests: a foundation and physics object per test on the engine's
// allocator, a recording error callback, a dispatcher that runs each task at once, and small helpers
// to build scenes and step them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "Platform/Physics/PhysicsKit.h"
#include "Runtime/Physics/NovodexAllocator.h"

// The bytes the kit cooks into, kept in memory.
class BytesOut : public PxOutputStream
{
public:
    // Appending may move the buffer, so take `bytes.data()` for a BytesIn only once cooking is
    // done.
    PxU32 write(const void* source, PxU32 count) override
    {
        const unsigned char* p = static_cast<const unsigned char*>(source);
        bytes.insert(bytes.end(), p, p + count);
        return count;
    }
    std::vector<unsigned char> bytes;
};

// Cooked bytes handed back to the kit's reader; they must outlive the stream.
class BytesIn : public PxInputStream
{
public:
    BytesIn(const unsigned char* data, size_t size) : m_Data(data), m_Size(size) {}
    // Reads are cut to what is left: with 10 bytes stored and 8 read, asking for 4 copies 2 and
    // returns 2, and the next read returns 0. As m_At never passes m_Size, the subtraction cannot
    // wrap.
    PxU32 read(void* destination, PxU32 count) override
    {
        size_t n = std::min<size_t>(count, m_Size - m_At);
        std::memcpy(destination, m_Data + m_At, n);
        m_At += n;
        return PxU32(n);
    }

private:
    const unsigned char* m_Data;
    size_t m_Size;
    size_t m_At = 0;
};

// Lets every shape block but one (a controller's own, for rays cast from inside it; a wall a test
// walks through).
class BlockAllButOne : public PxQueryFilterCallback
{
public:
    // eNONE drops the shape from the query, so what lies behind it can still be hit. While
    // passThrough is null, every shape blocks.
    PxQueryHitType::Enum preFilter(const PxFilterData&, const PxShape* shape, const PxRigidActor*, PxHitFlags&) override
    {
        return shape == passThrough ? PxQueryHitType::eNONE : PxQueryHitType::eBLOCK;
    }
    PxQueryHitType::Enum postFilter(const PxFilterData&, const PxQueryHit&) override { return PxQueryHitType::eBLOCK; }
    const PxShape* passThrough = nullptr;
};

struct RecordedReport
{
    PxErrorCode::Enum code;
    std::string message;
};

class RecordingErrors : public PxErrorCallback
{
public:
    // The text is copied into a string, so a report stays readable after the callback returns.
    void reportError(PxErrorCode::Enum code, const char* message, const char*, int) override
    {
        reports.push_back({code, message});
    }
    std::vector<RecordedReport> reports;
};

// Runs every task on the submitting thread: the kit's own tests need no job system.
class InlineDispatcher : public PxCpuDispatcher
{
public:
    void submitTask(PxBaseTask& task) override
    {
        // Counted before run(), so a task that submits others from within run() comes first in the
        // count.
        ++submitted;
        task.run();
        // Release follows run because it signals completion: tasks that depend on this one may
        // start from here, nested in this call.
        task.release();
    }
    PxU32 getWorkerCount() const override { return 0; }
    int submitted = 0;
};

// Records what the scene reports.
class RecordingEvents : public PxSimulationEventCallback
{
public:
    // A copy of one reported pair, since the callback's own arrays last only for the call. The
    // actor and shape pointers are not owned and dangle once those objects are released.
    struct Contact
    {
        PxRigidActor* actors[2];
        PxShape* shapes[2];
        PxU16 events;
        std::vector<PxContactPairPoint> points;
    };
    void onConstraintBreak(PxConstraintInfo* infos, PxU32 count) override
    {
        breaks.insert(breaks.end(), infos, infos + count);
    }
    void onWake(PxActor**, PxU32) override {}
    void onSleep(PxActor**, PxU32) override {}
    void onContact(const PxContactPairHeader& header, const PxContactPair* pairs, PxU32 count) override
    {
        for (PxU32 i = 0; i < count; ++i)
        {
            Contact contact{{header.actors[0], header.actors[1]}, {pairs[i].shapes[0], pairs[i].shapes[1]}, pairs[i].events, {}};
            contact.points.resize(pairs[i].contactCount);
            // A pair with no contact points keeps an empty list and is still recorded.
            if (!contact.points.empty())
                pairs[i].extractContacts(contact.points.data(), PxU32(contact.points.size()));
            contacts.push_back(contact);
        }
    }
    void onTrigger(PxTriggerPair* pairs, PxU32 count) override { triggers.insert(triggers.end(), pairs, pairs + count); }
    // Leaves `breaks` alone; a test that counts breaks over several rounds clears that list
    // itself.
    void Clear()
    {
        contacts.clear();
        triggers.clear();
    }
    std::vector<Contact> contacts;
    std::vector<PxTriggerPair> triggers;
    std::vector<PxConstraintInfo> breaks;
};

class KitTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // A failed assertion here skips the test body but TearDown still runs, hence its null
        // checks.
        foundation = PxCreateFoundation(PX_PHYSICS_VERSION, GetNovodexAllocator(), errors);
        ASSERT_NE(foundation, nullptr);
        physics = PxCreatePhysics(PX_PHYSICS_VERSION, *foundation, PxTolerancesScale());
        ASSERT_NE(physics, nullptr);
        material = physics->createMaterial(0.6f, 0.6f, 0.0f);
    }
    void TearDown() override
    {
        // Physics was created on the foundation, so it has to go first.
        if (physics != nullptr)
            physics->release();
        if (foundation != nullptr)
            foundation->release();
    }

    // The caller owns the scene. It keeps pointers to the fixture's dispatcher and events.
    PxScene* CreateScene(PxVec3 gravity = PxVec3(0, -9.81f, 0),
                         PxSimulationFilterShader shader = PxDefaultSimulationFilterShader)
    {
        PxSceneDesc desc(physics->getTolerancesScale());
        desc.gravity = gravity;
        desc.filterShader = shader;
        desc.cpuDispatcher = &dispatcher;
        desc.simulationEventCallback = &events;
        return physics->createScene(desc);
    }
    PxRigidStatic* AddGround(PxScene& scene)
    {
        // The box is 1 m in half height and centred at y = −1, so its top lies at y = 0.
        PxRigidStatic* ground = physics->createRigidStatic(PxTransform(PxVec3(0, -1, 0)));
        ground->createShape(PxBoxGeometry(50, 1, 50), *material);
        scene.addActor(*ground);
        return ground;
    }
    PxRigidDynamic* AddBody(PxScene& scene, const PxVec3& position, const PxGeometry& geometry, PxReal mass = 1.0f)
    {
        PxRigidDynamic* body = physics->createRigidDynamic(PxTransform(position));
        body->createShape(geometry, *material);
        // Inertia is worked out from the attached shapes, so this must follow createShape.
        PxRigidBodyExt::setMassAndUpdateInertia(*body, mass);
        scene.addActor(*body);
        return body;
    }
    // Each simulate is paired with a blocking fetchResults before the next begins. At the default
    // dt, 100 steps make 2 seconds.
    void Step(PxScene& scene, int steps, PxReal dt = 0.02f)
    {
        for (int i = 0; i < steps; ++i)
        {
            scene.simulate(dt);
            scene.fetchResults(true);
        }
    }
    // Needs the exact code and `text` anywhere in the message. Reports are never cleared here, so
    // an earlier call in the same test can also match.
    bool Reported(PxErrorCode::Enum code, const char* text) const
    {
        for (const RecordedReport& report : errors.reports)
            if (report.code == code && report.message.find(text) != std::string::npos)
                return true;
        return false;
    }

    RecordingErrors errors;
    InlineDispatcher dispatcher;
    RecordingEvents events;
    PxFoundation* foundation = nullptr;
    PxPhysics* physics = nullptr;
    PxMaterial* material = nullptr;
};

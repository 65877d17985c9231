/*
 * Checks how one contact report becomes the managed collision object that each side of the contact
 * sees. The fixture installs a service table whose functions hand out wrappers, contact arrays and
 * field records from a FakeManagedWorld, then fills a report with two contacts; tests create the
 * object for either side through Create(). The service functions reach the world through a global
 * pointer, so that pointer is set before the services go in and cleared after they are removed.
 * Everything handed out lives as long as the world, so a test can hold both sides at once.
 */
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Runtime/Objects/ManagedCollision.h"
#include "Runtime/Objects/ObjectRegistry.h"
#include "Tests/Runtime/Objects/ObjectTestSupport.h"

namespace
{
// Managed objects as plain C++ records the test owns; a wrapper is the address of a tag per object.
struct FakeManagedWorld
{
    std::map<Object*, std::unique_ptr<int>> wrappers;
    // The records are held by pointer, so their addresses stay valid when these outer vectors
    // grow.
    std::vector<std::unique_ptr<std::vector<ManagedContactPoint>>> arrays;
    std::vector<std::unique_ptr<ManagedCollisionFields>> collisions;
};
FakeManagedWorld* s_World = nullptr;

const ManagedCollisionServices kFakeServices = {
    [](Object* object) -> void*
    {
        if (object == nullptr)
            return nullptr;
        // The first request for an object inserts an empty entry and fills it; later requests
        // return the same address, so tests can compare wrappers by identity.
        auto& wrapper = s_World->wrappers[object];
        if (!wrapper)
            wrapper = std::make_unique<int>(object->GetInstanceID());
        return wrapper.get();
    },
    [](int32_t count, ManagedContactPoint** elements) -> void*
    {
        // The handle returned is the vector itself, while elements points at its storage.
        // Contacts() relies on this when it casts the handle back.
        s_World->arrays.push_back(std::make_unique<std::vector<ManagedContactPoint>>(size_t(count)));
        *elements = s_World->arrays.back()->data();
        return s_World->arrays.back().get();
    },
    [](ManagedCollisionFields** fields) -> void*
    {
        s_World->collisions.push_back(std::make_unique<ManagedCollisionFields>());
        *fields = s_World->collisions.back().get();
        return *fields;
    },
};

class ManagedCollisionTest : public testing::Test
{
protected:
    void SetUp() override
    {
        s_World = &m_World;
        SetManagedCollisionServices(&kFakeServices);
        // Each object needs an instance ID, because contact points name colliders by ID and use 0
        // for a missing one.
        for (Object** object : {&m_Body0, &m_Collider0, &m_Collider1})
        {
            TestObject* created = NewTestObject();
            TakeNextRuntimeInstanceID(*created);
            *object = created;
        }
        m_Contacts[0] = {m_Collider0, m_Collider1, Vector3f(1, 2, 3), Vector3f(0, 1, 0)};
        // The second contact lacks its other collider, to cover the case of ID 0.
        m_Contacts[1] = {m_Collider0, nullptr, Vector3f(4, 5, 6), Vector3f(1, 0, 0)};
        // Only side 0 has a body; the null after it is side 1's.
        m_Report = {false, m_Body0, nullptr, m_Collider0, m_Collider1, Vector3f(7, 8, 9), Vector3f(1, -2, 3), m_Contacts, 2};
    }
    void TearDown() override
    {
        SetManagedCollisionServices(nullptr);
        for (Object* object : {m_Body0, m_Collider0, m_Collider1})
            DeleteObject(object);
        s_World = nullptr;
    }
    const ManagedCollisionFields& Create(bool flipped)
    {
        m_Report.flipped = flipped;
        return *static_cast<ManagedCollisionFields*>(CreateManagedCollisionObject(m_Report));
    }
    const std::vector<ManagedContactPoint>& Contacts(const ManagedCollisionFields& fields)
    {
        return *static_cast<std::vector<ManagedContactPoint>*>(fields.contacts);
    }

    FakeManagedWorld m_World;
    Object* m_Body0 = nullptr;
    Object* m_Collider0 = nullptr;
    Object* m_Collider1 = nullptr;
    ContactReportPoint m_Contacts[2];
    ContactReport m_Report;
};

TEST_F(ManagedCollisionTest, BothSidesOfOneContactSeeOppositeNormalsAndVelocities)
{
    const ManagedCollisionFields& side0 = Create(false);
    const ManagedCollisionFields& side1 = Create(true);

    EXPECT_EQ(Vector3f(7, 8, 9), side0.impulse);
    EXPECT_EQ(Vector3f(7, 8, 9), side1.impulse);
    // The reported velocity (1, -2, 3) is negated for side 0 and kept for the flipped side, while
    // the impulse is the same for both.
    EXPECT_EQ(Vector3f(-1, 2, -3), side0.relativeVelocity);
    EXPECT_EQ(Vector3f(1, -2, 3), side1.relativeVelocity);

    EXPECT_EQ(nullptr, side0.body) << "side 0 hears about side 1, which has no body";
    EXPECT_EQ(m_World.wrappers[m_Collider1].get(), side0.collider);
    EXPECT_EQ(m_World.wrappers[m_Body0].get(), side1.body);
    EXPECT_EQ(m_World.wrappers[m_Collider0].get(), side1.collider);

    const auto& contacts0 = Contacts(side0);
    const auto& contacts1 = Contacts(side1);
    ASSERT_EQ(2u, contacts0.size());
    EXPECT_EQ(Vector3f(1, 2, 3), contacts0[0].point);
    EXPECT_EQ(Vector3f(1, 2, 3), contacts1[0].point);
    EXPECT_EQ(Vector3f(0, 1, 0), contacts0[0].normal);
    // Normals go the other way round: side 0 keeps (0, 1, 0) and the flipped side gets it negated.
    EXPECT_EQ(Vector3f(0, -1, 0), contacts1[0].normal);
    EXPECT_EQ(m_Collider0->GetInstanceID(), contacts0[0].thisColliderInstanceID);
    EXPECT_EQ(m_Collider1->GetInstanceID(), contacts0[0].otherColliderInstanceID);
    EXPECT_EQ(m_Collider1->GetInstanceID(), contacts1[0].thisColliderInstanceID);
    EXPECT_EQ(0, contacts0[1].otherColliderInstanceID) << "a missing collider gives 0";
    // Flipping swaps the two colliders, so the missing one is now "this" instead of "other".
    EXPECT_EQ(0, contacts1[1].thisColliderInstanceID);
}

TEST_F(ManagedCollisionTest, AReportWithoutContactsGivesAnEmptyArray)
{
    // With a count of 0 the contacts pointer may be null; the result still has an array, not a
    // null handle.
    m_Report.contactCount = 0;
    m_Report.contacts = nullptr;
    EXPECT_TRUE(Contacts(Create(false)).empty());
}

TEST_F(ManagedCollisionTest, WithoutAScriptingBridgeThereIsNoManagedObject)
{
    SetManagedCollisionServices(nullptr);
    EXPECT_EQ(nullptr, CreateManagedCollisionObject(m_Report));
}

} // namespace

/*
 * Checks the queue that holds loaded objects until they are awakened: which bucket a class falls
 * into, and in what order buckets and their entries are awakened. The fixture's tests make objects
 * with a chosen class and instance ID, add them to a queue, register them so that they can be
 * found by ID, then awaken them and compare the shared AwakeOrder() log. The log and the scripting
 * hooks are global, so the fixture resets the log before each test and takes the hooks away
 * afterwards.
 */
#include <vector>

#include <gtest/gtest.h>

#include "Runtime/Objects/LoadedObjectAwakeQueue.h"
#include "Runtime/Objects/ObjectRegistry.h"
#include "Tests/Runtime/Objects/ObjectTestSupport.h"

namespace
{
TEST(LoadedObjectAwakeQueue, BucketOfEachKind)
{
    // A static can be used by a lambda without a capture, so the loop below can change the query's
    // answer from case to case.
    static bool s_HasParent;
    SetAwakeQueueTransformParentQuery([](Object&) { return s_HasParent; });
    TestObject object;
    struct Case
    {
        int classID;
        bool hasParent;
        int bucket;
    };
    // The parent query matters only for the two transform classes: kClassTransform gives 5 with a
    // parent and 6 without. Class IDs with no rule of their own, such as -4 and 4000, end up in
    // bucket 1.
    const Case cases[] = {
        {kClassAnimator, false, 7},       {kClassMonoBehaviour, false, 9},  {kClassTerrainData, false, 8},
        {50, false, 2},                   {kClassRigidbody, false, 2},      {kClassCollider2D, false, 3},
        {kClassCanvas, false, 4},         {kClassRectTransform, false, 6},  {kClassRectTransform, true, 5},
        {kClassTransform, false, 6},      {kClassTransform, true, 5},       {kClassGameObject, false, 5},
        {kClassBoxCollider, false, 5},    {kClassTimeManager, false, 0},    {kClassRenderSettings, false, 0},
        {kClassTexture2D, false, 1},      {kClassMonoScript, false, 1},     {7, false, 1},
        {-4, false, 1},                   {4000, false, 1},
    };
    for (const Case& c : cases)
    {
        s_HasParent = c.hasParent;
        EXPECT_EQ(c.bucket, LoadedObjectAwakeQueue::BucketForClass(c.classID, object))
            << c.classID << (c.hasParent ? " with parent" : "");
    }
    SetAwakeQueueTransformParentQuery(nullptr);
    EXPECT_EQ(6, LoadedObjectAwakeQueue::BucketForClass(kClassTransform, object)) << "no transform module: roots";
}

class AwakeQueueTest : public testing::Test
{
protected:
    void SetUp() override
    {
        AwakeOrder().clear();
        ScriptingHooks hooks = {};
        hooks.getScriptExecutionOrder = [](Object* behaviour) {
            return static_cast<TestObject*>(behaviour)->m_ExecutionOrder;
        };
        SetScriptingHooks(&hooks);
    }
    void TearDown() override
    {
        SetScriptingHooks(nullptr);
        // The fixture owns what Loaded() made. A test that deletes an object itself must first
        // take it out of m_Objects, or it would be deleted twice.
        for (TestObject* object : m_Objects)
            DeleteObject(object);
    }

    // A loaded object: class-ID bits and an ID, not yet in the map.
    TestObject* Loaded(int classID, int instanceID)
    {
        TestObject* object = NewTestObject(classID);
        object->SetInstanceID(instanceID);
        object->SetClassIDBits(classID);
        m_Objects.push_back(object);
        return object;
    }

    std::vector<TestObject*> m_Objects;
};

TEST_F(AwakeQueueTest, RegistersThenAwakensManagersFirstAndBehavioursLast)
{
    LoadedObjectAwakeQueue queue(kMemTempAlloc);
    // Six objects are added below, so the count given here does not limit the queue as a whole.
    queue.Reserve(4);
    TestObject* behaviourLate = Loaded(kClassMonoBehaviour, 20);
    TestObject* behaviourEarly = Loaded(kClassMonoBehaviour, 22);
    TestObject* behaviourSame = Loaded(kClassMonoBehaviour, 24);
    TestObject* texture = Loaded(kClassTexture2D, 26);
    TestObject* manager = Loaded(kClassTimeManager, 28);
    TestObject* gameObject = Loaded(kClassGameObject, 30);
    behaviourEarly->m_ExecutionOrder = -100;
    for (TestObject* object : {behaviourLate, behaviourEarly, behaviourSame, texture, manager, gameObject})
        queue.Add(*object);
    EXPECT_EQ(3u, queue.GetBucket(9).size());
    EXPECT_EQ(nullptr, FindObjectInMap(20)) << "not registered before RegisterObjects";

    queue.RegisterObjects();
    EXPECT_EQ(behaviourLate, FindObjectInMap(20));
    EXPECT_EQ(gameObject, FindObjectInMap(30));

    // Buckets run in rising order: manager 28 (bucket 0), texture 26 (1), game object 30 (5), then
    // the behaviours (9).
    queue.AwakeObjects(kAwakeActivation);
    // Order -100 first; equal orders (0): the larger instance ID first.
    EXPECT_EQ((std::vector<int>{28, 26, 30, 22, 24, 20}), AwakeOrder());
    EXPECT_EQ(std::vector<int>{kAwakeActivation}, manager->m_AwakeModes);
}

TEST_F(AwakeQueueTest, EntriesThatNoLongerResolveAreSkipped)
{
    LoadedObjectAwakeQueue queue(kMemTempAlloc);
    TestObject* kept = Loaded(kClassTexture2D, 40);
    TestObject* gone = Loaded(kClassTexture2D, 42);
    queue.Add(*kept);
    queue.Add(*gone);
    queue.RegisterObjects();
    // The object was loaded last, so pop_back drops exactly this one. Its deletion leaves ID 42 in
    // the queue with nothing behind it in the map.
    m_Objects.pop_back();
    DeleteObject(gone);
    queue.AwakeObjects(kAwakeFromLoad);
    EXPECT_EQ(std::vector<int>{40}, AwakeOrder());
}

TEST_F(AwakeQueueTest, ByInstanceIDAndOneBucketAlone)
{
    LoadedObjectAwakeQueue queue(kMemTempAlloc);
    for (int id : {58, 52, 56})
        queue.Add(*Loaded(kClassTexture2D, id));
    for (int id : {54, 50})
        queue.Add(*Loaded(kClassTimeManager, id));
    queue.RegisterObjects();

    // Despite its name the call also awakens the bucket: 54 and 50 were added in that order and
    // awaken as 50, 54.
    queue.SortBucketByInstanceID(0, kAwakeFromLoad);
    EXPECT_EQ((std::vector<int>{50, 54}), AwakeOrder());
    // With the managers gone, the pass over the whole queue below can log only the textures.
    queue.ClearBucket(0);
    EXPECT_TRUE(queue.GetBucket(0).empty());

    AwakeOrder().clear();
    queue.AwakeObjectsByInstanceID(kAwakeFromLoad);
    EXPECT_EQ((std::vector<int>{52, 56, 58}), AwakeOrder());
    // m_Objects[0] is the texture with ID 58; a single recorded mode means it was awakened once.
    EXPECT_EQ(std::vector<int>{kAwakeFromLoad}, m_Objects[0]->m_AwakeModes);
    queue.Clear();
    EXPECT_TRUE(queue.GetBucket(1).empty());
}
} // namespace

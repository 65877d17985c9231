/*
 * Runs PPtrRemapper over small objects to check which references it passes on, with which flags,
 * and when it stores the replacement. The remapper walks an object through its Transfer method and
 * hands the references it meets to a functor, whose return value may replace the ID.
 * CollectDependencies uses the same walk to find the objects reachable from a root. It reaches
 * them through two hooks, which here look into a map that gWorld points to, so a test must set
 * gWorld and the hooks before collecting and reset both afterwards.
 */
#include <gtest/gtest.h>

#include <map>
#include <vector>

#include "Runtime/Serialization/GenerateIDFunctor.h"
#include "Runtime/Serialization/PPtrRemapper.h"
#include "Runtime/Serialization/PersistentReferenceHooks.h"
#include "Tests/Runtime/Serialization/SerializationTestSupport.h"

namespace
{
// Has a marked reference, an unmarked one and a marked array, so that one object shows both the
// following and the ignoring of references.
struct Node
{
    TestReference m_Followed;
    TestReference m_NotFollowed;
    std::vector<TestReference> m_Children;
    static const char* GetTypeString() { return "Node"; }
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_Followed, "m_Followed", kMetaCollectReference);
        transfer.Transfer(m_NotFollowed, "m_NotFollowed");
        transfer.Transfer(m_Children, "m_Children", kMetaCollectReference);
    }
};

// Records every reference the remapper hands over, with the flags in force.
class RecordingFunctor : public GenerateIDFunctor
{
public:
    // The offset of 1000 makes a replaced ID easy to tell from an original one.
    int32_t GenerateInstanceID(int32_t instanceID, TransferMetaFlags metaFlags) override
    {
        seen.push_back({instanceID, metaFlags});
        return instanceID + 1000;
    }
    std::vector<std::pair<int32_t, TransferMetaFlags>> seen;
};

// A small world of objects for dependency collection.
std::map<int32_t, Node>* gWorld = nullptr;
// Number of objects visited. Each collecting test resets it before it starts.
int gVisits = 0;
bool WorldHas(int32_t id)
{
    return gWorld->count(id) != 0;
}
// The lookup would create an empty node for an unknown ID, so this relies on WorldHas having been
// asked first.
void VisitWorldObject(int32_t id, PPtrRemapper& remapper)
{
    ++gVisits;
    remapper.Transfer((*gWorld)[id], "Base");
}
} // namespace

// Pushed flags are joined with those already in force, 0x40 and 0x10000 giving 0x10040, and a pop
// brings back the earlier combination.
TEST(PPtrRemapper, MetaFlagsStackByCombining)
{
    PPtrRemapper remapper(kNoTransferFlags, false);
    remapper.PushMetaFlags(0x40);
    remapper.PushMetaFlags(0x10000);
    EXPECT_EQ(remapper.GetCurrentMetaFlags(), 0x10040u);
    remapper.PopMetaFlags();
    EXPECT_EQ(remapper.GetCurrentMetaFlags(), 0x40u);
    remapper.PopMetaFlags();
    EXPECT_EQ(remapper.GetCurrentMetaFlags(), 0u);
}

// The root passes 0x10000 and a marked field adds 0x40 for its own duration. The unmarked field
// between two marked ones sees plain 0x10000, which shows that the flag is taken off again. Array
// elements get the flags of their array.
TEST(PPtrRemapper, EachReferenceSeesTheFlagsOfItsFields)
{
    Node node;
    node.m_Followed.m_InstanceID = 1;
    node.m_NotFollowed.m_InstanceID = 2;
    node.m_Children = {{3}, {4}};
    RecordingFunctor functor;
    PPtrRemapper remapper(kNoTransferFlags, true);
    remapper.SetGenerateIDFunctor(&functor);
    remapper.Transfer(node, "Base", 0x10000);
    std::vector<std::pair<int32_t, TransferMetaFlags>> expected = {
        {1, 0x10040}, {2, 0x10000}, {3, 0x10040}, {4, 0x10040}};
    EXPECT_EQ(functor.seen, expected);
    EXPECT_EQ(node.m_Followed.m_InstanceID, 1001);
    EXPECT_EQ(node.m_Children[1].m_InstanceID, 1004);
    EXPECT_EQ(remapper.GetCurrentMetaFlags(), 0u);
}

// The functor still sees three references, among them the unset m_NotFollowed with ID 0, but its
// return values are dropped.
TEST(PPtrRemapper, WithoutWriteBackNothingChanges)
{
    Node node;
    node.m_Followed.m_InstanceID = 1;
    node.m_Children = {{3}};
    RecordingFunctor functor;
    PPtrRemapper remapper(kNoTransferFlags, false);
    remapper.SetGenerateIDFunctor(&functor);
    remapper.Transfer(node, "Base");
    EXPECT_EQ(functor.seen.size(), 3u);
    EXPECT_EQ(node.m_Followed.m_InstanceID, 1);
    EXPECT_EQ(node.m_Children[0].m_InstanceID, 3);
}

// IDs without an entry come back unchanged. 5 falls between two entries, and 11 falls between the
// ID 10 and its replacement 12.
TEST(RemapFunctorTempRemapTable, ReplacesOnlyIDsInTheTable)
{
    dynamic_array<InstanceIDRemapPair> table(kMemSerialization);
    table.push_back({-8, -100});
    table.push_back({4, 40});
    table.push_back({10, 12});
    RemapFunctorTempRemapTable remap(table);
    EXPECT_EQ(remap.GenerateInstanceID(4, 0), 40);
    EXPECT_EQ(remap.GenerateInstanceID(-8, 0), -100);
    EXPECT_EQ(remap.GenerateInstanceID(5, 0), 5);
    EXPECT_EQ(remap.GenerateInstanceID(11, 0), 11);
}

TEST(CollectDependencies, FollowsMarkedReferencesAndVisitsEachObjectOnce)
{
    // 2 -> 4 -> 6 -> 2 is a cycle; 8 is reached only through an unmarked reference; 10 does not exist.
    std::map<int32_t, Node> world;
    world[2].m_Followed.m_InstanceID = 4;
    world[2].m_NotFollowed.m_InstanceID = 8;
    world[4].m_Children = {{6}, {10}};
    world[6].m_Followed.m_InstanceID = 2;
    world[8].m_Followed.m_InstanceID = 12;
    // Creates object 12 with no references. It exists, so its absence from the result is due to 8
    // not being followed.
    world[12];
    gWorld = &world;
    gVisits = 0;
    PersistentReferenceHooks hooks;
    hooks.objectExists = &WorldHas;
    hooks.transferReferencesOfObject = &VisitWorldObject;
    SetPersistentReferenceHooks(hooks);

    InstanceIDSet collected;
    CollectDependencies(2, collected);
    EXPECT_EQ(collected, (InstanceIDSet{2, 4, 6}));
    // Three visits for three objects: the way back from 6 to 2 does not visit 2 again, and 10 is
    // dropped before a visit.
    EXPECT_EQ(gVisits, 3);

    // The world is a local of this test, so neither the hooks nor the pointer may outlive it.
    SetPersistentReferenceHooks(PersistentReferenceHooks());
    gWorld = nullptr;
}

// A collector that called itself for each link would nest 200000 calls deep here.
TEST(CollectDependencies, ALongChainNeedsNoDeepStack)
{
    std::map<int32_t, Node> world;
    const int32_t length = 200000;
    // IDs run over the even numbers from 2 to 400000. The last object refers to 0, which ends the
    // chain without counting as an object.
    for (int32_t id = 2; id <= 2 * length; id += 2)
        world[id].m_Followed.m_InstanceID = id + 2 <= 2 * length ? id + 2 : 0;
    gWorld = &world;
    gVisits = 0;
    PersistentReferenceHooks hooks;
    hooks.objectExists = &WorldHas;
    hooks.transferReferencesOfObject = &VisitWorldObject;
    SetPersistentReferenceHooks(hooks);

    InstanceIDSet collected;
    CollectDependencies(2, collected);
    EXPECT_EQ(collected.size(), size_t(length));
    EXPECT_EQ(gVisits, length);

    SetPersistentReferenceHooks(PersistentReferenceHooks());
    gWorld = nullptr;
}

/*
 * Checks the process-wide class registry: that it holds the whole class table, answers derivation
 * and name queries for any integer, refuses bad registrations, runs class callbacks in order and
 * produces objects by creation mode. The expected rows come from the same list file as the class
 * table, so the names and bases need no second copy here. Refusals are checked through captured
 * console text. Tests that register something use IDs meant to leave the table's classes
 * undisturbed, as the registry outlives each test.
 */
#include <algorithm>
#include <climits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/ClassTable.h"
#include "Runtime/Objects/ObjectRegistry.h"
#include "Tests/Runtime/Objects/ObjectTestSupport.h"
#include "Tests/Support/ConsoleCapture.h"

namespace
{
// Holds four of the list's six columns; the flag and the module are dropped by the macro below.
struct TableRow
{
    int classID;
    const char* name;
    int baseClassID;
    bool isAbstract;
};

// The list file is included with ZENTU_CLASS defined to turn each entry into one initialiser, with
// #name making the class name a string. The macro is undefined afterwards so that the list can be
// expanded differently elsewhere.
constexpr TableRow kTable[] = {
#define ZENTU_CLASS(id, name, base, isAbstract, flag, module) {id, #name, base, isAbstract},
#include "Runtime/Objects/ClassTableList.h"
#undef ZENTU_CLASS
};

TEST(ClassRegistry, WholeTableIsRegisteredWithBasesAndNames)
{
    dynamic_array<int32_t> all(kMemTempAlloc);
    CollectDerivedClassIDs(kClassObject, all, false);
    // A fixed count, so registering one more class or one fewer means changing this number.
    // Passing false above includes abstract classes.
    EXPECT_EQ(92u, all.size());

    for (const TableRow& row : kTable)
    {
        // Adds the class name to each failure message in this iteration, since the checks below
        // share the same lines for all rows.
        SCOPED_TRACE(row.name);
        const ClassRecord* record = FindClassRecord(row.classID);
        ASSERT_NE(nullptr, record);
        EXPECT_STREQ(row.name, record->name);
        EXPECT_EQ(row.classID, ClassIDForName(row.name));
        EXPECT_EQ(row.isAbstract, record->isAbstract);
        // A negative base ID in the table marks a class without a base.
        if (row.baseClassID < 0)
        {
            EXPECT_EQ(nullptr, record->base);
        }
        else
        {
            ASSERT_NE(nullptr, record->base) << "a base is registered before the classes derived from it";
        }
        if (record->base)
        {
            EXPECT_EQ(row.baseClassID, record->base->classID);
        }
        EXPECT_TRUE(IsDerivedFromClassID(row.classID, kClassObject));
        // Derivation is inclusive: a registered class counts as derived from itself.
        EXPECT_TRUE(IsDerivedFromClassID(row.classID, row.classID));
    }
}

TEST(ClassRegistry, DerivedFromMatrix)
{
    struct Case
    {
        int derived;
        int base;
        bool expected;
    };
    // ID 7 is unregistered, so even the question whether it derives from itself yields false. ID
    // 321 is tried on either side because it is just past the ID space: 320 is a registered class,
    // while AddClassToRegistry refuses 321.
    const Case cases[] = {
        {kClassTransform, kClassComponent, true},
        {kClassRectTransform, kClassTransform, true},
        {kClassComponent, kClassTransform, false},
        {kClassTransform, kClassTransform, true},
        {kClassMonoBehaviour, kClassEditorExtension, true},
        {kClassAnimator, kClassBehaviour, true}, // through DirectorPlayer
        {kClassTexture2D, kClassComponent, false},
        {kClassGameManager, kClassEditorExtension, false},
        {7, 7, false},   // not registered: no bits at all
        {7, kClassObject, false},
        // IDs read from files may be anything; they never index outside the matrix.
        {-1, kClassObject, false},
        {kClassTransform, -1, false},
        {321, kClassObject, false},
        {kClassObject, 321, false},
        {INT_MAX, INT_MAX, false},
        {INT_MIN, kClassObject, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.expected, IsDerivedFromClassID(c.derived, c.base)) << c.derived << " from " << c.base;
}

TEST(ClassRegistry, CollectsConcreteBehaviours)
{
    dynamic_array<int32_t> ids(kMemTempAlloc);
    CollectDerivedClassIDs(kClassBehaviour, ids, true);
    const std::vector<int32_t> expected = {20, 45, 81, 82, 92, 95, 108, 111, 114, 119, 122, 124, 131, 132, 218, 223, 225};
    // Compares order as well as content, so the IDs must come out ascending.
    EXPECT_EQ(expected, std::vector<int32_t>(ids.begin(), ids.end()));

    ids.clear();
    CollectDerivedClassIDs(kClassBehaviour, ids, false);
    // Checks membership only; the concrete classes collected along with these were already covered
    // above.
    for (int abstractID : {8, 53, 133, 180, 320})
        EXPECT_NE(ids.end(), std::find(ids.begin(), ids.end(), abstractID)) << abstractID;
}

TEST(ClassRegistry, NameLookupsAreExact)
{
    EXPECT_EQ(4, ClassIDForName("Transform"));
    EXPECT_EQ(-1, ClassIDForName("transform"));
    EXPECT_EQ(-1, ClassIDForName(nullptr));
    EXPECT_STREQ("", ClassNameForID(7));
    EXPECT_STREQ("", ClassNameForID(321));
    EXPECT_STREQ("", ClassNameForID(-5));
    EXPECT_EQ(nullptr, FindClassRecord(1000));
    EXPECT_EQ(2, GetBaseClassID(kClassTransform));
    // Zero comes back both for a class without a base and for an unregistered ID, so the result
    // alone does not tell them apart.
    EXPECT_EQ(0, GetBaseClassID(kClassObject));
    EXPECT_EQ(0, GetBaseClassID(7));
}

TEST(ClassRegistry, AddingAKnownIDKeepsTheRecord)
{
    const ClassRecord* before = FindClassRecord(kClassTransform);
    // Every argument but the ID differs from the real Transform, so a record that was overwritten
    // would show in the name or the base.
    const ClassRecord* again = AddClassToRegistry(kClassTransform, kClassObject, "Other", 1, nullptr, true, true);
    EXPECT_EQ(before, again);
    EXPECT_STREQ("Transform", again->name);
    EXPECT_EQ(kClassComponent, again->base->classID);
}

TEST(ClassRegistry, RefusesIDsOutsideTheClassSpace)
{
    ConsoleCapture console;
    EXPECT_EQ(nullptr, AddClassToRegistry(321, 0, "TooLarge", 8, nullptr, false, false));
    EXPECT_EQ(nullptr, AddClassToRegistry(-3, 0, "Negative", 8, nullptr, false, false));
    // A refused class must not be reachable by name either.
    EXPECT_EQ(-1, ClassIDForName("TooLarge"));
    EXPECT_NE(std::string::npos, console.Text().find("outside the class-ID space"));
}

// Gives the first registration below a non-null callback.
void DoNothing()
{
}

TEST(ClassRegistry, SecondCallbackRegistrationIsReportedAndReplaces)
{
    ConsoleCapture console;
    RegisterClassCallbacks(301, &DoNothing, nullptr, nullptr, nullptr);
    EXPECT_EQ(std::string::npos, console.Text().find("already registered"));
    // Passing only null callbacks still counts as a second registration and is reported.
    RegisterClassCallbacks(301, nullptr, nullptr, nullptr, nullptr);
    EXPECT_NE(std::string::npos, console.Text().find("ClassID: 301 is already registered. ClassID's have to be unique"));
}

// Captureless lambdas convert to the plain function pointers the registry takes, so they can't
// carry a reference to a local vector and reach this static one instead.
std::vector<int>& CallbackOrder()
{
    static std::vector<int> order;
    return order;
}

TEST(ClassRegistry, InitialiseCallbacksRunInAscendingClassID)
{
    CallbackOrder().clear();
    // 305 is registered before 303, so ascending order can't be mistaken for registration order.
    // Negative values mark the post-initialise callbacks.
    RegisterClassCallbacks(
        305, nullptr, [] { CallbackOrder().push_back(305); }, [] { CallbackOrder().push_back(-305); }, nullptr);
    RegisterClassCallbacks(
        303, nullptr, [] { CallbackOrder().push_back(303); }, [] { CallbackOrder().push_back(-303); }, nullptr);
    CallClassInitializeCallbacks();
    CallClassPostInitializeCallbacks();
    // Two full rounds: 303 and 305 initialise first, and only then does -303 followed by -305 show
    // the post-initialise round. Running both callbacks class by class would give 303, -303, 305,
    // -305.
    EXPECT_EQ((std::vector<int>{303, 305, -303, -305}), CallbackOrder());
}

TEST(ClassTable, AttachingToAClassOutsideTheTableIsRefused)
{
    ConsoleCapture console;
    ClassImplementation implementation = {};
    // 7 lies inside the ID space but has no table entry, while 400 lies beyond the space; both
    // must be reported instead of stored.
    AttachClassImplementation(7, implementation);
    AttachClassImplementation(400, implementation);
    EXPECT_NE(std::string::npos, console.Text().find("Class ID 7 is not in the class table"));
    EXPECT_NE(std::string::npos, console.Text().find("Class ID 400 is not in the class table"));
}

TEST(ClassRegistry, ProducesObjectsByMode)
{
    // New run-time ID, registered.
    Object* fresh = ProduceObject(kClassEditorExtension, 0, kMemBaseObject, kCreateObjectDefault);
    ASSERT_NE(nullptr, fresh);
    // IDs handed out at run time are negative, which keeps them apart from given ones such as 4242
    // below.
    EXPECT_LT(fresh->GetInstanceID(), 0);
    EXPECT_EQ(kClassEditorExtension, fresh->GetClassID());
    EXPECT_EQ(kMemBaseObject, fresh->GetMemoryLabel());
    EXPECT_EQ(fresh, FindObjectInMap(fresh->GetInstanceID()));

    // Given ID for the loading thread: set up, but left for the loader to register.
    Object* loaded = ProduceObject(kClassEditorExtension, 4242, kMemBaseObject, kCreateObjectFromLoadingThread);
    ASSERT_NE(nullptr, loaded);
    EXPECT_EQ(4242, loaded->GetInstanceID());
    EXPECT_EQ(kClassEditorExtension, loaded->GetClassID());
    // The object carries its ID but can't be found by it until the loader registers it.
    EXPECT_EQ(nullptr, FindObjectInMap(4242));

    // Caller holds the lock.
    Object* locked;
    {
        // Held only around the production call; the lookup and the deletions below run after it is
        // released.
        ObjectRegistryLock lock;
        locked = ProduceObject(kClassEditorExtension, 0, kMemBaseObject, kCreateObjectRegistryLocked);
    }
    ASSERT_NE(nullptr, locked);
    // Run-time IDs go down in steps of 2: if fresh had -10, locked gets -12. The object produced
    // in between was given its ID and so used up none.
    EXPECT_EQ(fresh->GetInstanceID() - 2, locked->GetInstanceID());
    EXPECT_EQ(locked, FindObjectInMap(locked->GetInstanceID()));

    DeleteObject(fresh);
    DeleteObject(loaded);
    DeleteObject(locked);
}

TEST(ClassRegistry, AbstractAndUnregisteredClassesProduceNothing)
{
    // Covers four reasons for a null result: two abstract classes, an ID without a class, and an
    // ID beyond the ID space.
    EXPECT_EQ(nullptr, ProduceObject(kClassBehaviour, 0, kMemBaseObject, kCreateObjectDefault));
    EXPECT_EQ(nullptr, ProduceObject(kClassObject, 0, kMemBaseObject, kCreateObjectDefault));
    EXPECT_EQ(nullptr, ProduceObject(7, 0, kMemBaseObject, kCreateObjectDefault));
    EXPECT_EQ(nullptr, ProduceObject(5000, 0, kMemBaseObject, kCreateObjectDefault));
}
} // namespace

/*
 * Checks the global table of manager slots: how slots bind to class IDs, how a stored file's
 * managers get into them, and how managers are validated, awakened, destroyed and called through
 * them. TestManager stands in for real managers of either base, and kFakeSource answers the loader
 * from the global s_File, so a test describes a file by adding entries with Stored(). Slots and
 * s_File outlive a test, so the fixture resets both before each one. Managers a test makes are
 * owned through m_Created; one that the engine creates from code is found in its slot and deleted
 * in TearDown.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "Runtime/Core/Memory/Memory.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/DelayedCallManager.h"
#include "Runtime/Objects/GlobalManagerLoading.h"
#include "Runtime/Objects/LoadedObjectAwakeQueue.h"
#include "Runtime/Objects/ManagerSlots.h"
#include "Runtime/Objects/ObjectRegistry.h"
#include "Runtime/Objects/TagManager.h"
#include "Tests/Support/ConsoleCapture.h"

namespace
{
// A manager standing in for a class whose implementation lives in another subsystem.
template <class Base>
class TestManager : public Base
{
public:
    // The class ID is a run-time value, so one type can pose as many classes. It is set only after
    // Base has been constructed, so Base's constructor cannot see it.
    explicit TestManager(int classID) : Base(kMemBaseObject, kCreateObjectDefault), m_ClassID(classID) {}
    int GetClassIDVirtual() const override { return m_ClassID; }
    // Records the mode and does not call the base, so the length of the list is the number of
    // awakenings.
    void Awake(AwakeMode mode) override { m_AwakeModes.push_back(mode); }
    void NetworkUpdate() override { ++m_NetworkUpdates; }

    int m_ClassID;
    int m_NetworkUpdates = 0;
    std::vector<int> m_AwakeModes;
};
typedef TestManager<GlobalGameManager> TestGlobalManager;
typedef TestManager<LevelGameManager> TestLevelManager;

// The persistent manager's side of loading global managers: one stored file, its objects listed in
// file order, each already loaded under its instance ID.
struct FakeStoredObject
{
    // The ID within the file; the loader has to turn it into the instance ID through the source
    // before it can find the object.
    int64_t localID;
    int32_t classID;
    int32_t instanceID;
};
struct FakeFile
{
    std::string path;
    std::vector<FakeStoredObject> objects;
    // The three counters let tests check that locks are paired and whether a load got as far as
    // its reservation.
    int locks = 0;
    int unlocks = 0;
    int reservations = 0;
};
// Global because the functions in kFakeSource capture nothing and have no other way to reach it.
FakeFile s_File;

const ManagerFileSource kFakeSource = {
    [] { ++s_File.locks; },
    [] { ++s_File.unlocks; },
    [](const char* path, dynamic_array<int64_t>& localIDs, dynamic_array<int32_t>& classIDs) {
        // For an unknown path both arrays stay as they were, so it looks like a file with no
        // objects.
        if (s_File.path != path)
            return;
        for (const FakeStoredObject& object : s_File.objects)
        {
            localIDs.push_back(object.localID);
            classIDs.push_back(object.classID);
        }
    },
    [](const char*, int64_t localID) {
        // The answer depends on the local ID alone, and 0 means that no such object is listed.
        for (const FakeStoredObject& object : s_File.objects)
        {
            if (object.localID == localID)
                return object.instanceID;
        }
        return 0;
    },
    [] { ++s_File.reservations; },
};

class ManagerSlots : public testing::Test
{
protected:
    void SetUp() override
    {
        // The tests read class IDs from the slot table, so these are bound before anything else.
        ResolveManagerSlotClassIDs();
        ClearSlots();
        s_File = FakeFile();
        s_File.path = "mainData";
        SetManagerFileSource(&kFakeSource);
    }
    void TearDown() override
    {
        SetManagerFileSource(nullptr);
        for (int slot = 0; slot < kManagerSlotCount; ++slot)
        {
            // A manager that is in a slot but not in m_Created was made from code, and nothing
            // else here would delete it. Deletion also empties every slot that holds the manager,
            // so one held in two slots is not deleted twice.
            GameManager* manager = GetManagerInSlotOrNull(slot);
            if (manager != nullptr && std::find(m_Created.begin(), m_Created.end(), manager) == m_Created.end())
                DeleteObject(manager);
        }
        // Runs after the loop over the slots, which still needs valid pointers to tell the test's
        // managers from the engine's.
        for (Object* object : m_Created)
            DeleteObject(object);
        ClearSlots();
    }
    static void ClearSlots()
    {
        // Only the pointers are cleared; whoever owns the managers still has to delete them.
        for (int slot = 0; slot < kManagerSlotCount; ++slot)
            SetManagerInSlot(slot, nullptr);
    }

    // A loaded global manager of the class, listed in the stored file.
    template <class Manager = TestGlobalManager>
    Manager& Stored(int classID)
    {
        Manager& manager = Loaded<Manager>(classID);
        // Local IDs count up from 1 in storing order, so 0 is never used as one.
        s_File.objects.push_back({int64_t(s_File.objects.size() + 1), classID, manager.GetInstanceID()});
        return manager;
    }
    template <class Manager = TestGlobalManager>
    Manager& Loaded(int classID)
    {
        // The object is built in place in labelled memory; the label is the same one that
        // TestManager's constructor passes to its base.
        void* memory = AllocateWithLabel(sizeof(Manager), 16, kMemBaseObject);
        Manager* manager = new (memory) Manager(classID);
        TakeNextRuntimeInstanceID(*manager);
        m_Created.push_back(manager);
        return *manager;
    }
    void StoreEarlyManagersExcept(int missingClassID)
    {
        // The loader tries the early managers in this same order. In its messages, i is the
        // position in the order and the number after # is the slot.
        for (int classID : {kClassPlayerSettings, kClassInputManager, kClassBuildSettings, kClassGraphicsSettings,
                            kClassQualitySettings})
        {
            if (classID != missingClassID)
                Stored(classID);
        }
        // Slot 18's class is not registered in this build: its slot can never be filled.
    }

    std::vector<Object*> m_Created;
};

TEST_F(ManagerSlots, SlotsBindToRegisteredClassesByName)
{
    const ManagerSlotTable& table = GetManagerSlotArray();
    EXPECT_EQ(kClassTagManager, table.classIDs[kTagManagerSlot]);
    EXPECT_EQ(kClassTimeManager, table.classIDs[kTimeManagerSlot]);
    EXPECT_EQ(kClassDelayedCallManager, table.classIDs[kDelayedCallManagerSlot]);
    EXPECT_EQ(kClassLightmapSettings, table.classIDs[kLightmapSettingsSlot]);
    // These slots name classes that are not registered, so they keep class ID -1 and stay empty.
    for (int slot : {kNavMeshAreasSlot, kAdsSettingsSlot, kSceneSettingsSlot, kNavMeshSettingsSlot})
    {
        EXPECT_EQ(-1, table.classIDs[slot]) << slot;
        EXPECT_EQ(nullptr, GetManagerInSlotOrNull(slot));
    }
    EXPECT_TRUE(ApplicationIsPlaying());
}

TEST_F(ManagerSlots, AbstractManagerClassesProduceNothing)
{
    for (int classID : {kClassGameManager, kClassGlobalGameManager, kClassLevelGameManager})
        EXPECT_EQ(nullptr, ProduceObject(classID, 0, kMemBaseObject, kCreateObjectDefault)) << classID;
}

TEST_F(ManagerSlots, DeletingManagerEmptiesOnlyItsSlots)
{
    TestGlobalManager& held = Loaded(kClassTagManager);
    TestGlobalManager& other = Loaded(kClassTagManager);
    // SetManagerInSlot does not insist on the slot's class, so one tag manager can sit in two
    // slots and another in a third.
    SetManagerInSlot(kTagManagerSlot, &held);
    SetManagerInSlot(kAudioManagerSlot, &held);
    SetManagerInSlot(kInputManagerSlot, &other);
    // Dropped from the list first, because TearDown would otherwise delete it again.
    m_Created.erase(std::find(m_Created.begin(), m_Created.end(), &held));
    DeleteObject(&held);
    EXPECT_FALSE(HasManagerInSlot(kTagManagerSlot));
    EXPECT_FALSE(HasManagerInSlot(kAudioManagerSlot));
    EXPECT_EQ(&other, GetManagerInSlot(kInputManagerSlot));
}

TEST_F(ManagerSlots, PreloadReportsFirstMissingEarlyManager)
{
    StoreEarlyManagersExcept(kClassQualitySettings);
    // Four early managers load at positions 0 to 3; the fifth, at i=4, is missing and belongs to
    // slot 11.
    EngineString result = PreloadFirstGlobalManagers("mainData");
    EXPECT_EQ("Could..... not preload global game manager #11   i=4", result);
    // A failed preload does not undo its work: slots filled before the failure stay filled.
    EXPECT_TRUE(HasManagerInSlot(kPlayerSettingsSlot));
    EXPECT_TRUE(HasManagerInSlot(kGraphicsSettingsSlot));
    // The source is unlocked on the failure path too.
    EXPECT_EQ(1, s_File.locks);
    EXPECT_EQ(1, s_File.unlocks);

    // With every registered early manager stored, the unregistered slot 18 is the one reported.
    Stored(kClassQualitySettings);
    // Running the preload again over slots that are already filled is allowed. It now gets one
    // position further, to i=5.
    EXPECT_EQ("Could..... not preload global game manager #18   i=5", PreloadFirstGlobalManagers("mainData"));
    EXPECT_TRUE(HasManagerInSlot(kQualitySettingsSlot));
}

TEST_F(ManagerSlots, PreloadRefusesObjectOfAnotherClass)
{
    StoreEarlyManagersExcept(kClassInputManager);
    // A file that lists an object as InputManager while it is something else.
    TestGlobalManager& impostor = Loaded(kClassAudioManager);
    // Local ID 99 cannot clash with 1 to 4, which the stored managers took. The file's class ID
    // matches the slot, so only a look at the loaded object itself can reveal the mismatch.
    s_File.objects.push_back({99, kClassInputManager, impostor.GetInstanceID()});
    // The wrong class is reported just like a missing manager, here at position 1 after
    // PlayerSettings succeeded.
    EXPECT_EQ("Could..... not preload global game manager #1   i=1", PreloadFirstGlobalManagers("mainData"));
    EXPECT_FALSE(HasManagerInSlot(kInputManagerSlot));
}

TEST_F(ManagerSlots, MissingManagerIsCreatedFromCodeAndNamedAfterItsClass)
{
    TestGlobalManager& tags = Stored(kClassTagManager);
    Stored(kClassAudioManager); // not a slot this load fills; listed among the file's managers
    // One bit per slot, covering three cases: a manager in the file, one that can only be made
    // from code, and a slot whose class is unregistered, which must not make the load fail.
    uint32_t mask = (1u << kTagManagerSlot) | (1u << kDelayedCallManagerSlot) | (1u << kNavMeshAreasSlot);
    ConsoleCapture console;
    EngineString result = PlayerLoadGlobalManagers("mainData", mask);
    // An empty result means success.
    EXPECT_EQ("", result);
    EXPECT_NE(std::string::npos, console.Text().find("Loading manager failed, creating from code 98\n"));
    EXPECT_EQ(&tags, GetManagerInSlot(kTagManagerSlot));
    GameManager* created = GetManagerInSlotOrNull(kDelayedCallManagerSlot);
    ASSERT_NE(nullptr, created);
    EXPECT_EQ(kClassDelayedCallManager, created->GetClassID());
    EXPECT_STREQ("DelayedCallManager", created->GetName());
    EXPECT_LT(created->GetInstanceID(), 0) << "a run-time instance ID";
    // The reservation happens once per successful load; the validation failure in the next test
    // leaves the count at 0.
    EXPECT_EQ(1, s_File.reservations);
}

TEST_F(ManagerSlots, TwoLoadedManagersOfASlotFailValidation)
{
    Stored(kClassTimeManager);
    // This second manager is loaded but not listed in the file, so the check has to count loaded
    // objects, not file entries.
    Loaded(kClassTimeManager);
    EngineString result = PlayerLoadGlobalManagers("mainData", 1u << kTimeManagerSlot);
    EXPECT_EQ("PlayerLoadGlobalManagers:  Too many instances of TimeManager\n", result);
    // Neither candidate is chosen: on a duplicate the slot stays empty.
    EXPECT_FALSE(HasManagerInSlot(kTimeManagerSlot));
    EXPECT_EQ(0, s_File.reservations);
}

TEST_F(ManagerSlots, ValidationNamesMissingGlobalsButNotLevelSlots)
{
    uint32_t mask = (1u << kAudioManagerSlot) | (1u << kInputManagerSlot) | (1u << kRenderSettingsSlot);
    // The RenderSettings slot is just as empty, but as a level slot it is left out. Each name is
    // added with its own leading space, so the text also starts with one.
    EXPECT_EQ(" Missing InputManager Missing AudioManager", ValidateManagerSlots(mask));
}

TEST_F(ManagerSlots, AssigningAfterLoadAwakensManagersAndWarnsAboutDuplicates)
{
    TestLevelManager& first = Loaded<TestLevelManager>(kClassRenderSettings);
    TestLevelManager& second = Loaded<TestLevelManager>(kClassRenderSettings);
    TestGlobalManager& tags = Loaded(kClassTagManager);
    LoadedObjectAwakeQueue queue(kMemTempAlloc);
    // Only the tag manager goes into the queue; the two render settings are found although they
    // were never added.
    queue.Add(tags);
    ConsoleCapture console;
    AssignManagerSlotsFromLoadedObjects(queue);

    EXPECT_EQ(std::vector<int>{kAwakeFromLoad}, tags.m_AwakeModes);
    // The bucket is emptied after its managers awaken, so a later pass over the queue does not
    // awaken them again.
    EXPECT_TRUE(queue.GetBucket(0).empty());
    EXPECT_EQ(&tags, GetManagerInSlot(kTagManagerSlot));
    EXPECT_NE(std::string::npos, console.Text().find("Multiple managers are loaded of type: RenderSettings"));
    // Of several candidates the one at the lowest address wins, which need not be the one created
    // first; hence the comparison of pointers.
    EXPECT_EQ(std::min<GameManager*>(&first, &second), GetManagerInSlot(kRenderSettingsSlot));
    ASSERT_TRUE(HasManagerInSlot(kDelayedCallManagerSlot)) << "missing and producible: created from code";
    EXPECT_FALSE(HasManagerInSlot(kPlayerSettingsSlot)) << "no implementation in this program";
}

TEST_F(ManagerSlots, DestroyLevelManagersLeavesGlobalsAndEmptiesLevelSlots)
{
    // Starts from a state without level managers, so that the list compared below holds just the
    // two made here.
    DestroyLevelManagers();
    TestGlobalManager& tags = Loaded(kClassTagManager);
    TestLevelManager& render = Loaded<TestLevelManager>(kClassRenderSettings);
    TestLevelManager& lightmaps = Loaded<TestLevelManager>(kClassLightmapSettings);
    SetManagerInSlot(kTagManagerSlot, &tags);
    SetManagerInSlot(kRenderSettingsSlot, &render);
    SetManagerInSlot(kLightmapSettingsSlot, &lightmaps);
    dynamic_array<int32_t> levelIDs(kMemTempAlloc);
    CollectLevelManagerInstanceIDs(levelIDs);
    // The tag manager is in a slot as well but is a global manager, so its ID must not appear.
    EXPECT_EQ((std::vector<int32_t>{render.GetInstanceID(), lightmaps.GetInstanceID()}),
              std::vector<int32_t>(levelIDs.begin(), levelIDs.end()));

    // DestroyLevelManagers deletes these two, so they leave m_Created first and TearDown does not
    // touch them again.
    m_Created.erase(std::remove_if(m_Created.begin(), m_Created.end(),
                                   [&](Object* object) { return object == &render || object == &lightmaps; }),
                    m_Created.end());
    DestroyLevelManagers();
    EXPECT_FALSE(HasManagerInSlot(kRenderSettingsSlot));
    EXPECT_FALSE(HasManagerInSlot(kLightmapSettingsSlot));
    EXPECT_EQ(&tags, GetManagerInSlot(kTagManagerSlot));
}

TEST_F(ManagerSlots, NetworkHooksReachOnlyFilledNetworkSlots)
{
    // With the network slots empty this must do nothing instead of following a null pointer.
    CallNetworkManagersUpdate();
    TestGlobalManager& network = Loaded(kClassNetworkManager);
    SetManagerInSlot(kNetworkManagerSlot, &network);
    CallNetworkManagersUpdate();
    CallNetworkManagersApplicationQuit();
    // One update, not two: the first call came before the slot was filled, and the quit call does
    // not count as an update.
    EXPECT_EQ(1, network.m_NetworkUpdates);
}
} // namespace

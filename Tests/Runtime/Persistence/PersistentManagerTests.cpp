/*
 * Exercises the persistent manager from path names and instance IDs down to reading, integration
 * and failure. A test writes a small file, asks for an ID by path and local ID, and loads it
 * either by a dereference, which reads and integrates at once, or by a load that leaves the object
 * pending. Pending objects are then integrated explicitly, with the manager or the pending mutex
 * locked. Instance counters on the test assets show how often an object was read, checked and
 * awakened, and captured console text shows which failures were told.
 */
#include <algorithm>
#include <cstring>

#include <gtest/gtest.h>

#include "Runtime/Objects/LoadedObjectAwakeQueue.h"
#include "Runtime/Objects/ObjectRegistry.h"
#include "Runtime/Persistence/PersistentManager.h"
#include "Tools/AssetFileWriter/AssetFileWriter.h"
#include "Tests/Runtime/Persistence/PersistenceTestSupport.h"
#include "Tests/Runtime/Persistence/PersistentManagerTestSupport.h"
#include "Tests/Support/ConsoleCapture.h"

// ---------------------------------------------------------------------------------------------------
// Files, streams and identifiers

TEST_F(PersistentManagerTest, PathNamesDifferingInCaseShareAFileIndex)
{
    PersistentManager& manager = GetPersistentManager();
    int32_t first = manager.FileIndexForPath("Assets/Level.assets", true);
    // The lookup ignores case, while the path given back below keeps the spelling that was
    // registered first.
    EXPECT_EQ(manager.FileIndexForPath("assets/level.ASSETS", true), first);
    // Without permission to add, an unknown path gives -1 and uses up no index, which is why the
    // same name gets first + 1 afterwards.
    EXPECT_EQ(manager.FileIndexForPath("other", false), -1);
    EXPECT_EQ(manager.PathForFileIndex(first), "Assets/Level.assets");
    EXPECT_EQ(manager.FileIndexForPath("other", true), first + 1);
}

TEST_F(PersistentManagerTest, FileObjectsGetEvenIDsAndLowIDsCanBeReserved)
{
    PersistentManager& manager = GetPersistentManager();
    // IDs are handed out in steps of two, one for each new pair of path and local ID: 2, then 4.
    // The third call differs from the first only in case and finds the existing 2.
    EXPECT_EQ(manager.GetInstanceIDForPathAndLocalID("a", 7), 2);
    EXPECT_EQ(manager.GetInstanceIDForPathAndLocalID("b", 7), 4);
    EXPECT_EQ(manager.GetInstanceIDForPathAndLocalID("A", 7), 2);
    int32_t fileIndex;
    int64_t localID;
    ASSERT_TRUE(manager.FileAndLocalIDOf(4, fileIndex, localID));
    EXPECT_EQ(manager.PathForFileIndex(fileIndex), "b");
    EXPECT_EQ(localID, 7);
    // The next ID would have been 6; after the reservation it is 10002, and IDs given out earlier
    // stay as they are.
    manager.ReserveLowInstanceIDs();
    EXPECT_EQ(manager.GetInstanceIDForPathAndLocalID("a", 8), 10002);
}

TEST_F(PersistentManagerTest, FirstRedirectionOfAPathNameStays)
{
    std::string first = WriteAssets("first.assets", {11});
    std::string second = WriteAssets("second.assets", {22});
    PersistentManager& manager = GetPersistentManager();
    manager.RedirectPath("virtual/Data", first.c_str());
    // The same name in another case counts as already redirected, so the load still reads
    // first.assets and gives 11.
    manager.RedirectPath("VIRTUAL/data", second.c_str());
    EXPECT_EQ(LoadValue("virtual/data", 1), 11);

    // The loaded object would go on answering for its ID, so it has to leave memory first.
    // Deleting it also marks local ID 1 as destroyed in the stream; closing the stream drops that
    // mark, and the same local ID can be loaded from the second file.
    DeleteLoadedAssets();
    manager.CloseStream("virtual/data", true);
    manager.RedirectPath("virtual/data", "");
    manager.RedirectPath("virtual/data", second.c_str());
    EXPECT_EQ(LoadValue("virtual/data", 1), 22);
}

TEST_F(PersistentManagerTest, StreamErrorMessagesTellWhyAFileDidNotOpen)
{
    std::string invalid = m_Folder.Path("invalid.assets");
    // Ten bytes are fewer than the 20 of a header, so the file cannot be recognised at all and
    // gets the general message.
    WriteFileBytes(invalid, std::vector<uint8_t>(10, 0));
    std::string tooNew = m_Folder.Path("new.assets");
    // Version 16 is one above the 15 that other tests here load, so this header is readable but
    // refused for its version.
    WriteFileBytes(tooNew, MakeHeader(0, 20, 16, 0, 0));
    PersistentManager& manager = GetPersistentManager();
    EXPECT_EQ(manager.StreamErrorMessage(m_Folder.Path("missing.assets").c_str()), "");
    // Asking for the message of a missing file leaves no open stream behind.
    EXPECT_FALSE(manager.IsStreamOpen(m_Folder.Path("missing.assets").c_str()));
    EXPECT_EQ(std::string(manager.StreamErrorMessage(invalid.c_str()).c_str()), "Unknown error occurred while loading '" + invalid + "'.");
    EXPECT_EQ(std::string(manager.StreamErrorMessage(tooNew.c_str()).c_str()),
              "Failed to load '" + tooNew +
                  "' because its serialized file version is higher than what this version of Zentu supports.");
    std::string good = WriteAssets("good.assets", {1});
    EXPECT_EQ(manager.StreamErrorMessage(good.c_str()), "");
    EXPECT_TRUE(manager.IsStreamOpen(good.c_str()));
}

TEST_F(PersistentManagerTest, AStreamLoadsFromMemoryOnce)
{
    std::string file = WriteAssets("bundle.assets", {5});
    PersistentManager& manager = GetPersistentManager();
    // A source file that cannot be read makes the call fail without occupying the stream name, so
    // the next call can still use it.
    EXPECT_FALSE(manager.LoadStreamFromMemory("archive:/cab", m_Folder.Path("none").c_str(), 0, 0, -1));
    ASSERT_TRUE(manager.LoadStreamFromMemory("archive:/cab", file.c_str(), 0, 0, -1));
    EXPECT_TRUE(manager.IsStreamFromMemory("archive:/cab"));
    // The name is not a path on disk; the data comes from the copy in memory.
    EXPECT_EQ(LoadValue("archive:/cab", 1), 5);
    ConsoleCapture console;
    // A second load under a name in use is refused with a message, and the stream already there
    // stays.
    EXPECT_FALSE(manager.LoadStreamFromMemory("archive:/cab", file.c_str(), 0, 0, -1));
    EXPECT_NE(console.Text().find("Tryng to load a stream which is already loaded."), std::string::npos);
    // Streams from memory are never closed as unused.
    manager.UnloadUnusedStreams();
    EXPECT_TRUE(manager.IsStreamOpen("archive:/cab"));
    // An explicit close does remove a stream from memory, unlike the sweep for unused ones.
    manager.CloseStream("archive:/cab", true);
    EXPECT_FALSE(manager.IsStreamFromMemory("archive:/cab"));
}

TEST_F(PersistentManagerTest, ReferencesResolveThroughTheFileMaps)
{
    std::string shared = WriteAssets("shared.assets", {100, 200});
    TestAsset* user = NewTestAsset("user", 1);
    int32_t sharedStandIn = -999'990; // any run-time ID, mapped to the shared file's object 2
    user->m_Link = PPtr<Object>(sharedStandIn);
    AssetFileWriter writer;
    writer.MapExternalObject(sharedStandIn, writer.AddExternalFile(shared.c_str()), 2);
    writer.AddObject(*user);
    std::string level = Write(writer, "level.assets");
    DeleteObject(user);

    PersistentManager& manager = GetPersistentManager();
    TestAsset* loaded = Load(level, 1);
    ASSERT_NE(loaded, nullptr);
    // Reading the level turns the stored file and path ID into the instance ID that the manager
    // gives for the same pair, so both ways of naming the object agree.
    EXPECT_EQ(loaded->m_Link.GetInstanceID(), manager.GetInstanceIDForPathAndLocalID(shared.c_str(), 2));
    // The plain reference holds an ID only; the shared file's object is fetched by this
    // dereference.
    TestAsset* target = CastObjectTo<TestAsset>(loaded->m_Link.Dereference());
    ASSERT_NE(target, nullptr);
    EXPECT_EQ(target->m_Value, 200);
    // A reference read outside any read converts to nothing.
    EXPECT_EQ(manager.InstanceIDForActiveFile(0, 1), 0);
}

TEST_F(PersistentManagerTest, DestroyedObjectsCannotBeLoadedAgainFromTheirFile)
{
    std::string file = WriteAssets("level.assets", {1, 2});
    PersistentManager& manager = GetPersistentManager();
    TestAsset* first = Load(file, 1);
    ASSERT_NE(first, nullptr);
    // Deleting an object that came from a file also records its path ID as destroyed in that
    // file's stream.
    DeleteObject(first);

    // The pair can still be given an ID, but the refusal is tied to the path ID in the stream, so
    // no ID brings the object back.
    int32_t newID = manager.GetInstanceIDForPathAndLocalID(file.c_str(), 1);
    EXPECT_EQ(DereferenceInstanceID(newID), nullptr);
    EXPECT_FALSE(manager.IsObjectAvailableOnDisk(newID));
    dynamic_array<int64_t> localIDs(kMemTempAlloc);
    dynamic_array<int32_t> classIDs(kMemTempAlloc);
    // The listing leaves the destroyed object out: of path IDs 1 and 2 only 2 remains.
    manager.ObjectsInFile(file.c_str(), localIDs, classIDs);
    ASSERT_EQ(localIDs.size(), 1u);
    EXPECT_EQ(localIDs[0], 2);
    EXPECT_EQ(classIDs[0], kClassTextAsset);

    // The stream keeps its destroyed list, so it stays open.
    manager.UnloadUnusedStreams();
    EXPECT_TRUE(manager.IsStreamOpen(file.c_str()));
}

TEST_F(PersistentManagerTest, UnusedStreamsCloseAndReopenOnTheNextRead)
{
    std::string file = WriteAssets("level.assets", {1, 2});
    PersistentManager& manager = GetPersistentManager();
    // Loading opens the stream. Nothing has been destroyed in it, so the sweep below may close it.
    TestAsset* first = Load(file, 1);
    ASSERT_NE(first, nullptr);
    ConsoleCapture console;
    manager.UnloadUnusedStreams();
    EXPECT_EQ(console.Text(), "Unloading 1 Unused Serialized files (Serialized files now loaded: 0)\n");
    EXPECT_FALSE(manager.IsStreamOpen(file.c_str()));
    // Closing the stream touches neither the loaded object nor the link between its ID and its
    // place in the file.
    EXPECT_EQ(FindObjectInMap(first->GetInstanceID()), first);
    int32_t fileIndex;
    int64_t localID;
    EXPECT_TRUE(manager.FileAndLocalIDOf(first->GetInstanceID(), fileIndex, localID));
    // Object 2 was never read, so this load needs the file again and opens it by itself.
    EXPECT_EQ(LoadValue(file.c_str(), 2), 2);
    EXPECT_TRUE(manager.IsStreamOpen(file.c_str()));
}

TEST_F(PersistentManagerTest, StoredClassAndAvailabilityComeFromTheObjectTable)
{
    std::string file = WriteAssets("level.assets", {1});
    PersistentManager& manager = GetPersistentManager();
    int32_t stored = manager.GetInstanceIDForPathAndLocalID(file.c_str(), 1);
    // Local ID 9 gets an instance ID although the file has no such object; handing out an ID does
    // not look into the file.
    int32_t absent = manager.GetInstanceIDForPathAndLocalID(file.c_str(), 9);
    EXPECT_EQ(manager.StoredClassIDOf(stored), kClassTextAsset);
    EXPECT_EQ(manager.StoredClassIDOf(absent), -1);
    // This ID belongs to no file at all and gives the same -1 as an ID whose object is absent from
    // its file.
    EXPECT_EQ(manager.StoredClassIDOf(-20), -1);
    EXPECT_TRUE(IsObjectAvailable(stored));
    EXPECT_FALSE(IsObjectAvailable(absent));
    EXPECT_EQ(FindObjectInMap(stored), nullptr); // nothing was loaded to answer
}

// ---------------------------------------------------------------------------------------------------
// Reading and integrating objects

TEST_F(PersistentManagerTest, DereferenceReadsAndIntegratesTheObject)
{
    std::string file = WriteAssets("level.assets", {42});
    int32_t id = GetPersistentManager().GetInstanceIDForPathAndLocalID(file.c_str(), 1);
    TestAsset* asset = CastObjectTo<TestAsset>(DereferenceInstanceID(id));
    ASSERT_NE(asset, nullptr);
    EXPECT_EQ(asset->m_Value, 42);
    EXPECT_EQ(FindObjectInMap(id), asset);
    EXPECT_TRUE(asset->IsPersistent());
    // One read, one wake-up and one check made before it: a second pass through reading or
    // integration would add an entry to one of these.
    EXPECT_EQ(asset->m_PostReadCount, 1);
    EXPECT_EQ(asset->m_AwakeModes, (std::vector<int>{kAwakeFromLoad}));
    EXPECT_EQ(asset->m_ConsistencyChecks, (std::vector<bool>{false})) << "repaired once, before it woke";
    // Integration takes the object off the pending list, so it is found in the registry alone.
    EXPECT_EQ(GetPersistentManager().FindPendingObject(id), nullptr);
}

TEST_F(PersistentManagerTest, ObjectsIntegratedTogetherAreRepairedBeforeAnyWakes)
{
    std::string file = WriteAssets("many.assets", {1, 2, 3});
    PersistentManager& manager = GetPersistentManager();
    dynamic_array<int64_t> localIDs(kMemTempAlloc);
    dynamic_array<int32_t> instanceIDs(kMemTempAlloc);
    LoadProgress progress;
    manager.Lock();
    // False is the result of a load that went through. The call only reads; the three objects stay
    // pending, which lets the next line integrate them as one batch.
    ASSERT_FALSE(manager.LoadFileObjects(file.c_str(), localIDs, instanceIDs, -1, false, progress));
    manager.IntegrateAllPending();
    manager.Unlock();
    ASSERT_EQ(instanceIDs.size(), 3u);
    for (int32_t id : instanceIDs)
    {
        TestAsset* asset = CastObjectTo<TestAsset>(FindObjectInMap(id));
        ASSERT_NE(asset, nullptr);
        // Each object records whether its own Awake had run at the time of the check, so a single
        // false means one check, made before waking.
        EXPECT_EQ(asset->m_ConsistencyChecks, (std::vector<bool>{false})) << id;
    }
}

TEST_F(PersistentManagerTest, ACorruptFileIsReportedOnceWithItsNameAndCause)
{
    std::string corrupt = m_Folder.Path("corrupt.assets");
    // The header claims 0xFFFFFFFF bytes of metadata in a file that is only 20 bytes long, while
    // its version is one that can be loaded, so the size is what makes it invalid.
    WriteFileBytes(corrupt, MakeHeader(0xFFFFFFFFu, 20, 15, 20, 0));
    PersistentManager& manager = GetPersistentManager();
    ConsoleCapture console;
    // Each need of the file tries to open it again; only the first failure is told.
    for (int attempt = 0; attempt < 3; ++attempt)
        EXPECT_FALSE(manager.IsObjectAvailableOnDisk(manager.GetInstanceIDForPathAndLocalID(corrupt.c_str(), 1)));
    const std::string message =
        "The file '" + corrupt + "' is corrupted! Remove it and launch zentu again!\n[The header is invalid.]";
    const std::string text = console.Text();
    const size_t first = text.find(message);
    EXPECT_NE(first, std::string::npos) << text;
    // Searching again from one past the first hit finds a repeat of the message, if there is one.
    EXPECT_EQ(text.find(message, first + 1), std::string::npos) << text;
}

namespace
{
// A linked pair whose target (path ID 2) stores a list count far beyond its data, so its read fails.
std::string WriteLinkedPairWithCorruptTarget(const std::string& path)
{
    // Four equal bytes read the same in either byte order, and they are distinct enough to find
    // m_Value in the written file.
    const int32_t kSentinel = 0x5A5A5A5A;
    TestAsset* user = NewTestAsset("user", 1);
    TestAsset* target = NewTestAsset("target", kSentinel);
    // Makes the corrupt object part of loading the user, not only something that can be asked for
    // by itself.
    user->m_Immediate = target;
    AssetFileWriter writer;
    writer.AddObject(*user);
    writer.AddObject(*target);
    EngineString error;
    EXPECT_TRUE(writer.Write(path.c_str(), error)) << error;
    DeleteObject(user);
    DeleteObject(target);

    std::vector<uint8_t> bytes = ReadFileBytes(path);
    const uint8_t* pattern = reinterpret_cast<const uint8_t*>(&kSentinel);
    auto at = std::search(bytes.begin(), bytes.end(), pattern, pattern + 4);
    EXPECT_NE(at, bytes.end());
    // m_Value, m_Scale, then the list's count.
    const int32_t hugeCount = 0x7FFFFFFF;
    // The sentinel starts at m_Value; 4 bytes for it and 4 for m_Scale put the count at offset 8.
    // The copy goes through memcpy because the position in the file need not be aligned. A count
    // of 0x7FFFFFFF four-byte numbers cannot fit into the rest of the file.
    std::memcpy(&*(at + 8), &hugeCount, 4);
    WriteFileBytes(path, bytes);
    return path;
}
} // namespace

TEST_F(PersistentManagerTest, AnObjectWhoseDataIsCorruptIsNotCreatedAndReferencesToItAreNull)
{
    const std::string file = WriteLinkedPairWithCorruptTarget(m_Folder.Path("pair.assets"));
    PersistentManager& manager = GetPersistentManager();
    const int32_t userID = manager.GetInstanceIDForPathAndLocalID(file.c_str(), 1);
    const int32_t targetID = manager.GetInstanceIDForPathAndLocalID(file.c_str(), 2);
    ConsoleCapture console;

    // The target is met as the user's reference: a placeholder whose read fails before the load returns.
    LoadProgress progress;
    // Only the user is asked for. The call leaves what it read pending, so the outcome can be
    // looked at before any integration.
    manager.LoadObjectsForOperation(&userID, 1, progress);
    TestAsset* user = static_cast<TestAsset*>(manager.FindReadObject(userID));
    ASSERT_NE(user, nullptr);
    EXPECT_EQ(user->m_Value, 1);
    // The placeholder was handed out before its data was read, so the failed read has to take it
    // back out of the user's field as well as out of the pending list.
    EXPECT_EQ(user->m_Immediate.Get(), nullptr);
    EXPECT_EQ(manager.FindPendingObject(targetID), nullptr);
    EXPECT_NE(console.Text().find("The file '" + file + "' is corrupted!"), std::string::npos) << console.Text();

    manager.Lock();
    manager.IntegrateAllPending();
    manager.Unlock();
    // The user survives the failure of its target and integrates as usual; the target never
    // reaches the registry.
    EXPECT_EQ(FindObjectInMap(userID), user);
    EXPECT_EQ(FindObjectInMap(targetID), nullptr);

    // Asked for directly, it is not created either, however often.
    for (int attempt = 0; attempt < 2; ++attempt)
    {
        // The second attempt shows that the first failure left nothing behind that would answer
        // for the ID.
        EXPECT_EQ(DereferenceInstanceID(targetID), nullptr);
        EXPECT_EQ(manager.FindPendingObject(targetID), nullptr);
    }
    dynamic_array<int64_t> localIDs(kMemTempAlloc);
    dynamic_array<int32_t> instanceIDs(kMemTempAlloc);
    // Loading the whole file goes through despite the bad object, which is left out.
    EXPECT_FALSE(manager.LoadFileObjects(file.c_str(), localIDs, instanceIDs, -1, false, progress));
    manager.Lock();
    manager.IntegrateAllPending();
    manager.Unlock();
    EXPECT_EQ(FindObjectInMap(targetID), nullptr);
    dynamic_array<Object*> loaded(kMemTempAlloc);
    CollectObjectsOfClass(kClassTextAsset, loaded, false);
    // Only the user remains. A half-built target kept in the registry would be counted here too.
    EXPECT_EQ(loaded.size(), 1u);
}

TEST_F(PersistentManagerTest, AnObjectReadUnlockedStaysPendingUntilIntegrated)
{
    std::string file = WriteAssets("level.assets", {42, 43});
    PersistentManager& manager = GetPersistentManager();
    int32_t id = manager.GetInstanceIDForPathAndLocalID(file.c_str(), 1);
    // Called without holding the manager's lock, in contrast to LoadFileObjects followed by
    // IntegrateAllPending elsewhere.
    Object* read = manager.LoadObjectUnlocked(id);
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(manager.FindReadObject(id), read);
    // Between reading and integration the object is missing from the registry, yet the thread-safe
    // lookup below finds it without starting a load.
    EXPECT_EQ(FindObjectInMap(id), nullptr);
    EXPECT_EQ(InstanceIDToObjectThreadSafe(id, kInstanceIDLookupNoLoad), read);

    // IntegrateReadObject is entered with the pending mutex held and lets go of it itself, so the
    // caller must not unlock it afterwards.
    manager.GetPendingMutex().Lock();
    EXPECT_EQ(manager.IntegrateReadObject(id), read);
    EXPECT_EQ(FindObjectInMap(id), read);
    EXPECT_EQ(static_cast<TestAsset*>(read)->m_AwakeModes, (std::vector<int>{kAwakeFromLoad}));
    // The pending mutex was released by the integration.
    EXPECT_TRUE(manager.GetPendingMutex().TryLock());
    // Undoes the try-lock just made; the dereference further down integrates an object and needs
    // this mutex.
    manager.GetPendingMutex().Unlock();

    // A dereference integrates an object that was read but not integrated yet, without reading it again.
    int32_t secondID = manager.GetInstanceIDForPathAndLocalID(file.c_str(), 2);
    TestAsset* second = static_cast<TestAsset*>(manager.LoadObjectUnlocked(secondID));
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(DereferenceInstanceID(secondID), second);
    EXPECT_EQ(FindObjectInMap(secondID), second);
    // A count of 2 would mean that the dereference had read the file again instead of taking the
    // pending object.
    EXPECT_EQ(second->m_PostReadCount, 1);
    EXPECT_EQ(second->m_AwakeModes, (std::vector<int>{kAwakeFromLoad}));
}

TEST_F(PersistentManagerTest, ReferencesReadOnTheLoadingPathGetPlaceholdersReadBeforeTheLoadReturns)
{
    std::string file = WriteLinkedPair("pair.assets");
    PersistentManager& manager = GetPersistentManager();
    int32_t userID = manager.GetInstanceIDForPathAndLocalID(file.c_str(), 1);
    LoadProgress progress;
    // Only the user's ID is passed; the target comes along because the user's m_Immediate names
    // it.
    manager.LoadObjectsForOperation(&userID, 1, progress);
    TestAsset* user = static_cast<TestAsset*>(manager.FindReadObject(userID));
    ASSERT_NE(user, nullptr);
    // The field points at the real object, not at an ID to be looked up later. The value 2 shows
    // that the placeholder was filled from the file by the time the load returned.
    TestAsset* target = CastObjectTo<TestAsset>(user->m_Immediate.Get());
    ASSERT_NE(target, nullptr);
    EXPECT_EQ(target->m_Value, 2);
    EXPECT_EQ(manager.FindReadObject(target->GetInstanceID()), target);

    manager.Lock();
    manager.IntegrateAllPending();
    manager.Unlock();
    // Integration registers the very objects that were read, so pointers taken while they were
    // pending stay good.
    EXPECT_EQ(FindObjectInMap(userID), user);
    EXPECT_EQ(FindObjectInMap(target->GetInstanceID()), target);
}

TEST_F(PersistentManagerTest, DereferencingWhileReadingIsRefused)
{
    std::string file = WriteAssets("level.assets", {1, 2});
    PersistentManager& manager = GetPersistentManager();
    int32_t otherID = manager.GetInstanceIDForPathAndLocalID(file.c_str(), 2);
    // A marker that is never followed. The variable has to change to null for the check below to
    // pass, which proves that the hook ran and was refused.
    Object* during = reinterpret_cast<Object*>(1);
    Object* placeholder = nullptr;
    // The hook also runs when object 2 itself is read later in the same load. The dereference is
    // refused again, and the second call has to give the same placeholder for the final comparison
    // to hold.
    TestAsset::s_DuringRead = [&](TestAsset&) {
        during = DereferenceInstanceID(otherID);
        placeholder = ResolveInstanceIDForRead(otherID, true);
    };
    ConsoleCapture console;
    TestAsset* first = Load(file, 1);
    // The hook refers to locals of this test, so it is removed as soon as the load is over.
    TestAsset::s_DuringRead = nullptr;
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(during, nullptr);
    EXPECT_NE(console.Text().find("Recursive Serialization is not supported. You can't dereference a PPtr while "
                                  "loading. (Constructors of C# classes may not load objects either eg. "
                                  "EditorGUIUtility.TextContent should be moved to OnEnable. See stacktrace.)"),
              std::string::npos);
    // The loading path's form of the same reference gets a placeholder, read and integrated with the load.
    ASSERT_NE(placeholder, nullptr);
    EXPECT_EQ(static_cast<TestAsset*>(placeholder)->m_Value, 2);
    EXPECT_EQ(FindObjectInMap(otherID), placeholder);
}

TEST_F(PersistentManagerTest, FileObjectsWithPreallocatedIDsAreNotPersistent)
{
    std::string file = WriteAssets("scene.assets", {10, 20, 30});
    PersistentManager& manager = GetPersistentManager();
    // Moves the next free ID from 2 to 4, so the expected IDs show that the range starts after
    // those already given out.
    manager.GetInstanceIDForPathAndLocalID("unrelated", 1); // takes ID 2
    dynamic_array<int64_t> localIDs(kMemTempAlloc);
    dynamic_array<int32_t> instanceIDs(kMemTempAlloc);
    float progressValue = -1;
    LoadProgress progress;
    // The load writes its progress through this pointer; the starting -1 cannot be mistaken for a
    // result.
    progress.target = &progressValue;
    std::vector<Object*> reported;
    // The callback has no captures and gets the list through its data pointer. It is called for
    // each of the three objects.
    progress.callbacks.push_back({[](Object* object, void* data) { static_cast<std::vector<Object*>*>(data)->push_back(object); },
                                  &reported});
    EXPECT_FALSE(manager.LoadFileObjects(file.c_str(), localIDs, instanceIDs, -1, true, progress));
    ASSERT_EQ(instanceIDs.size(), 3u);
    EXPECT_EQ(progress.totalObjects, 3);
    EXPECT_EQ(progressValue, 1.0f);
    EXPECT_EQ(reported.size(), 3u);
    // Range base 4: local ID l gets 4 + 2 l.
    EXPECT_EQ(std::vector<int32_t>(instanceIDs.begin(), instanceIDs.end()), (std::vector<int32_t>{6, 8, 10}));
    for (int32_t id : instanceIDs)
    {
        Object* object = manager.FindReadObject(id);
        ASSERT_NE(object, nullptr);
        EXPECT_FALSE(object->IsPersistent());
    }
    // The range is closed after the load: the scene objects no longer resolve to the file.
    int32_t fileIndex;
    int64_t localID;
    // ID 6 was local ID 1 during the load. Now it leads to no file, in keeping with the objects
    // not being persistent.
    EXPECT_FALSE(manager.FileAndLocalIDOf(6, fileIndex, localID));

    LoadedObjectAwakeQueue queue(kMemTempAlloc);
    // Hands the objects from the manager's pending list to the queue, which from here on is
    // responsible for registering and waking them.
    manager.MoveListedToAwakeQueue(instanceIDs.data(), int(instanceIDs.size()), queue);
    EXPECT_EQ(manager.FindPendingObject(6), nullptr);
    // Registration comes before waking, so an object that wakes can be found by its ID.
    queue.RegisterObjects();
    queue.AwakeObjectsByInstanceID(kAwakeFromLoad);
    // ID 10 is 4 + 2 * 3, that is local ID 3, whose stored value is 30.
    EXPECT_EQ(static_cast<TestAsset*>(FindObjectInMap(10))->m_Value, 30);
}

TEST_F(PersistentManagerTest, PathIDsOutsideARangeGetIDsOneAtATime)
{
    // Neither fits the range formula of base + 2 * local ID: 2 * 2^40 is far beyond a 32-bit
    // instance ID, and -3 would fall below the base.
    for (int64_t pathID : {int64_t(1) << 40, int64_t(-3)})
    {
        TestAsset* asset = NewTestAsset("far", 7);
        AssetFileWriter writer;
        writer.AddObjectWithPathID(*asset, pathID);
        std::string file = Write(writer, pathID > 0 ? "far.assets" : "negative.assets");
        DeleteObject(asset);

        PersistentManager& manager = GetPersistentManager();
        // The call uses up the next free ID, so the object loaded afterwards should get the one
        // two higher. In the first round that is 2 for the unrelated pair and 4 for the object.
        int32_t expectedID = manager.GetInstanceIDForPathAndLocalID("unrelated", pathID) + 2;
        dynamic_array<int64_t> localIDs(kMemTempAlloc);
        dynamic_array<int32_t> instanceIDs(kMemTempAlloc);
        LoadProgress progress;
        ConsoleCapture console;
        EXPECT_FALSE(manager.LoadFileObjects(file.c_str(), localIDs, instanceIDs, -1, true, progress));
        EXPECT_EQ(console.Text(), "");
        ASSERT_EQ(instanceIDs.size(), 1u);
        EXPECT_EQ(instanceIDs[0], expectedID) << pathID;
        Object* object = manager.FindReadObject(expectedID);
        ASSERT_NE(object, nullptr);
        // An ID given out singly makes no difference here: the object is as little persistent as
        // one from a range.
        EXPECT_FALSE(object->IsPersistent());
        EXPECT_EQ(static_cast<TestAsset*>(object)->m_Value, 7);
    }
}

TEST_F(PersistentManagerTest, OperationsSkipLoadedObjectsButCountThem)
{
    std::string file = WriteAssets("level.assets", {1, 2, 3});
    PersistentManager& manager = GetPersistentManager();
    int32_t ids[3];
    for (int i = 0; i < 3; ++i)
        ids[i] = manager.GetInstanceIDForPathAndLocalID(file.c_str(), i + 1);
    // Puts the first object in memory, so the operation has two left to read.
    ASSERT_NE(DereferenceInstanceID(ids[0]), nullptr);

    float value = -1;
    LoadProgress progress;
    progress.target = &value;
    // The total is higher than the three IDs passed, as if the operation had another object to
    // come, and the maximum keeps the value below 1.
    progress.totalObjects = 4;
    progress.maximum = 0.9f;
    manager.LoadObjectsForOperation(ids, 3, progress);
    EXPECT_EQ(progress.processedObjects, 3);
    // Three of four objects processed, scaled to a maximum of 0.9, give 0.675. The object already
    // loaded counts as one of the three.
    EXPECT_FLOAT_EQ(value, 3 * 0.9f / 4);
    EXPECT_EQ(manager.FindPendingObject(ids[0]), nullptr);
    EXPECT_NE(manager.FindReadObject(ids[1]), nullptr);
    dynamic_array<int32_t> queued(kMemTempAlloc);
    manager.QueuePendingIDs(queued);
    // Sorted so that the comparison does not depend on the order in which pending IDs are listed.
    std::sort(queued.begin(), queued.end());
    EXPECT_EQ(std::vector<int32_t>(queued.begin(), queued.end()), (std::vector<int32_t>{ids[1], ids[2]}));

    LoadProgress empty;
    float emptyValue = -1;
    empty.target = &emptyValue;
    // The only object is already loaded, so there is nothing to read, and the progress still has
    // to reach its end.
    manager.LoadObjectsForOperation(ids, 1, empty);
    EXPECT_EQ(emptyValue, 1.0f);
}

TEST_F(PersistentManagerTest, ReloadFromDiskRestoresTheStoredData)
{
    std::string file = WriteAssets("level.assets", {42});
    PersistentManager& manager = GetPersistentManager();
    TestAsset* asset = Load(file, 1);
    ASSERT_NE(asset, nullptr);
    // Changes the copy in memory only; the 42 can come back from nowhere but the file.
    asset->m_Value = 0;
    EXPECT_TRUE(manager.ReloadFromDisk(*asset));
    EXPECT_EQ(asset->m_Value, 42);
    // The reload fills the same object, so its counters carry on: a second read, and a second
    // wake-up in the load mode.
    EXPECT_EQ(asset->m_PostReadCount, 2);
    EXPECT_EQ(asset->m_AwakeModes, (std::vector<int>{kAwakeFromLoad, kAwakeFromLoad}));

    // Belongs to no file, so the reload stops at its first check, before looking for stored data.
    Object* runtime = ProduceObject(kClassTextAsset, -500, kMemBaseObject, kCreateObjectFromLoadingThread);
    ConsoleCapture console;
    EXPECT_FALSE(manager.ReloadFromDisk(*runtime));
    EXPECT_NE(console.Text().find("Trying to reload asset from disk that is not stored on disk"), std::string::npos);
    int32_t missingID = manager.GetInstanceIDForPathAndLocalID(file.c_str(), 5);
    // The new ID does lead to the file, but to local ID 5 where only 1 is stored. That passes the
    // first check and fails at the next, which has its own message.
    runtime->SetInstanceID(missingID);
    EXPECT_FALSE(manager.ReloadFromDisk(*runtime));
    EXPECT_NE(console.Text().find("Trying to reload asset but can't find object on disk"), std::string::npos);
    // Takes the borrowed file ID off the object before its memory is freed.
    runtime->SetInstanceID(0);
    DeleteObjectMemory(runtime);
}

TEST_F(PersistentManagerTest, ClassesThatCannotBeProducedAreSkipped)
{
    // Class 43 (Mesh) has no implementation in this program.
    RawBytes metadata;
    metadata.String("5.2.1f1").I32(9).U8(0).I32(0);
    // The number of entries written by the loop below.
    metadata.I32(2);
    // The test asset's data: zeros, more than its fields take (an empty name, zero values, null references).
    const int32_t kAssetDataSize = 64;
    // Each entry starts on a multiple of 4 within the metadata. Both begin at data offset 0:
    // object 1 is of class 43 with no bytes, object 2 is of class 49 with all 64.
    for (int64_t pathID : {1, 2})
        metadata.AlignTo(4).I64(pathID).I32(0).I32(pathID == 1 ? 0 : kAssetDataSize).I32(pathID == 1 ? 43 : 49)
            .U16(pathID == 1 ? 43 : 49).U16(0xFFFF).U8(0);
    metadata.I32(0).I32(0).String("");
    // The data follows the metadata directly, at 20 + the metadata's size, and the file ends 64
    // bytes later. The sizes in the header have to agree with the bytes appended below.
    std::vector<uint8_t> bytes = MakeHeader(uint32_t(metadata.Size()), uint32_t(20 + metadata.Size() + kAssetDataSize),
                                            15, uint32_t(20 + metadata.Size()), 0);
    bytes.insert(bytes.end(), metadata.Data().begin(), metadata.Data().end());
    bytes.resize(bytes.size() + kAssetDataSize, 0);
    std::string file = m_Folder.Path("mixed.assets");
    WriteFileBytes(file, bytes);

    PersistentManager& manager = GetPersistentManager();
    // The class that cannot be produced comes first, so the test shows that the operation goes on
    // to the next object.
    int32_t ids[2] = {manager.GetInstanceIDForPathAndLocalID(file.c_str(), 1),
                      manager.GetInstanceIDForPathAndLocalID(file.c_str(), 2)};
    LoadProgress progress;
    ConsoleCapture console;
    manager.LoadObjectsForOperation(ids, 2, progress);
    EXPECT_NE(console.Text().find("Could not produce class with ID 43"), std::string::npos);
    // Nothing stands in for the skipped object on the pending list.
    EXPECT_EQ(manager.FindPendingObject(ids[0]), nullptr);
    EXPECT_NE(manager.FindPendingObject(ids[1]), nullptr);
}

TEST_F(PersistentManagerTest, ObjectsLeftPendingAreFreedWithTheManager)
{
    std::string file = WriteAssets("level.assets", {1});
    int32_t id = GetPersistentManager().GetInstanceIDForPathAndLocalID(file.c_str(), 1);
    // Left pending on purpose: no integration follows, so the manager is the only one who can free
    // the object.
    ASSERT_NE(GetPersistentManager().LoadObjectUnlocked(id), nullptr);
    // The leak checker of the sanitizer build sees an object the manager did not free.
    DestroyPersistentManager();
    // The fixture's TearDown integrates through a manager and destroys it, so there has to be one
    // again. The manager is fetched anew at each use here because a kept reference would point at
    // the destroyed one.
    CreatePersistentManager();
    EXPECT_EQ(GetPersistentManager().FindPendingObject(id), nullptr);
    EXPECT_EQ(FindObjectInMap(id), nullptr);
}

TEST_F(PersistentManagerTest, ScriptBehavioursGetTheirScriptFromTheScriptTable)
{
    // 1 the script, 2 a behaviour using it through the script table, 3 one whose script is in no file.
    Object* script = ProduceObject(kClassMonoScript, 0, kMemBaseObject, kCreateObjectDefault);
    Object* behaviour = ProduceObject(kClassMonoBehaviour, 0, kMemBaseObject, kCreateObjectDefault);
    Object* orphan = ProduceObject(kClassMonoBehaviour, 0, kMemBaseObject, kCreateObjectDefault);
    AssetFileWriter writer;
    writer.AddObject(*script);
    // File 0 is the file being written, and the script was added first, so it has path ID 1.
    writer.AddObject(*behaviour, writer.AddScriptType(0, 1));
    // File 1 is the first external file, added just below. It is never written to disk, so its
    // object 5 has an ID but can never be loaded.
    writer.AddObject(*orphan, writer.AddScriptType(1, 5));
    writer.AddExternalFile(m_Folder.Path("scripts.assets").c_str());
    std::string file = Write(writer, "behaviours.assets");
    for (Object* object : {script, behaviour, orphan})
        DeleteObject(object);

    struct Call
    {
        int32_t behaviourID;
        int32_t scriptID;
        Object* script;
    };
    // Static so that the lambda can use it without a capture. It outlives the test, hence the
    // clearing when the test is repeated.
    static std::vector<Call> calls;
    calls.clear();
    PersistentManager& manager = GetPersistentManager();
    manager.SetCreateScriptInstanceFunction([](Object& target, int32_t scriptID, Object* scriptObject) {
        calls.push_back({target.GetInstanceID(), scriptID, scriptObject});
    });
    int32_t scriptID = manager.GetInstanceIDForPathAndLocalID(file.c_str(), 1);
    // Loaded ahead of the behaviours, so there is a known object to compare with the one the
    // callback receives.
    Object* loadedScript = DereferenceInstanceID(scriptID);
    ASSERT_NE(loadedScript, nullptr);
    int32_t behaviourID = manager.GetInstanceIDForPathAndLocalID(file.c_str(), 2);
    int32_t orphanID = manager.GetInstanceIDForPathAndLocalID(file.c_str(), 3);
    ASSERT_NE(DereferenceInstanceID(behaviourID), nullptr);
    ASSERT_NE(DereferenceInstanceID(orphanID), nullptr);

    // One call for each behaviour, in the order of the dereferences, and none for loading the
    // script itself.
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].behaviourID, behaviourID);
    EXPECT_EQ(calls[0].scriptID, scriptID);
    EXPECT_EQ(calls[0].script, loadedScript);
    EXPECT_EQ(calls[1].behaviourID, orphanID);
    // The orphan still learns which script it wants: the ID is the one the manager gives for that
    // path and local ID, and only the object is null.
    EXPECT_EQ(calls[1].scriptID,
              manager.GetInstanceIDForPathAndLocalID(m_Folder.Path("scripts.assets").c_str(), 5));
    EXPECT_EQ(calls[1].script, nullptr);
    // TearDown deletes objects of the TextAsset class only, so these have to be deleted here.
    for (int32_t id : {scriptID, behaviourID, orphanID})
        DeleteObject(FindObjectInMap(id));
}

/*
 * Checks which objects an unload of unused assets keeps and deletes, what it prints, and how the
 * deletions are batched. Most tests build a small graph of objects, note the instance IDs with the
 * expected outcome, run UnloadUnusedAssetsImmediate and then look the IDs up again. The IDs have
 * to be taken before the call, since references to deleted objects are no longer usable
 * afterwards. The argument of the call selects whether managed references take part, and the test
 * that passes true first installs a fake runtime. The last tests cover deletion batches and
 * reloading an unloaded object from its file.
 */
#include <cstdio>
#include <string>

#include "Runtime/Objects/BatchDelete.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/ManagerSlots.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Persistence/BatchDeleteByInstanceID.h"
#include "Runtime/Persistence/UnloadUnusedAssets.h"
#include "Tests/Runtime/Persistence/PersistentManagerTestSupport.h"
#include "Tests/Runtime/Persistence/UnloadTestSupport.h"
#include "Tests/Support/ConsoleCapture.h"

namespace
{
void Reference(std::vector<PPtr<Object>>& references, const Object& target)
{
    references.push_back(PPtr<Object>(&target));
}

struct Expectation
{
    // Printed when the check fails, as the ID alone would not tell which object it was.
    const char* what;
    int32_t instanceID;
    bool survives;
};

// Compares presence in the instance-ID map with the expectation, so it holds as soon as an object
// is unregistered, even if its destructor has yet to run.
void ExpectSurvivors(const std::vector<Expectation>& expectations)
{
    for (const Expectation& expectation : expectations)
        EXPECT_EQ(FindObjectInMap(expectation.instanceID) != nullptr, expectation.survives) << expectation.what;
}
} // namespace

TEST_F(UnloadUnusedAssetsTest, RootsAndNoScanHoldersDecideWhatSurvives)
{
    UnloadTestAsset& loneMaterial = Asset(kClassMaterial);
    UnloadTestAsset& keptTexture = Asset(kClassTexture2D);
    UnloadTestAsset& chainMaterial = Asset(kClassMaterial);
    Reference(chainMaterial.m_References, keptTexture);
    // Not persistent, so this component is a root. It starts the chain component, chainMaterial,
    // keptTexture, which shows that marking goes through more than one step.
    UnloadTestComponent& sceneFilter = Make<UnloadTestComponent>(kClassMeshFilter);
    Reference(sceneFilter.m_References, chainMaterial);

    // Textures listed only by holders whose references are never followed.
    UnloadTestAsset& bundleTexture = Asset(kClassTexture2D);
    // Nothing references the bundle, yet it is expected to survive, while the texture it lists is
    // not.
    UnloadTestAsset& bundle = Asset(kClassAssetBundle, true);
    Reference(bundle.m_References, bundleTexture);
    UnloadTestAsset& preloadTexture = Asset(kClassTexture2D);
    UnloadTestAsset& preloadData = Asset(kClassPreloadData, true);
    Reference(preloadData.m_References, preloadTexture);
    // Even when preload data is reached from a root, its own list stays unfollowed, so
    // preloadTexture still goes.
    Reference(sceneFilter.m_References, preloadData);
    // A texture's own references are not followed either.
    UnloadTestAsset& behindTexture = Asset(kClassMaterial);
    Reference(keptTexture.m_References, behindTexture);

    // Persistent and unreferenced, so only the hide flags value of 32 can keep it. Unlike the
    // bundle, its references are followed, which keeps the mesh.
    UnloadTestAsset& keepLoaded = Make<UnloadTestAsset>(kClassMaterial, true, 32);
    UnloadTestAsset& keptByKeepLoaded = Asset(kClassMesh, true);
    Reference(keepLoaded.m_References, keptByKeepLoaded);

    // A RectTransform is a component root like any other; only class 4 is left out.
    UnloadTestComponent& rect = Make<UnloadTestComponent>(kClassRectTransform);
    UnloadTestAsset& keptByRect = Asset(kClassMaterial);
    Reference(rect.m_References, keptByRect);
    // A persistent component is no root.
    UnloadTestComponent& prefabFilter = Make<UnloadTestComponent>(kClassMeshFilter, true);

    GameObject& sceneObject = NewGameObject("scene", false);
    GameObject& prefab = NewGameObject("prefab", true);
    // The non-persistent counterpart of the bundle above: it survives without a reference too.
    UnloadTestAsset& runtimeBundle = Asset(kClassAssetBundle);
    const int32_t prefabTransform = prefab.GetTransform().GetInstanceID();

    std::vector<Expectation> expectations = {
        {"unreferenced material", loneMaterial.GetInstanceID(), false},
        {"material referenced by a scene component", chainMaterial.GetInstanceID(), true},
        {"texture reached through that material", keptTexture.GetInstanceID(), true},
        {"material referenced only by a texture", behindTexture.GetInstanceID(), false},
        {"scene component", sceneFilter.GetInstanceID(), true},
        {"texture listed only by an asset bundle", bundleTexture.GetInstanceID(), false},
        {"asset bundle", bundle.GetInstanceID(), true},
        {"run-time asset bundle", runtimeBundle.GetInstanceID(), true},
        {"texture listed only by preload data", preloadTexture.GetInstanceID(), false},
        {"preload data reached from a scene component", preloadData.GetInstanceID(), true},
        {"keep-loaded object", keepLoaded.GetInstanceID(), true},
        {"mesh referenced by a keep-loaded object", keptByKeepLoaded.GetInstanceID(), true},
        {"RectTransform", rect.GetInstanceID(), true},
        {"material referenced by a RectTransform", keptByRect.GetInstanceID(), true},
        {"unreferenced persistent component", prefabFilter.GetInstanceID(), false},
        {"unreferenced scene game object", sceneObject.GetInstanceID(), true},
        {"its transform", sceneObject.GetTransform().GetInstanceID(), true},
        {"unreferenced prefab game object", prefab.GetInstanceID(), false},
        {"its transform", prefabTransform, false},
    };
    UnloadUnusedAssetsImmediate(false);
    ExpectSurvivors(expectations);
}

// The only link from the scene is to the middle transform. Marking has to climb from there to the
// parent, descend to the grandchild, and go from each transform to its game object and on to that
// object's components.
TEST_F(UnloadUnusedAssetsTest, PrefabReachedThroughOneTransformKeepsItsWholeHierarchy)
{
    GameObject& root = NewGameObject("root", true);
    GameObject& child = NewGameObject("child", true);
    GameObject& grandchild = NewGameObject("grandchild", true);
    child.GetTransform().SetParent(&root.GetTransform());
    grandchild.GetTransform().SetParent(&child.GetTransform());
    // Persistent like the rest of the prefab, so it is no root and lives only through the game
    // object it is attached to.
    UnloadTestComponent& rootPart = Make<UnloadTestComponent>(kClassMeshFilter, true);
    root.AddComponentToList(&rootPart);
    UnloadTestAsset& mesh = Asset(kClassMesh, true);
    Reference(rootPart.m_References, mesh);

    UnloadTestComponent& sceneHolder = Make<UnloadTestComponent>(kClassMeshFilter);
    // References the child's transform, neither the root nor a game object.
    Reference(sceneHolder.m_References, child.GetTransform());

    std::vector<Expectation> expectations = {
        {"root", root.GetInstanceID(), true},
        {"root transform (the parent)", root.GetTransform().GetInstanceID(), true},
        {"component of the root", rootPart.GetInstanceID(), true},
        {"what that component references", mesh.GetInstanceID(), true},
        {"child", child.GetInstanceID(), true},
        {"grandchild transform", grandchild.GetTransform().GetInstanceID(), true},
        {"grandchild", grandchild.GetInstanceID(), true},
    };
    UnloadUnusedAssetsImmediate(false);
    ExpectSurvivors(expectations);
}

TEST_F(UnloadUnusedAssetsTest, ManagersInSlotsAreRootsButSomeAreNotScanned)
{
    struct Case
    {
        int slot;
        int classID;
        bool followsReferences;
    };
    const Case cases[] = {
        {kAudioManagerSlot, kClassAudioManager, true},
        {kQualitySettingsSlot, kClassQualitySettings, true},
        {kSceneSettingsSlot + 1, kClassRenderSettings, true},
        {kTagManagerSlot, kClassTagManager, false},
        {kResourceManagerSlot, kClassResourceManager, false},
        {kNetworkManagerSlot, kClassNetworkManager, false},
    };
    std::vector<Expectation> expectations;
    for (const Case& c : cases)
    {
        // Manager and asset are both persistent and otherwise unreferenced. The manager can
        // survive only through its slot, and the asset only if the manager's references are
        // followed.
        UnloadTestManager& manager = Make<UnloadTestManager>(c.classID, true);
        // TearDown puts the previous managers back into the slots.
        SetManagerInSlot(c.slot, &manager);
        UnloadTestAsset& listed = Asset(kClassMaterial, true);
        Reference(manager.m_References, listed);
        expectations.push_back({"manager", manager.GetInstanceID(), true});
        expectations.push_back({c.followsReferences ? "asset of a scanned manager" : "asset of an unscanned manager",
                                listed.GetInstanceID(), c.followsReferences});
    }
    UnloadUnusedAssetsImmediate(false);
    ExpectSurvivors(expectations);
}

// A function registered for a class ID takes the place of that class's transfer during marking.
// The material is reachable only by the transfer and the mesh only by the function, so the two
// outcomes tell which one ran.
TEST_F(UnloadUnusedAssetsTest, RegisteredFastPathReplacesTheReferenceTransfer)
{
    UnloadTestComponent& renderer = Make<UnloadTestComponent>(kClassMeshRenderer);
    UnloadTestAsset& onlyInTransfer = Asset(kClassMaterial);
    Reference(renderer.m_References, onlyInTransfer);
    // The lambda captures nothing, so the target's ID reaches it through a static.
    static int32_t s_FastPathTarget = 0;
    UnloadTestAsset& streams = Asset(kClassMesh);
    s_FastPathTarget = streams.GetInstanceID();
    SetUnloadMarkDependenciesFunction(kClassMeshRenderer, [](Object&, bool, GarbageCollectorThreadState& state) {
        MarkInstanceIDAsUsed(s_FastPathTarget, state);
    });
    std::vector<Expectation> expectations = {
        {"reached only by the class's transfer", onlyInTransfer.GetInstanceID(), false},
        {"reached by the fast path", streams.GetInstanceID(), true},
    };
    UnloadUnusedAssetsImmediate(false);
    // The registration is per class and outlasts the call, so it is removed before other tests use
    // mesh renderers.
    SetUnloadMarkDependenciesFunction(kClassMeshRenderer, nullptr);
    ExpectSurvivors(expectations);
}

// Covers the managed ways to stay alive: a static field, a behaviour on a scene game object
// together with its script, and a coroutine of such a behaviour. A behaviour with none of these
// must be disabled and then deleted.
TEST_F(UnloadUnusedAssetsTest, ManagedReferencesKeepAssetsAndCoroutinesKeepScriptableObjects)
{
    FakeManagedRuntime runtime;
    // Declared after the runtime, so it is destroyed first and the hooks are gone before the data
    // they read.
    ScopedFakeManagedRuntime installed(runtime);

    UnloadTestAsset& staticMaterial = Asset(kClassMaterial);
    UnloadTestAsset& loneMaterial = Asset(kClassMaterial);
    FakeWrapper staticWrapper{staticMaterial.GetInstanceID()};
    runtime.statics.push_back(&staticWrapper);

    GameObject& scene = NewGameObject("scene", false);
    UnloadTestComponent& behaviour = Make<UnloadTestComponent>(kClassMonoBehaviour);
    scene.AddComponentToList(&behaviour);
    UnloadTestAsset& script = Asset(kClassMonoScript, true);
    runtime.scripts[&behaviour] = script.GetInstanceID();
    // With managed references the behaviour's own reference transfer is not run.
    UnloadTestAsset& onlyNative = Asset(kClassMaterial);
    Reference(behaviour.m_References, onlyNative);

    // Neither this behaviour nor the next is attached to a game object, which is what makes them
    // scriptable objects here and no roots.
    UnloadTestComponent& heldByCoroutine = Make<UnloadTestComponent>(kClassMonoBehaviour);
    UnloadTestComponent& forgotten = Make<UnloadTestComponent>(kClassMonoBehaviour);
    FakeWrapper heldWrapper{heldByCoroutine.GetInstanceID()};
    int enumerator = 0;
    // Only the address of enumerator matters: it links the behaviour's coroutine to the wrappers
    // reachable from it. Its value is not read.
    runtime.coroutines[&behaviour] = {&enumerator};
    runtime.reachableFrom[&enumerator] = {&heldWrapper};
    const int32_t forgottenID = forgotten.GetInstanceID();

    std::vector<Expectation> expectations = {
        {"material held in a static field", staticMaterial.GetInstanceID(), true},
        {"unreferenced material", loneMaterial.GetInstanceID(), false},
        {"behaviour on a scene game object", behaviour.GetInstanceID(), true},
        {"its script", script.GetInstanceID(), true},
        {"reached only through its native fields", onlyNative.GetInstanceID(), false},
        {"scriptable object held by a coroutine", heldByCoroutine.GetInstanceID(), true},
        {"unreferenced scriptable object", forgottenID, false},
    };
    UnloadUnusedAssetsImmediate(true);
    ExpectSurvivors(expectations);
    // One pass was begun, and it was also ended.
    EXPECT_EQ(runtime.passes, 1);
    EXPECT_EQ(runtime.openPasses, 0);
    // Disabled once, while it could still be found.
    ASSERT_EQ(runtime.disabled.size(), 1u);
    EXPECT_EQ(runtime.disabled[0].first, forgottenID);
    // True means the ID still led to the behaviour during the call, so disabling comes before the
    // removal from the map.
    EXPECT_TRUE(runtime.disabled[0].second);
}

// The counterpart of onlyNative in the test above: with the argument false, the same kind of
// reference does keep the material.
TEST_F(UnloadUnusedAssetsTest, WithoutManagedReferencesBehavioursFollowTheirNativeFields)
{
    GameObject& scene = NewGameObject("scene", false);
    UnloadTestComponent& behaviour = Make<UnloadTestComponent>(kClassMonoBehaviour);
    scene.AddComponentToList(&behaviour);
    UnloadTestAsset& material = Asset(kClassMaterial);
    Reference(behaviour.m_References, material);
    const int32_t id = material.GetInstanceID();
    UnloadUnusedAssetsImmediate(false);
    EXPECT_TRUE(Alive(id));
}

namespace
{
// Serves both to read the timings and to print them again. White space in a scan format matches
// any amount of white space, so only the reprinted text can prove the exact spacing, such as the
// two blanks before DeleteObjects.
const char* const kTimingFormat =
    "Total: %lf ms (FindLiveObjects: %lf ms CreateObjectMapping: %lf ms MarkObjects: %lf ms  DeleteObjects: %lf ms)\n\n";

// The first printed line, with the blank line before it.
std::string CountsLine(const std::string& text)
{
    // The search starts at 1 to step over the leading line break. For a text "\nA\nB" the break
    // found is at 2, and the result is "\nA\n".
    size_t end = text.find('\n', 1);
    return end == std::string::npos ? text : text.substr(0, end + 1);
}
} // namespace

TEST_F(UnloadUnusedAssetsTest, PrintsBothLinesAlsoWhenNothingIsUnused)
{
    // Clears what is already unused, so that exactly the two assets made next are counted.
    UnloadUnusedAssetsImmediate(false);
    Asset(kClassMaterial);
    Asset(kClassTexture2D);
    size_t loaded = 0;
    {
        // The block ends the lock before the unload starts; the map is read only while it is held.
        ObjectRegistryLock lock;
        loaded = GetInstanceIDToObjectMap().size();
    }
    ConsoleCapture console;
    UnloadUnusedAssetsImmediate(false);
    const std::string first = console.Text();
    console.Clear();
    UnloadUnusedAssetsImmediate(false);
    const std::string second = console.Text();

    // The two assets are in the loaded count but gone after the first unload. The second one finds
    // nothing more, so both lines show the same number.
    const std::string now = std::to_string(loaded - 2);
    EXPECT_EQ(CountsLine(first), "\nUnloading 2 unused Assets to reduce memory usage. Loaded Objects now: " + now + ".\n");
    EXPECT_EQ(CountsLine(second), "\nUnloading 0 unused Assets to reduce memory usage. Loaded Objects now: " + now + ".\n");
    for (const std::string& text : {first, second})
    {
        // Whatever follows the counts line must be the timing line and its blank line, and nothing
        // else.
        std::string timing = text.substr(CountsLine(text).size());
        double ms[5] = {};
        // Stops here if fewer than five numbers were read, as the comparison below would then use
        // zeros.
        ASSERT_EQ(std::sscanf(timing.c_str(), kTimingFormat, &ms[0], &ms[1], &ms[2], &ms[3], &ms[4]), 5) << timing;
        char expected[512];
        std::snprintf(expected, sizeof(expected), kTimingFormat, ms[0], ms[1], ms[2], ms[3], ms[4]);
        EXPECT_EQ(timing, expected);
        // The printed values are rounded to six decimals, so the sum of the phases may exceed the
        // total by a tiny amount.
        EXPECT_GE(ms[0], ms[1] + ms[2] + ms[3] + ms[4] - 0.001) << "the whole call covers its phases";
    }
}

namespace
{
// A reference transfer that makes a new object while the unloader marks, as a transfer that
// dereferences an unloaded reference would.
class LoadingDuringMark : public UnloadTestAsset
{
public:
    explicit LoadingDuringMark(int classID) : UnloadTestAsset(classID) {}
    void TransferRemapPPtrs(PPtrRemapper& transfer) override
    {
        // The inherited transfer still visits the object's references; creating the new object
        // comes on top of it.
        UnloadTestAsset::TransferRemapPPtrs(transfer);
        // The ID doubles as a flag: however often the transfer runs, one object is made until a
        // test sets it back to 0.
        if (s_Created == 0)
        {
            // Built by hand because the fixture's Make is out of reach here, so the fixture does
            // not know this object and the test has to register it.
            void* memory = AllocateWithLabel(sizeof(UnloadTestAsset), 16, kMemBaseObject);
            s_Created = TakeNextRuntimeInstanceID(*new (memory) UnloadTestAsset(kClassMaterial)).GetInstanceID();
        }
    }
    static inline int32_t s_Created = 0;
};
} // namespace

TEST_F(UnloadUnusedAssetsTest, ObjectsLoadedWhileMarkingAreReportedAndKept)
{
    // The static keeps its value when the test is repeated in one process, and then no object
    // would be created.
    LoadingDuringMark::s_Created = 0;
    LoadingDuringMark& loader = Make<LoadingDuringMark>(kClassMaterial);
    UnloadTestComponent& holder = Make<UnloadTestComponent>(kClassMeshFilter);
    // The scene component is a root, so the loader is marked and its transfer runs during the
    // unload.
    Reference(holder.m_References, loader);
    UnloadTestAsset& unused = Asset(kClassMaterial);
    const int32_t unusedID = unused.GetInstanceID();
    ConsoleCapture console;
    UnloadUnusedAssetsImmediate(false);
    // Hands the new object to the fixture, so that TearDown deletes it.
    m_Created.push_back(LoadingDuringMark::s_Created);
    EXPECT_NE(console.Text().find("UnloadUnusedAssets incorrect caused some assets to load. This can easily cause "
                                  "deadlocks or crashes."),
              std::string::npos);
    // Nothing references the new object, yet it must stay, while the asset that was unused from
    // the start is still deleted.
    EXPECT_TRUE(Alive(LoadingDuringMark::s_Created));
    EXPECT_FALSE(Alive(unusedID));
}

TEST_F(UnloadUnusedAssetsTest, DestructorsRunOnTheDeletionThreadInBatchesOf256)
{
    UnloadUnusedAssetsImmediate(false);
    Flush();
    // Reset after the flush, so that destructors of earlier leftovers are not part of the
    // thousand.
    DestructorProbe::s_Count = 0;
    for (int i = 0; i < 1000; ++i)
        Asset(kClassMaterial);
    int batchesBefore = GetFinishedDeleteBatchCount();
    UnloadUnusedAssetsImmediate(false);
    // 1000 objects make three batches of 256, which is 768, and a last one of 232. The count is
    // read before Flush, so all four must be counted by the time the unload returns.
    EXPECT_EQ(GetFinishedDeleteBatchCount() - batchesBefore, 4);
    Flush();
    EXPECT_EQ(DestructorProbe::s_Count.load(), 1000);
    // The probe compares thread IDs, so zero means that none of the thousand destructors ran on
    // the test's own thread.
    EXPECT_EQ(DestructorProbe::s_OnMainThread.load(), 0);
}

TEST_F(UnloadUnusedAssetsTest, DeleteByInstanceIDSkipsIDsThatNoLongerResolve)
{
    std::vector<int32_t> ids;
    for (int i = 0; i < 300; ++i)
        ids.push_back(Asset(kClassMaterial).GetInstanceID());
    // Leaves a stale ID in the middle of the list, next to the two added at its end: zero and one
    // that was not handed out.
    DeleteObject(FindObjectInMap(ids[10]));
    ids.push_back(0);
    ids.push_back(-999999);
    int batchesBefore = GetFinishedDeleteBatchCount();
    DeleteObjectsByInstanceID(ids.data(), ids.size());
    // Of the 302 entries 299 resolve, which gives one batch of 256 and one of 43.
    EXPECT_EQ(GetFinishedDeleteBatchCount() - batchesBefore, 2);
    Flush();
    for (int32_t id : ids)
        EXPECT_FALSE(Alive(id));
    // 299 destructors from the batches and one from the single deletion above. An ID handled twice
    // or missed would change the sum.
    EXPECT_EQ(DestructorProbe::s_Count.load(), 300);
}

// Adds nothing to its base; it gives the file-based test a suite name of its own.
class UnloadUnusedAssetsFileTest : public PersistentManagerTest
{
};

// Nothing references the loaded asset, so the unload drops it. Loading it again must read the file
// anew and give the object the same instance ID, so that references stored as IDs find it again.
TEST_F(UnloadUnusedAssetsFileTest, UnloadedPersistentObjectLoadsAgainFromItsFile)
{
    std::string path = WriteAssets("assets", {5, 6});
    TestAsset* asset = Load(path, 1);
    ASSERT_NE(asset, nullptr);
    const int32_t instanceID = asset->GetInstanceID();
    UnloadUnusedAssetsImmediate(false);
    // Lets the old object's destructor finish before a new object takes over the same ID.
    WaitForBatchDeletes();
    EXPECT_EQ(FindObjectInMap(instanceID), nullptr);
    TestAsset* reloaded = Load(path, 1);
    ASSERT_NE(reloaded, nullptr);
    EXPECT_EQ(reloaded->GetInstanceID(), instanceID);
    EXPECT_EQ(reloaded->m_Value, 5);
}

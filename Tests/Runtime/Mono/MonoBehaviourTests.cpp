// Text assets, script assets and their shared method cache, the script behaviour life cycle, and
// messages and calls by name, on the test scripts of MonoBehaviourTestScripts.h.
#include <algorithm>
#include <atomic>
#include <thread>

#include <gtest/gtest.h>

#include "Platform/ManagedRuntime/Boxing.h"
#include "Platform/ManagedRuntime/StackTrace.h"

#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Mono/ScriptingWrapper.h"
#include "Runtime/Objects/BehaviourManager.h"
#include "Runtime/Objects/ComponentRules.h"
#include "Runtime/Objects/DelayedCallManager.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/ManagerSlots.h"
#include "Runtime/Objects/Messages.h"
#include "Runtime/Objects/ObjectDestruction.h"
#include "Runtime/Objects/ObjectRegistry.h"
#include "Runtime/Player/RuntimeInitializeOnLoadManager.h"
#include "Tests/Runtime/Mono/MonoBehaviourTestScripts.h"
#include "Tests/Runtime/Mono/MonoTestEnvironment.h"
#include "Tests/Runtime/Mono/MonoTestScripts.h"
#include "Tests/Runtime/Objects/BehaviourTestSupport.h"
#include "Tests/Runtime/Serialization/SerializationTestSupport.h"
#include "Tests/Support/ConsoleCapture.h"

namespace
{
using Journal = std::vector<std::string>;

// Shared ground for the tests below. Objects are remembered by instance ID, not by pointer,
// because several tests destroy their own behaviours or assets; at the end an ID that no longer
// resolves is skipped, where a kept pointer would dangle.
class ScriptBehaviourTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // The journal and the three switches are static and outlive a test. Left alone, a throwing
        // Awake asked for by one test would also hit the next test that adds a LifeCycleScript.
        ScriptJournal().clear();
        LifeCycleScript::throwInAwake = false;
        LifeCycleScript::destroyInAwake = false;
        LifeCycleScript::throwInUpdate = false;
        // Starting scripts needs a delayed call manager in its slot. One that is already there is
        // used as it is; m_OwnCalls stays null then, which tells TearDown not to remove a manager
        // the fixture did not make.
        if (GetManagerInSlotOrNull(kDelayedCallManagerSlot) == nullptr)
        {
            m_OwnCalls = static_cast<DelayedCallManager*>(
                ProduceObject(kClassDelayedCallManager, 0, kMemBaseObject, kCreateObjectDefault));
            SetManagerInSlot(kDelayedCallManagerSlot, m_OwnCalls);
        }
    }
    void TearDown() override
    {
        // Runs front to back, and NewGameObject inserts at the front while ScriptFor appends. Game
        // objects therefore go first, with their behaviours, and the script assets those
        // behaviours use go after them.
        for (int id : m_Objects)
            if (Object* object = FindObjectInMap(id))
                DestroyObjectImmediate(object);
        // Comes after the objects are gone, since disabling a behaviour cancels its queued Start
        // and so still needs the manager. The slot is emptied before the delete so that it does
        // not point at a dead object.
        if (m_OwnCalls)
        {
            SetManagerInSlot(kDelayedCallManagerSlot, nullptr);
            DeleteObject(m_OwnCalls);
        }
    }

    // Makes a new asset on each call, even when the class already has one; use AddScript where a
    // second asset would be in the way. The fixture destroys the asset, so callers must not keep
    // the reference past the test.
    MonoScript& ScriptFor(zm::ClassRecord* klass)
    {
        MonoScript* script = CreateMonoScriptForClass(klass);
        m_Objects.push_back(script->GetInstanceID());
        return *script;
    }
    GameObject& NewGameObject(bool active = true)
    {
        GameObject& gameObject = CreateGameObjectWithHideFlags("diver", active, 0, "Transform", nullptr);
        // The front position is what makes TearDown destroy game objects before script assets;
        // with push_back, an asset created earlier would go while a behaviour still used it.
        m_Objects.insert(m_Objects.begin(), gameObject.GetInstanceID());
        return gameObject;
    }
    // Adds a behaviour the way a caller of AddComponent would, and fails the test when an error
    // text comes back. The result can still be null after that, so tests that use it assert it
    // first.
    MonoBehaviour* AddScript(GameObject& gameObject, zm::ClassRecord* klass)
    {
        // Creates the script asset only when the class has none, so several behaviours of one
        // class in a test run on the same asset.
        if (FindScriptForClass(reinterpret_cast<ScriptingClassPtr>(klass)) == nullptr)
            ScriptFor(klass);
        EngineString error;
        Component* added =
            AddComponent(gameObject, kClassMonoBehaviour, reinterpret_cast<ScriptingClassPtr>(klass), &error);
        EXPECT_TRUE(error.empty()) << error;
        return static_cast<MonoBehaviour*>(added);
    }
    // Runs what is queued for the dynamic frame rate, which includes the Start calls of newly
    // enabled behaviours. Tests choose when to call it, and so whether Start comes from this queue
    // or from the first frame call.
    void RunDelayedCalls() { GetDelayedCallManager().Update(kRunDynamicFrameRate); }

    DelayedCallManager* m_OwnCalls = nullptr;
    std::vector<int> m_Objects;
};

// ---- Text assets -----------------------------------------------------------------------------------

TEST_F(ScriptBehaviourTest, TextAssetKeepsZeroBytesThroughWriteAndRead)
{
    auto* text = static_cast<TextAsset*>(ProduceObject(kClassTextAsset, 0, kMemBaseObject, kCreateObjectDefault));
    m_Objects.push_back(text->GetInstanceID());
    // The explicit length of 10 counts both zero bytes: four letters, a zero, four letters, a
    // zero. Built from the bare literal, the string would end after "kelp" and the test would
    // prove nothing.
    const EngineString content("kelp\0reef\0", 10);
    text->SetTextAndProcess(content);
    text->SetPathName("Assets/Notes.txt");

    std::vector<uint8_t> bytes = WriteStreamed(*text);
    auto* copy = static_cast<TextAsset*>(ProduceObject(kClassTextAsset, 0, kMemBaseObject, kCreateObjectDefault));
    m_Objects.push_back(copy->GetInstanceID());
    ASSERT_TRUE(ReadStreamed<StreamedReader>(bytes, *copy));

    EXPECT_EQ(copy->GetText(), content);
    EXPECT_EQ(copy->GetPathName(), "Assets/Notes.txt");
    // Compares addresses, not texts: both assets must return the very same string object, which
    // the next line shows to be empty.
    EXPECT_EQ(&copy->GetDeclaredName(), &text->GetDeclaredName());
    EXPECT_TRUE(text->GetDeclaredName().empty());
}
} // namespace

namespace
{
// ---- Script assets and the method cache ------------------------------------------------------------

TEST_F(ScriptBehaviourTest, CacheTakesCoroutineStartAndDropsWrongSignaturesWithMessages)
{
    // Must exist before the script asset is made, because the signature messages are logged while
    // ScriptFor builds the cache, not when an entry is read.
    ConsoleCapture console;
    MonoScript& script = ScriptFor(SignatureScript::StaticClass());
    MonoScriptCache* cache = script.GetScriptCache();
    ASSERT_NE(cache, nullptr);
    EXPECT_EQ(cache->scriptKind, kMonoScriptBehaviour);
    // Start as a coroutine fills only its own entry, without a message.
    EXPECT_FALSE(cache->GetMethod(kScriptStartPlain));
    EXPECT_TRUE(cache->GetMethod(kScriptStart));
    // Update as a coroutine is dropped and named.
    EXPECT_FALSE(cache->GetMethod(kScriptUpdate));
    const std::string& log = console.Text();
    EXPECT_NE(log.find("Script error (SignatureScript): Update() can not be a coroutine."), std::string::npos) << log;
    EXPECT_EQ(log.find("Start() can not be a coroutine"), std::string::npos);
    // A parameterised Main is reported for both of its entries.
    EXPECT_FALSE(cache->GetMethod(kScriptMainPlain));
    EXPECT_FALSE(cache->GetMethod(kScriptMain));
    const std::string mainMessage = "Script error (SignatureScript): Main() can not take parameters.";
    // The same text is expected once for kScriptMainPlain and once for kScriptMain. Searching
    // again from one character past the first hit finds the second message and not the first one
    // again.
    size_t first = log.find(mainMessage);
    ASSERT_NE(first, std::string::npos);
    EXPECT_NE(log.find(mainMessage, first + 1), std::string::npos);
    // OnRenderImage with one parameter: the count message.
    EXPECT_FALSE(cache->GetMethod(kScriptOnRenderImage));
    EXPECT_NE(log.find("The function must have exactly 2 parameters."), std::string::npos);
    // Static methods are not entered.
    EXPECT_FALSE(cache->GetMethod(kScriptLateUpdate));
    EXPECT_TRUE(cache->GetMethod(kScriptFixedUpdate));
}

TEST_F(ScriptBehaviourTest, CacheMessagesCarryTheirModeAndTheScript)
{
    struct Entry
    {
        unsigned mode;
        int instanceID;
        std::string file;
    };
    // Static because the hook is a lambda without captures and can reach no local of the test. It
    // is cleared before use since its content would survive into a repeated run in the same
    // process.
    static std::vector<Entry> s_Entries;
    s_Entries.clear();
    SetLogMessageHook(
        [](const ScratchString& message, ScratchString&, ScratchString&, int, ScratchString& file, int*, unsigned mode,
           int instanceID)
        {
            // Other log lines may pass through the hook while the asset is created; only script
            // errors are kept, so the exact checks on mode, ID and file below do not trip over
            // them.
            if (std::string(message.c_str()).find("Script error") != std::string::npos)
                s_Entries.push_back({mode, instanceID, file.c_str()});
        });
    MonoScript& script = ScriptFor(SignatureScript::StaticClass());
    // The hook comes off, and the manager's own goes back on, before the first ASSERT. A failing
    // ASSERT leaves the function at once and would otherwise leave the test hook installed for
    // later tests.
    SetLogMessageHook(nullptr);
    WakeStandardTestMonoManager(); // puts the manager's own hook back
    // Without this check an empty list would pass, as the loop would have nothing to compare.
    ASSERT_FALSE(s_Entries.empty());
    for (const Entry& entry : s_Entries)
    {
        EXPECT_EQ(entry.mode, 0x804u);
        EXPECT_EQ(entry.instanceID, script.GetInstanceID());
        EXPECT_EQ(entry.file, "Runtime/Mono/MonoScriptCache");
    }
}

TEST_F(ScriptBehaviourTest, ScriptsOfOneClassShareOneCacheUntilTheLastGoes)
{
    // Caches of other scripts may be alive already, so the counts are compared with this starting
    // value and not with fixed numbers.
    int before = GetLiveScriptCacheCount();
    // These two are not entered in m_Objects: the test destroys both itself, and the order in
    // which they go is what it examines.
    MonoScript* first = CreateMonoScriptForClass(TestDiver::StaticClass());
    MonoScript* second = CreateMonoScriptForClass(TestDiver::StaticClass());
    ASSERT_EQ(first->GetScriptCache(), second->GetScriptCache());
    // Copied out while a cache is alive. After the second script is destroyed there is no cache
    // left to read the key from, yet the lookup by hash still has to be tried.
    uint32_t hash = first->GetScriptCache()->keyHash;
    EXPECT_EQ(FindSharedScriptCache(hash), first->GetScriptCache());
    EXPECT_EQ(GetLiveScriptCacheCount(), before + 1);

    DestroyObjectImmediate(first);
    // The first script gives up only its own share. The cache stays findable under its hash with
    // its method entries intact, until the second script goes and the live count falls back to its
    // starting value.
    EXPECT_EQ(FindSharedScriptCache(hash), second->GetScriptCache());
    EXPECT_TRUE(second->GetScriptCache()->GetMethod(kScriptUpdate));
    DestroyObjectImmediate(second);
    EXPECT_EQ(FindSharedScriptCache(hash), nullptr);
    EXPECT_EQ(GetLiveScriptCacheCount(), before);
}

TEST_F(ScriptBehaviourTest, ScriptKindsOfClassesThatAreNoScripts)
{
    auto* missingScript =
        static_cast<MonoScript*>(ProduceObject(kClassMonoScript, 0, kMemBaseObject, kCreateObjectDefault));
    m_Objects.push_back(missingScript->GetInstanceID());
    // No class name was ever set on this asset, so waking it finds no class and its kind becomes
    // "missing". TestStatics below is the other case: the class exists but is not a script class.
    missingScript->Awake(kAwakeFromLoad);
    MonoScript& missing = *missingScript;
    EXPECT_EQ(missing.GetScriptKind(), kMonoScriptMissing);
    MonoScript& plain = ScriptFor(TestStatics::StaticClass());
    EXPECT_EQ(plain.GetScriptKind(), kMonoScriptNotDerived);
    // With an empty class name the message puts 'Unknown' in its place.
    EXPECT_EQ(std::string(GetScriptKindErrorMessage(kMonoScriptNotDerived, "").c_str()),
              "The class named 'Unknown' is not derived from MonoBehaviour or ScriptableObject!");
    EXPECT_TRUE(IsValidScriptKind(2));
    EXPECT_FALSE(IsValidScriptKind(-1));
}

// An entry is filled when the class declares OnStateEnter itself or inherits it from a script
// class below StateMachineBehaviour. TestSharedStateScript has neither, so its entry stays empty
// although it is a state-machine script like the others.
TEST_F(ScriptBehaviourTest, StateMessagesAreFoundBelowStateMachineBehaviourOnly)
{
    MonoScriptCache* own = ScriptFor(TestStateScript::StaticClass()).GetScriptCache();
    MonoScriptCache* leaf = ScriptFor(TestLeafStateScript::StaticClass()).GetScriptCache();
    MonoScriptCache* shared = ScriptFor(TestSharedStateScript::StaticClass()).GetScriptCache();
    EXPECT_EQ(own->scriptKind, kMonoScriptScriptableObject);
    EXPECT_TRUE(own->isStateMachineBehaviour);
    EXPECT_FALSE(own->isSharedBetweenAnimators);
    EXPECT_TRUE(own->GetMethod(kScriptOnStateEnter));
    EXPECT_TRUE(leaf->GetMethod(kScriptOnStateEnter)); // declared in a class between it and the base
    EXPECT_FALSE(shared->GetMethod(kScriptOnStateEnter));
    EXPECT_TRUE(shared->isSharedBetweenAnimators);
}

// A script asset as the first layout stored it.
struct StoredScriptVersion1
{
    EngineString name = "Reef";
    int32_t executionOrder = 5;
    EngineString className = "TestDiver";
    EngineString namespaze = "Fish";
    // Left empty on purpose, so the assembly name that the test reads back can only have been
    // derived from assemblyIdentifier, which each case sets.
    EngineString assemblyName;
    bool editorScript = false;
    EngineString assemblyIdentifier;
    // The type tree and the bytes are both produced from this struct, and its type name must match
    // the real asset's for the struct to stand in for it.
    static const char* GetTypeString() { return "MonoScript"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        // Marks the data as the first layout. The version travels in the type tree, and it is what
        // lets the reader tell that an identifier has to be turned into an assembly name.
        transfer.SetVersion(1);
        transfer.Transfer(name, "m_Name");
        transfer.Transfer(executionOrder, "m_ExecutionOrder");
        transfer.Transfer(className, "m_ClassName");
        transfer.Transfer(namespaze, "m_Namespace");
        transfer.Transfer(assemblyName, "m_AssemblyName");
        transfer.Transfer(editorScript, "m_IsEditorScript");
        transfer.Transfer(assemblyIdentifier, "m_AssemblyIdentifier");
    }
};

// Two identifiers stand for the engine's own assemblies and replace the stored namespace as well:
// "Fish" becomes "ZentuEngine" or "ZentuEditor". Any other identifier is wrapped, so "Divers"
// gives "Assembly - Divers.dll" and "Fish" stays.
TEST_F(ScriptBehaviourTest, FirstLayoutAssemblyIdentifiersBecomeAssemblyNames)
{
    struct Case
    {
        const char* identifier;
        const char* assembly;
        const char* namespaze;
    };
    const Case cases[] = {{"Zentu Engine Special", "ZentuEngine.dll", "ZentuEngine"},
                          {"Zentu Editor Special", "ZentuEditor.dll", "ZentuEditor"},
                          {"Divers", "Assembly - Divers.dll", "Fish"}};
    for (const Case& c : cases)
    {
        StoredScriptVersion1 stored;
        stored.assemblyIdentifier = c.identifier;
        // The tree describes the stored fields by name and type. ReadObjectSafe needs it to match
        // old data to the present script asset, whose layout differs; a plain streamed read takes
        // no such description.
        TypeTree tree;
        GenerateTypeTree(stored, tree);
        auto* script =
            static_cast<MonoScript*>(ProduceObject(kClassMonoScript, 0, kMemBaseObject, kCreateObjectDefault));
        m_Objects.push_back(script->GetInstanceID());
        ASSERT_TRUE(ReadObjectSafe(*script, tree, WriteStreamed(stored)));
        EXPECT_EQ(script->GetAssemblyName(), c.assembly);
        EXPECT_EQ(script->GetNamespace(), c.namespaze);
        EXPECT_EQ(script->GetExecutionOrder(), 5);
    }
}

TEST_F(ScriptBehaviourTest, ScriptAssetKeepsItsNamesThroughWriteAndRead)
{
    MonoScript& script = ScriptFor(TestDeepDiver::StaticClass());
    // A negative order also shows that the sign survives the round trip.
    script.SetExecutionOrder(-40);
    std::vector<uint8_t> bytes = WriteStreamed(script);
    auto* copy = static_cast<MonoScript*>(ProduceObject(kClassMonoScript, 0, kMemBaseObject, kCreateObjectDefault));
    m_Objects.push_back(copy->GetInstanceID());
    ASSERT_TRUE(ReadStreamed<StreamedReader>(bytes, *copy));
    // Reading brings back names only as data; the copy is woken, as after a load, before its class
    // is asked for. It then resolves to the same class as the original and so shares its method
    // cache.
    copy->Awake(kAwakeFromLoad);
    EXPECT_EQ(copy->GetExecutionOrder(), -40);
    EXPECT_EQ(std::string(copy->GetScriptFullClassName().c_str()), "Deep.TestDeepDiver");
    EXPECT_EQ(copy->GetClass(), TestDeepDiver::StaticClass());
    EXPECT_EQ(copy->GetScriptCache(), script.GetScriptCache());
}
} // namespace

namespace
{
// ---- Script behaviours -----------------------------------------------------------------------------

TEST_F(ScriptBehaviourTest, LifeCycleRunsInOrderWithMainBeforeStart)
{
    GameObject& gameObject = NewGameObject();
    MonoBehaviour* behaviour = AddScript(gameObject, LifeCycleScript::StaticClass());
    ASSERT_NE(behaviour, nullptr);
    // Awake and OnEnable run inside AddComponent. Main and Start are only queued at that point and
    // appear once the delayed calls run.
    EXPECT_EQ(ScriptJournal(), (Journal{"Awake", "OnEnable"}));
    RunDelayedCalls();
    // Each manager calls one method: FixedUpdate, Update or LateUpdate. The test drives them by
    // hand in this order, so the journal order of these three follows from the calls here.
    GetFixedBehaviourManager().Update();
    GetBehaviourManager().Update();
    GetLateBehaviourManager().Update();
    EXPECT_EQ(ScriptJournal(), (Journal{"Awake", "OnEnable", "Main", "Start", "FixedUpdate", "Update", "LateUpdate"}));
    ScriptJournal().clear();
    DestroyObjectImmediate(behaviour);
    EXPECT_EQ(ScriptJournal(), (Journal{"OnDisable", "OnDestroy"}));
}

// Storage for the render-object hook, which is a lambda without captures and so needs something
// reachable from outside the test body.
std::vector<std::pair<int, bool>>& RenderObjectListCalls()
{
    static std::vector<std::pair<int, bool>> calls;
    return calls;
}

TEST_F(ScriptBehaviourTest, BehavioursWithOnRenderObjectJoinAndLeaveTheRenderObjectList)
{
    RenderObjectListCalls().clear();
    SetRenderObjectListHook(
        [](MonoBehaviour& behaviour, bool linked) {
            RenderObjectListCalls().push_back({behaviour.GetInstanceID(), linked});
        });
    GameObject& gameObject = NewGameObject();
    MonoBehaviour* behaviour = AddScript(gameObject, RenderObjectScript::StaticClass());
    ASSERT_NE(behaviour, nullptr);
    const int id = behaviour->GetInstanceID();
    // Guards the back() calls that follow, which are undefined on an empty vector. Only the last
    // call is compared, so further calls during setup do no harm.
    ASSERT_FALSE(RenderObjectListCalls().empty());
    EXPECT_EQ(RenderObjectListCalls().back(), std::make_pair(id, true));
    behaviour->SetEnabled(false);
    EXPECT_EQ(RenderObjectListCalls().back(), std::make_pair(id, false));
    behaviour->SetEnabled(true);
    EXPECT_EQ(RenderObjectListCalls().back(), std::make_pair(id, true));
    behaviour->CallOnRenderObject();
    EXPECT_EQ(ScriptJournal().back(), "RenderObject.OnRenderObject");
    // The behaviour is enabled again at this point, so destroying it must produce one more call
    // that takes it off the list; the ID was saved earlier because the object is gone by the time
    // of the check.
    DestroyObjectImmediate(behaviour);
    EXPECT_EQ(RenderObjectListCalls().back(), std::make_pair(id, false));
    SetRenderObjectListHook(nullptr);
}

TEST_F(ScriptBehaviourTest, BehavioursWithOnRenderImageJoinAndLeaveImageFilterChainsWithTheirAttributes)
{
    static std::vector<std::string> s_Calls;
    s_Calls.clear();
    // Turns each call into a short text that can be compared as a list. The opaque flag is written
    // only for additions, so a removal reads "remove" whatever that flag holds.
    SetImageFilterHook([](MonoBehaviour&, bool add, bool transformsToLDR, bool opaque) {
        s_Calls.push_back(std::string(add ? "add" : "remove") + (transformsToLDR ? " ldr" : "") +
                          (add && opaque ? " opaque" : ""));
    });
    GameObject& gameObject = NewGameObject();
    MonoBehaviour* behaviour = AddScript(gameObject, RenderImageScript::StaticClass());
    ASSERT_NE(behaviour, nullptr);
    // Setting the script up may leave a chain it never joined first: a removal of nothing.
    std::erase(s_Calls, "remove");
    EXPECT_EQ(std::vector<std::string>{"add opaque"}, s_Calls);
    behaviour->SetEnabled(false);
    EXPECT_EQ((std::vector<std::string>{"add opaque", "remove"}), s_Calls);
    // Still reaches the script although the behaviour is disabled: being disabled takes it out of
    // the filter chains, but the direct call makes no such check.
    behaviour->CallOnRenderImage(nullptr, nullptr);
    EXPECT_EQ(ScriptJournal().back(), "RenderImage.OnRenderImage");
    behaviour->SetEnabled(true);
    // Destroying an enabled behaviour must also take it out of its chains, which gives the fourth
    // entry in the list below.
    DestroyObjectImmediate(behaviour);
    EXPECT_EQ((std::vector<std::string>{"add opaque", "remove", "add opaque", "remove"}), s_Calls);
    SetImageFilterHook(nullptr);
}

TEST_F(ScriptBehaviourTest, FirstFrameCallRunsStartWhenTheQueuedCallHasNotRun)
{
    GameObject& gameObject = NewGameObject();
    AddScript(gameObject, LifeCycleScript::StaticClass());
    ScriptJournal().clear();
    // The delayed calls are skipped on purpose. The first frame call then finds a behaviour that
    // has not started and runs Main and Start ahead of Update, so that no Update runs before
    // Start.
    GetBehaviourManager().Update();
    EXPECT_EQ(ScriptJournal(), (Journal{"Main", "Start", "Update"}));
    RunDelayedCalls(); // Start is not repeated
    EXPECT_EQ(ScriptJournal().size(), 3u);
}

TEST_F(ScriptBehaviourTest, BehaviourWithoutUpdateIsNeverVisitedButStarts)
{
    GameObject& gameObject = NewGameObject();
    MonoBehaviour* behaviour = AddScript(gameObject, StartOnlyScript::StaticClass());
    ASSERT_NE(behaviour, nullptr);
    // Runs before the delayed calls because a visited behaviour would be started by its first
    // frame call. The empty journal therefore shows that a script without Update is not in this
    // manager at all.
    GetBehaviourManager().Update();
    EXPECT_TRUE(ScriptJournal().empty());
    RunDelayedCalls();
    EXPECT_EQ(ScriptJournal(), (Journal{"StartOnly.Start"}));
    EXPECT_TRUE(behaviour->DidStart());
}

// The component is still added and returned without an error text, but disabled. The journal holds
// OnDisable without an OnEnable before it, so a script's OnDisable must not count on OnEnable
// having run.
TEST_F(ScriptBehaviourTest, ExceptionInAwakeDisablesTheBehaviour)
{
    LifeCycleScript::throwInAwake = true;
    GameObject& gameObject = NewGameObject();
    ConsoleCapture console;
    MonoBehaviour* behaviour = AddScript(gameObject, LifeCycleScript::StaticClass());
    ASSERT_NE(behaviour, nullptr);
    EXPECT_FALSE(behaviour->GetEnabled());
    EXPECT_EQ(ScriptJournal(), (Journal{"Awake", "OnDisable"}));
    EXPECT_NE(console.Text().find("no air"), std::string::npos);
    // Disabling cancelled the queued Start.
    RunDelayedCalls();
    EXPECT_EQ(ScriptJournal().size(), 2u);
}

TEST_F(ScriptBehaviourTest, DestroyedInAwakeGetsNoEnable)
{
    LifeCycleScript::destroyInAwake = true;
    GameObject& gameObject = NewGameObject();
    // Does not go through AddScript, which expects an empty error text. The behaviour destroys
    // itself while it is being added, so neither the error nor the returned pointer is checked,
    // and the pointer must not be used.
    EngineString error;
    ScriptFor(LifeCycleScript::StaticClass());
    Component* added = AddComponent(gameObject, kClassMonoBehaviour,
                                    reinterpret_cast<ScriptingClassPtr>(LifeCycleScript::StaticClass()), &error);
    (void)added;
    EXPECT_EQ(ScriptJournal().front(), "Awake");
    EXPECT_EQ(std::count(ScriptJournal().begin(), ScriptJournal().end(), "OnEnable"), 0);
    // A behaviour left in the manager after its destruction would show up here as an "Update"
    // entry.
    GetBehaviourManager().Update();
    EXPECT_EQ(std::count(ScriptJournal().begin(), ScriptJournal().end(), "Update"), 0);
}

TEST_F(ScriptBehaviourTest, DisabledBehaviourAwakesOnLoadAndEnablesLater)
{
    GameObject& gameObject = NewGameObject(false);
    MonoBehaviour* behaviour = AddScript(gameObject, LifeCycleScript::StaticClass());
    ASSERT_NE(behaviour, nullptr);
    // On an inactive game object nothing runs, not even Awake.
    EXPECT_TRUE(ScriptJournal().empty());
    // Disabled before the game object becomes active: activation then brings Awake alone, while
    // OnEnable, Main and Start wait until the behaviour is enabled.
    behaviour->SetEnabled(false);
    gameObject.Activate();
    EXPECT_EQ(ScriptJournal(), (Journal{"Awake"}));
    behaviour->SetEnabled(true);
    RunDelayedCalls();
    EXPECT_EQ(ScriptJournal(), (Journal{"Awake", "OnEnable", "Main", "Start"}));
}

TEST_F(ScriptBehaviourTest, DeactivationRunsOnDisableAndStopsFrameCalls)
{
    GameObject& gameObject = NewGameObject();
    AddScript(gameObject, LifeCycleScript::StaticClass());
    // Gets Main and Start out of the way before the journal is cleared; otherwise they would show
    // up among the entries checked below.
    RunDelayedCalls();
    ScriptJournal().clear();
    gameObject.SetActive(false);
    GetBehaviourManager().Update();
    EXPECT_EQ(ScriptJournal(), (Journal{"OnDisable"}));
    gameObject.SetActive(true);
    GetBehaviourManager().Update();
    // Reactivation brings OnEnable and frame calls back, but not Awake, Main or Start, which run
    // once in the life of a behaviour.
    EXPECT_EQ(ScriptJournal(), (Journal{"OnDisable", "OnEnable", "Update"}));
}

// ---- Messages and calls by name --------------------------------------------------------------------

MessageScript* InstanceOf(MonoBehaviour* behaviour)
{
    // The cast is unchecked and valid only for a behaviour added with MessageScript's class. It
    // lets tests read the script's fields directly.
    return static_cast<MessageScript*>(behaviour->GetInstance());
}

TEST_F(ScriptBehaviourTest, MessagesReachScriptMethodsAndRespectDisabling)
{
    GameObject& gameObject = NewGameObject();
    MonoBehaviour* behaviour = AddScript(gameObject, MessageScript::StaticClass());
    ASSERT_NE(behaviour, nullptr);
    MessageData pause = MessageData::FromBool(true);
    gameObject.SendMessageToComponents(kOnApplicationPause, pause);
    // MessageScript stores 7 for true and 3 for false, so lastInt shows that the method ran and
    // also which value reached it.
    EXPECT_EQ(InstanceOf(behaviour)->lastInt, 7);
    EXPECT_EQ(behaviour->GetHandledMessageMask(), 16u);
    // Tested with a mask because a game object's interest gathers the bits of all its components
    // and may hold more than this behaviour's.
    EXPECT_EQ(gameObject.GetMessageInterest() & 16u, 16u);

    MessageData none;
    gameObject.SendMessageToComponents(kOnWillRenderObject, none);
    EXPECT_EQ(InstanceOf(behaviour)->calls, 1);
    // Disabling does not silence every message: OnWillRenderObject is held back and calls stays at
    // 1, while OnApplicationPause still arrives and moves lastInt from 7 to 3.
    behaviour->SetEnabled(false);
    gameObject.SendMessageToComponents(kOnWillRenderObject, none);
    EXPECT_EQ(InstanceOf(behaviour)->calls, 1);
    MessageData resume = MessageData::FromBool(false);
    gameObject.SendMessageToComponents(kOnApplicationPause, resume);
    EXPECT_EQ(InstanceOf(behaviour)->lastInt, 3);
}

TEST_F(ScriptBehaviourTest, CallsByNameConvertOrFallBack)
{
    GameObject& gameObject = NewGameObject();
    MonoBehaviour* behaviour = AddScript(gameObject, MessageScript::StaticClass());
    ASSERT_NE(behaviour, nullptr);
    MessageScript* script = InstanceOf(behaviour);

    behaviour->CallMethodHandlingCoroutine(behaviour->FindScriptMethod("TakeFloat"), zm::Box<int32_t>(5));
    EXPECT_EQ(script->lastFloat, 5.0f);
    // The boxed double is cut toward zero, so -2.75 becomes -2 and not -3.
    behaviour->CallMethodHandlingCoroutine(behaviour->FindScriptMethod("TakeInt"), zm::Box<double>(-2.75));
    EXPECT_EQ(script->lastInt, -2);
    // Poke takes no parameter; the surplus argument is dropped and the method still runs, which
    // makes it the third counted call.
    behaviour->CallMethodHandlingCoroutine(behaviour->FindScriptMethod("Poke"), zm::Box<int32_t>(1));
    EXPECT_EQ(script->calls, 3);

    ConsoleCapture console;
    // Too few arguments are not filled in: neither method runs, calls stays at 3, and each attempt
    // leaves a message with both counts.
    behaviour->CallMethodHandlingCoroutine(behaviour->FindScriptMethod("TakeTwo"), zm::Box<int32_t>(1));
    behaviour->CallMethodHandlingCoroutine(behaviour->FindScriptMethod("TakeInt"), nullptr);
    EXPECT_EQ(script->calls, 3);
    EXPECT_NE(console.Text().find("Calling function TakeTwo with 1 parameter but the function requires 2."),
              std::string::npos)
        << console.Text();
    EXPECT_NE(console.Text().find("Calling function TakeInt with no parameters but the function requires 1."),
              std::string::npos);
    // Invoking by name passes no argument, so it accepts only methods without parameters.
    EXPECT_TRUE(behaviour->CallNamedMethodForInvoke("Poke"));
    EXPECT_FALSE(behaviour->CallNamedMethodForInvoke("TakeInt"));
}

TEST_F(ScriptBehaviourTest, CallByNameSurvivesMethodsThatDestroyComponents)
{
    GameObject& gameObject = NewGameObject();
    MonoBehaviour* sweeper = AddScript(gameObject, MessageScript::StaticClass());
    AddScript(gameObject, MessageScript::StaticClass());
    AddScript(gameObject, MessageScript::StaticClass());
    ASSERT_NE(sweeper, nullptr);
    // The sweeper was added first, so its method removes the two later behaviours while the call
    // is still going through the components. The count drops from four to two under the walk,
    // which must not touch the removed ones. The last argument is the length of the text.
    EXPECT_TRUE(CallScriptMethodByName(gameObject, "Sweep", "tide", 4));
    EXPECT_EQ(InstanceOf(sweeper)->calls, 1);
    EXPECT_EQ(gameObject.GetComponentCount(), 2); // the transform and the sweeper
    EXPECT_FALSE(CallScriptMethodByName(gameObject, "Missing", "", 0));
}

TEST_F(ScriptBehaviourTest, ExceptionInUpdateIsLoggedAndTheFrameGoesOn)
{
    GameObject& first = NewGameObject();
    GameObject& second = NewGameObject();
    MonoBehaviour* thrower = AddScript(first, LifeCycleScript::StaticClass());
    AddScript(second, LifeCycleScript::StaticClass());
    RunDelayedCalls();
    ScriptJournal().clear();
    // The switch is static, so it applies to both behaviours; two journal entries show that an
    // exception in one does not keep the other from its frame call.
    LifeCycleScript::throwInUpdate = true;
    int depth = zm::ShadowStackDepth();
    ConsoleCapture console;
    GetBehaviourManager().Update();
    EXPECT_EQ(ScriptJournal(), (Journal{"Update", "Update"}));
    EXPECT_NE(console.Text().find("lost the current"), std::string::npos);
    // An exception leaves the script call early. The shadow stack must still be back at its former
    // depth, or each throwing frame would leave entries behind.
    EXPECT_EQ(zm::ShadowStackDepth(), depth);
    // Unlike Awake, a throwing Update keeps its behaviour running.
    EXPECT_TRUE(thrower->GetEnabled());
    LifeCycleScript::throwInUpdate = false;
    GetBehaviourManager().Update();
    EXPECT_EQ(ScriptJournal().size(), 4u);
}

TEST_F(ScriptBehaviourTest, FrameCallsMakeNoNameLookups)
{
    GameObject& gameObject = NewGameObject();
    AddScript(gameObject, LifeCycleScript::StaticClass());
    RunDelayedCalls();
    // Taken after the script is set up and started, where lookups by name are allowed. From then
    // on the frame calls must use the methods held in the cache, so three frames leave the count
    // unchanged.
    uint64_t before = GetScriptingNameLookupCount();
    for (int frame = 0; frame < 3; ++frame)
        GetBehaviourManager().Update();
    EXPECT_EQ(GetScriptingNameLookupCount(), before);
}
} // namespace

namespace
{
// ---- Run-on-load methods ---------------------------------------------------------------------------

TEST_F(ScriptBehaviourTest, RunOnLoadRunsEngineListFirstAndSkipsWhatItCannotRun)
{
    auto* manager = static_cast<RuntimeInitializeOnLoadManager*>(
        ProduceObject(kClassRuntimeInitializeOnLoadManager, 0, kMemBaseObject, kCreateObjectDefault));
    m_Objects.push_back(manager->GetInstanceID());
    manager->m_AssemblyNames = {"MonoTestScripts.dll", "Absent.dll"};
    manager->m_NamespaceNames = {"Tides", "Nowhere"};
    // Its two indices are left at their defaults, which must select entry 0 of each list above:
    // MonoTestScripts.dll and the namespace Tides. The absent class uses entry 1 of both.
    RuntimeInitializeOnLoadManager::ClassInfo tides;
    tides.m_ClassName = "RunOnLoadScripts";
    RuntimeInitializeOnLoadManager::ClassInfo absent;
    absent.m_AssemblyNameIndex = 1;
    absent.m_NamespaceIndex = 1;
    absent.m_ClassName = "Missing";
    manager->m_ClassInfos = {tides, absent};
    auto method = [](int classIndex, const char* name)
    {
        RuntimeInitializeOnLoadManager::ClassMethodInfo info;
        info.m_ClassIndex = classIndex;
        info.m_MethodName = name;
        return info;
    };
    manager->m_ClassMethodInfos = {method(0, "Game"), method(0, "Throws"), method(1, "Engine"), method(0, "Engine"),
                                   method(0, "Absent")};
    // The numbers index m_ClassMethodInfos. The engine list runs first although it is set second:
    // 2 names a class that cannot be found, 3 runs Engine, 4 names a method that does not exist.
    // Then 1 runs Throws, and 0 still runs Game after the exception.
    manager->m_BeforeMethodExecutionOrders = {1, 0};
    manager->m_BeforeZentuMethodExecutionOrders = {2, 3, 4};
    ConsoleCapture console;
    manager->ExecuteMethods(RuntimeInitializeOnLoadManager::kBeforeSceneLoad);
    EXPECT_EQ(ScriptJournal(), (Journal{"Engine", "Throws", "Game"}));
    EXPECT_NE(console.Text().find("tide turned"), std::string::npos);
}
} // namespace

namespace
{
// ---- Coroutine seams and the cache lock ------------------------------------------------------------

struct CoroutineCalls
{
    int started = 0;
    int stopped = 0;
};
// At namespace scope because the hooks below capture nothing; each test that reads the counts
// resets them first.
CoroutineCalls s_CoroutineCalls;

// Entries are matched by position: the first sees a started coroutine and passes its result on
// unchanged, the second is told when a behaviour's coroutines are stopped.
const MonoBehaviourCoroutineHooks kCountingCoroutineHooks = {
    [](MonoBehaviour&, ScriptingMethodRef, System::Object* result) -> System::Object*
    {
        ++s_CoroutineCalls.started;
        return result;
    },
    [](MonoBehaviour&) { ++s_CoroutineCalls.stopped; },
};

TEST_F(ScriptBehaviourTest, CoroutinesStopAtDeactivationButNotWhenDisabled)
{
    s_CoroutineCalls = {};
    SetMonoBehaviourCoroutineHooks(&kCountingCoroutineHooks);
    GameObject& gameObject = NewGameObject();
    MonoBehaviour* behaviour = AddScript(gameObject, LifeCycleScript::StaticClass());
    ASSERT_NE(behaviour, nullptr);
    behaviour->SetEnabled(false);
    EXPECT_EQ(s_CoroutineCalls.stopped, 0);
    behaviour->SetEnabled(true);
    gameObject.SetActive(false);
    EXPECT_EQ(s_CoroutineCalls.stopped, 1);
    // The hook table is shared by the whole program, so the real coroutine runner is put back for
    // later tests.
    InstallCoroutineRunner();
}

TEST_F(ScriptBehaviourTest, CacheAcquireAndReleaseFromSeveralThreadsKeepOneSharedCache)
{
    int before = GetLiveScriptCacheCount();
    // This reference is held throughout, so the cache cannot die between one thread's release and
    // another's acquire. Without it a fresh cache could appear at another address and be counted
    // as a mismatch.
    MonoScriptCache* held = AcquireScriptMethodCache(TestDiver::StaticClass(), 0);
    std::vector<std::thread> threads;
    std::atomic<int> mismatches{0};
    for (int t = 0; t < 4; ++t)
        threads.emplace_back(
            [&]
            {
                // Four threads make 200 pairs each, 800 in all. A lost or doubled count would free
                // the cache early or keep it alive past the final release, which the live count at
                // the end would show.
                for (int i = 0; i < 200; ++i)
                {
                    MonoScriptCache* cache = AcquireScriptMethodCache(TestDiver::StaticClass(), 0);
                    // Mismatches are counted here and judged after the join, and the pointer is
                    // compared before the release, while this thread still holds its share.
                    if (cache != held)
                        ++mismatches;
                    ReleaseScriptCache(cache);
                }
            });
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(mismatches.load(), 0);
    ReleaseScriptCache(held);
    EXPECT_EQ(GetLiveScriptCacheCount(), before);
}
} // namespace

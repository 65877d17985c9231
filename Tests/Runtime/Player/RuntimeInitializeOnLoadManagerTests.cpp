/*
 * Checks how stored start-up methods are found and run for each phase. A phase picks an engine
 * list and a game list of indices; each index leads to a method record, that to a class record,
 * and that to an assembly name and a namespace name. The manager hands the resulting names to a
 * scripting bridge, which these tests replace with a fake that logs lookups and calls. The fixture
 * fills the manager's public lists by hand, so the order in which a test adds records decides
 * their indices.
 */
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "Runtime/Objects/ManagerSlots.h"
#include "Runtime/Objects/ObjectRegistry.h"
#include "Runtime/Player/RuntimeInitializeOnLoadManager.h"
#include "Runtime/Serialization/TypeTreeBuilder.h"
#include "Tests/Runtime/Objects/BehaviourTestSupport.h"
#include "Tests/Support/ConsoleCapture.h"

namespace
{
// A managed world of classes "Namespace.Class" with methods; a method is its qualified name, and
// running it logs that name and runs what the test attached to it.
struct FakeScripting
{
    // The key is namespace, dot, class name. An empty namespace still leaves the dot, so the class
    // Boot is stored as ".Boot".
    std::map<std::string, std::vector<std::string>> classes;
    std::vector<std::string> invoked;
    // Gets one "assembly:namespace.class" entry for each class lookup, including lookups that find
    // nothing.
    std::vector<std::string> classLookups;
    std::map<std::string, std::function<void()>> onInvoke;
    std::vector<std::string> methodStorage;
};
// The bridge lambdas capture nothing, so they reach the running test's data through this pointer.
// SetUp sets it and TearDown clears it.
FakeScripting* s_Scripting = nullptr;

const RuntimeInitializeOnLoadScripting kFakeScripting = {
    [](const char* assembly, const char* ns, const char* name) -> void*
    {
        std::string key = std::string(ns) + "." + name;
        s_Scripting->classLookups.push_back(std::string(assembly) + ":" + key);
        auto found = s_Scripting->classes.find(key);
        // The class handle is the address of the map's own key. A std::map keeps its nodes in
        // place when others are added, so the handle stays valid while the entry exists. The key
        // must not be changed through it.
        return found == s_Scripting->classes.end() ? nullptr : const_cast<std::string*>(&found->first);
    },
    [](void* managedClass, const char* method, int parameterCount) -> void*
    {
        EXPECT_EQ(-1, parameterCount);
        const std::string& key = *static_cast<std::string*>(managedClass);
        for (const std::string& candidate : s_Scripting->classes[key])
        {
            // Comparison is by exact name. The handle returned is a new string which the invoke
            // callback deletes, so each handle can be run just once.
            if (candidate == method)
                return new std::string(key + "::" + method);
        }
        return nullptr;
    },
    [](void* method)
    {
        std::string* name = static_cast<std::string*>(method);
        s_Scripting->invoked.push_back(*name);
        // The attached action is looked up while the name is still alive, then the name is freed.
        // Logging comes before the action, so calls made inside it would be logged after their
        // caller.
        auto action = s_Scripting->onInvoke.find(*name);
        delete name;
        if (action != s_Scripting->onInvoke.end())
            action->second();
    },
};

// Each test starts with two assemblies, two namespaces and three class records: 0 is Boot without
// a namespace, 1 is Flow.Menu, and 2 is Missing, which has a record but no entry in the fake
// world.
class RuntimeInitializeOnLoadTest : public testing::Test
{
protected:
    void SetUp() override
    {
        s_Scripting = &m_Scripting;
        SetRuntimeInitializeOnLoadScripting(&kFakeScripting);
        m_Manager = static_cast<RuntimeInitializeOnLoadManager*>(
            ProduceObject(kClassRuntimeInitializeOnLoadManager, 0, kMemBaseObject, kCreateObjectDefault));
        ASSERT_NE(nullptr, m_Manager);
        // The slot is what lets a test fetch the same object through
        // GetRuntimeInitializeOnLoadManager().
        SetManagerInSlot(kRuntimeInitializeOnLoadManagerSlot, m_Manager);
        m_Manager->m_AssemblyNames = {"ZentuEngine.dll", "Game.dll"};
        m_Manager->m_NamespaceNames = {"", "Flow"};
        m_Scripting.classes = {{".Boot", {"Early", "Late"}}, {"Flow.Menu", {"Prepare", "Open"}}};
        AddClass(0, 0, "Boot");
        AddClass(1, 1, "Menu");
        AddClass(1, 0, "Missing");
    }
    void TearDown() override
    {
        DeleteObject(m_Manager);
        SetRuntimeInitializeOnLoadScripting(nullptr);
        // m_Scripting dies with the fixture, so the static pointer to it must not outlive the
        // test.
        s_Scripting = nullptr;
    }
    void AddClass(int assembly, int ns, const char* name)
    {
        RuntimeInitializeOnLoadManager::ClassInfo info;
        info.m_AssemblyNameIndex = assembly;
        info.m_NamespaceIndex = ns;
        info.m_ClassName = name;
        m_Manager->m_ClassInfos.push_back(info);
    }
    // The index of a new method record.
    int32_t Method(int classIndex, const char* name)
    {
        // The class index is stored unchecked, which lets a test build a record that points to no
        // class. The result is the size after the push minus one, so the first record of a test
        // gets 0.
        RuntimeInitializeOnLoadManager::ClassMethodInfo info;
        info.m_ClassIndex = classIndex;
        info.m_MethodName = name;
        m_Manager->m_ClassMethodInfos.push_back(info);
        return int32_t(m_Manager->m_ClassMethodInfos.size() - 1);
    }

    FakeScripting m_Scripting;
    RuntimeInitializeOnLoadManager* m_Manager = nullptr;
};

// Stored order wins over record order: {late, early} runs Late first although Early has the lower
// index. The game list follows only once the engine list is done.
TEST_F(RuntimeInitializeOnLoadTest, EachPhaseRunsTheEngineListThenTheGameListInStoredOrder)
{
    int early = Method(0, "Early"), late = Method(0, "Late"), prepare = Method(1, "Prepare"), open = Method(1, "Open");
    m_Manager->m_BeforeZentuMethodExecutionOrders = {late, early};
    m_Manager->m_BeforeMethodExecutionOrders = {prepare};
    m_Manager->m_AfterZentuMethodExecutionOrders = {early};
    m_Manager->m_AfterMethodExecutionOrders = {open, open};

    GetRuntimeInitializeOnLoadManager()->ExecuteMethods(RuntimeInitializeOnLoadManager::kBeforeSceneLoad);
    EXPECT_EQ((std::vector<std::string>{".Boot::Late", ".Boot::Early", "Flow.Menu::Prepare"}), m_Scripting.invoked);
    // Phases 0 and 2 share the two After lists. Open stands twice in the game list and runs twice,
    // so duplicates are kept.
    for (int phase : {0, 2})
    {
        m_Scripting.invoked.clear();
        m_Manager->ExecuteMethods(phase);
        EXPECT_EQ((std::vector<std::string>{".Boot::Early", "Flow.Menu::Open", "Flow.Menu::Open"}), m_Scripting.invoked)
            << "phase " << phase;
    }
    // The log of lookups is not cleared between phases. Entry 2 therefore belongs to the first
    // phase, whose third method is Prepare of Flow.Menu.
    EXPECT_EQ("Game.dll:Flow.Menu", m_Scripting.classLookups[2]) << "lookups get the stored names";
}

TEST_F(RuntimeInitializeOnLoadTest, UnknownClassesAndMethodsAreSkippedSilently)
{
    // One entry fails at the class, one at the method, and the last is good, so a failure must not
    // end the walk. The fake dereferences the class handle it gets, so a failed class lookup must
    // also not be followed by a method lookup.
    m_Manager->m_AfterMethodExecutionOrders = {Method(2, "Anything"), Method(0, "Gone"), Method(0, "Late")};
    ConsoleCapture console;
    m_Manager->ExecuteMethods(RuntimeInitializeOnLoadManager::kAfterSceneLoad);
    EXPECT_EQ((std::vector<std::string>{".Boot::Late"}), m_Scripting.invoked);
    EXPECT_EQ("", console.Text());

    // The same lists are run again with no bridge set. Even Late, which ran a moment ago, must now
    // be passed over without a message.
    SetRuntimeInitializeOnLoadScripting(nullptr);
    m_Scripting.invoked.clear();
    m_Manager->ExecuteMethods(RuntimeInitializeOnLoadManager::kAfterSceneLoad);
    EXPECT_TRUE(m_Scripting.invoked.empty()) << "without a scripting bridge nothing is found";
    EXPECT_EQ("", console.Text());
}

TEST_F(RuntimeInitializeOnLoadTest, IndicesOutsideTheirListsSkipTheEntryWithAnError)
{
    // The order of these calls fixes the indices. Method records 0 to 3 are late, badClass,
    // badAssembly and badNamespace; the two added classes become 3 and 4 after the fixture's
    // three.
    int late = Method(0, "Late");
    int badClass = Method(9, "Late");
    AddClass(5, 0, "Boot");
    int badAssembly = Method(3, "Early");
    AddClass(0, -1, "Boot");
    int badNamespace = Method(4, "Early");
    // Five of the seven entries are bad, at the list, class and name levels. Late stands between
    // and after them, so it must run twice.
    m_Manager->m_BeforeZentuMethodExecutionOrders = {-1, late, 77, badClass, badAssembly, badNamespace, late};
    ConsoleCapture console;
    m_Manager->ExecuteMethods(RuntimeInitializeOnLoadManager::kBeforeSceneLoad);
    EXPECT_EQ((std::vector<std::string>{".Boot::Late", ".Boot::Late"}), m_Scripting.invoked);
    const std::string& text = console.Text();
    // The counts in the messages come from the setup: four method records, and three fixture
    // classes plus two added here.
    EXPECT_NE(std::string::npos, text.find("its index 77 is outside the 4 method records")) << text;
    EXPECT_NE(std::string::npos, text.find("its index -1 is outside")) << text;
    EXPECT_NE(std::string::npos, text.find("class index 9 is outside the 5 class records")) << text;
    EXPECT_NE(std::string::npos, text.find("Boot.Early: its assembly or namespace index is out of range")) << text;
}

// Each list is copied just before its walk. Early replaces both lists, yet Late still runs from
// the copied engine list, while the game list is read afterwards and gives Prepare instead of
// Late.
TEST_F(RuntimeInitializeOnLoadTest, AMethodThatChangesTheListsDoesNotChangeTheWalkUnderWay)
{
    int early = Method(0, "Early"), late = Method(0, "Late"), prepare = Method(1, "Prepare");
    m_Manager->m_BeforeZentuMethodExecutionOrders = {early, late};
    m_Manager->m_BeforeMethodExecutionOrders = {late};
    m_Scripting.onInvoke[".Boot::Early"] = [&]
    {
        m_Manager->m_BeforeZentuMethodExecutionOrders = {prepare, prepare, prepare};
        m_Manager->m_BeforeMethodExecutionOrders = {prepare};
        // Growing the record list during a call can move its elements, so the walk must not hold a
        // reference to a record across an invocation.
        m_Manager->m_ClassMethodInfos.push_back({});
    };
    m_Manager->ExecuteMethods(RuntimeInitializeOnLoadManager::kBeforeSceneLoad);
    EXPECT_EQ((std::vector<std::string>{".Boot::Early", ".Boot::Late", "Flow.Menu::Prepare"}), m_Scripting.invoked)
        << "the game list is copied after the engine list ran";
}

TEST_F(RuntimeInitializeOnLoadTest, StoredRecordsRoundTripWithTheirFieldNames)
{
    m_Manager->m_AfterMethodExecutionOrders = {Method(1, "Open")};
    // Record 1 is changed rather than record 0, so the read back also shows that values stay with
    // their own element.
    m_Manager->m_ClassInfos[1].m_IsZentuClass = true;
    m_Manager->m_ClassInfos[1].m_NumOfMethods = 2;
    TypeTree tree;
    GenerateObjectTypeTree(*m_Manager, tree, 0);
    // "Array.data" in a path stands for the element type of a stored list, so these paths reach
    // fields inside the records.
    for (const char* path : {"m_ClassInfos.Array.data.m_IsZentuClass", "m_ClassMethodInfos.Array.data.m_OrderNumber",
                             "m_BeforeZentuMethodExecutionOrders", "m_AfterMethodExecutionOrders"})
        EXPECT_FALSE(tree.Root().FindDescendant(path).IsEnd()) << path;
    EXPECT_STREQ("ClassInfo", tree.Root().FindDescendant("m_ClassInfos.Array.data").TypeName());

    auto* copy = static_cast<RuntimeInitializeOnLoadManager*>(
        ProduceObject(kClassRuntimeInitializeOnLoadManager, 0, kMemBaseObject, kCreateObjectDefault));
    // The bytes are read back through the tree generated from the source object, into a second
    // manager that the fixture knows nothing about and this test deletes itself.
    ASSERT_TRUE(ReadObjectSafe(*copy, tree, WriteObjectBytes(*m_Manager)));
    EXPECT_EQ("Menu", copy->m_ClassInfos[1].m_ClassName);
    EXPECT_TRUE(copy->m_ClassInfos[1].m_IsZentuClass);
    EXPECT_EQ(2, copy->m_ClassInfos[1].m_NumOfMethods);
    EXPECT_EQ(m_Manager->m_AfterMethodExecutionOrders, copy->m_AfterMethodExecutionOrders);
    EXPECT_EQ("Open", copy->m_ClassMethodInfos[0].m_MethodName);
    DeleteObject(copy);
}
} // namespace

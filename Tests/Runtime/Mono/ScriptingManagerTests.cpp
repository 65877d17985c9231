/*
 * Tests the scripting manager: waking it with a list of assemblies, the table of common classes it
 * fills, its lookups by class ID and by name, and its stored form. Most tests read the manager
 * that is already awake, while some wake one with other assemblies and compare the text logged on
 * the way. The manager is shared between tests, so the fixture wakes the standard one again after
 * each test, and tests that change its script set clear it themselves.
 */
#include <gtest/gtest.h>

#include <string>

#include "Managed/ZentuEngine/Attributes.h"
#include "Managed/ZentuEngine/Component.h"
#include "Managed/ZentuEngine/GameObject.h"
#include "Managed/ZentuEngine/RectTransform.h"
#include "Managed/ZentuEngine/StackTraceUtility.h"
#include "Managed/ZentuEngine/Transform.h"
#include "Managed/ZentuEngine/ZentuEngineImage.h"
#include "Platform/ManagedRuntime/CoreLibrary.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/ScriptingInvocation.h"
#include "Runtime/Mono/ScriptingRuntime.h"
#include "Runtime/Objects/ObjectRegistry.h"
#include "Runtime/Serialization/TypeTree.h"
#include "Tests/Runtime/Mono/MonoTestEnvironment.h"
#include "Tests/Runtime/Mono/MonoTestScripts.h"
#include "Tests/Runtime/Objects/BehaviourTestSupport.h"
#include "Tests/Runtime/Objects/ObjectTestSupport.h"
#include "Tests/Support/ConsoleCapture.h"

namespace
{
// Tests that wake a manager of their own put the standard one back.
class ScriptingManagerTest : public testing::Test
{
protected:
    // Runs after failed assertions too, so an unusual assembly list does not reach the next test.
    void TearDown() override { WakeStandardTestMonoManager(); }
};

bool Contains(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}
} // namespace

TEST_F(ScriptingManagerTest, WakeUpIsSilentForPresentRowsAndMissingOptionalOnes)
{
    // A line feed after a name below marks its end, so a longer name with the same beginning does
    // not match. The entries ending in "in" match the message for a missing method, such as
    // "Unable to find method Reload in".
    std::string log = WakeTestMonoManager({"ZentuEngine.dll", "MonoTestScripts.dll"});
    // Present rows are silent, and so are missing optional ones.
    for (const char* present :
         {"ZentuEngine.MonoBehaviour\n", "ZentuEngine.Coroutine\n", "System.String\n",
          "System.Collections.IEnumerator\n", "ZentuEngine.WaitForSeconds\n", "ExtractStackTrace in", "MoveNext in",
          "Dispose in", "ZentuEngine.Vector2", "ZentuEngine.WWW", "FormerlySerializedAsAttribute",
          "SerializePrivateVariables", "ZentuEngine.Rendering.SphericalHarmonicsL2", "ZentuEngine.AnimationCurve\n",
          "ZentuEngine.Gradient\n", "ZentuEngine.BoneWeight", "ZentuEngine.Camera\n", "DoSendMouseEvents in",
          "ZentuEngine.Particle\n", "SendEvents in", "ZentuEngine.ResourceRequest\n", "ZentuEngine.CacheIndex\n",
          "ZentuEngine.AssemblyIsEditorAssembly\n", "ZentuEngine.Rendering.ReflectionProbeBlendInfo\n"})
        EXPECT_FALSE(Contains(log, present)) << present;
}

TEST_F(ScriptingManagerTest, WakeUpWithoutTheEngineImageLogsItsMissingRequiredRows)
{
    // Every engine row is missing now; the required ones are named, the optional ones are not.
    std::string log = WakeTestMonoManager({"MonoTestScripts.dll"});
    for (const char* required : {"Unable to find type [ZentuEngine.dll]ZentuEngine.MonoBehaviour\n",
                                 "Unable to find type [ZentuEngine.dll]ZentuEngine.ResourceRequest\n",
                                 "Unable to find type [ZentuEngine.dll]ZentuEngine.Rendering.ReflectionProbeBlendInfo\n"})
        EXPECT_TRUE(Contains(log, required)) << required;
    // Vector2 lives in the engine image too and is just as absent here, but an optional class
    // leaves no message.
    EXPECT_FALSE(Contains(log, "ZentuEngine.Vector2")) << "an optional row";
}

TEST_F(ScriptingManagerTest, CommonTableHoldsTheClassesAndMethodsFound)
{
    const CommonScriptingClasses& common = GetScriptingManager().GetCommonClasses();
    EXPECT_EQ(ZentuEngine::MonoBehaviour::StaticClass(), common.monoBehaviour);
    EXPECT_EQ(ZentuEngine::SerializePrivateVariables::StaticClass(), common.serializePrivateVariables);
    // The attribute is absent from the engine image. As an optional entry it stays null without a
    // message, so users of the table must expect null here.
    EXPECT_EQ(nullptr, common.formerlySerializedAsAttribute);
    EXPECT_EQ(&ZentuEngineImage, common.engineImage);
    EXPECT_EQ(System::String::StaticClass(), common.systemString);
    // Classes are compared by address, which relies on ArrayClassOf giving the same record each
    // time for one element class.
    EXPECT_EQ(zm::ArrayClassOf(zm::ClassOf<float>()), common.singleArray);
    EXPECT_STREQ("Camera", common.camera->name);
    ASSERT_TRUE(common.stackTraceUtility_ExtractStackTrace);
    EXPECT_STREQ("ExtractStackTrace", common.stackTraceUtility_ExtractStackTrace.method->name);
    EXPECT_EQ(0, common.stackTraceUtility_ExtractStackTrace.flag);
    ASSERT_TRUE(common.enumerator_MoveNext);
    // MoveNext comes from the interface itself, not from a class that implements it.
    EXPECT_EQ(System::Collections::IEnumerator::StaticClass(), common.enumerator_MoveNext.method->klass);
    ASSERT_TRUE(common.sendMouseEvents_DoSendMouseEvents);
    EXPECT_STREQ("DoSendMouseEvents", common.sendMouseEvents_DoSendMouseEvents.method->name);
}

TEST_F(ScriptingManagerTest, EmptyAssemblyNameLeavesANullImageSilently)
{
    // The empty name keeps its place in the list: index 0 holds a null image and the engine image
    // moves to index 1. Indices therefore still match the positions of the names.
    std::string log = WakeTestMonoManager({"", "ZentuEngine.dll"});
    ScriptingManager& manager = GetScriptingManager();
    EXPECT_EQ(nullptr, manager.GetImageAt(0));
    EXPECT_EQ(&ZentuEngineImage, manager.GetImageAt(1));
    EXPECT_EQ(1, manager.GetImageIndex(&ZentuEngineImage));
    // This image was not in the list given at wake-up, so it has no index.
    EXPECT_EQ(-1, manager.GetImageIndex(&MonoTestScriptsImage));
    // Engine classes are searched in the first image only: it is empty here.
    EXPECT_TRUE(Contains(log, "Mono Class SerializePrivateVariables couldn't be found! This might lead to random "
                              "crashes later on!\n"))
        << log;
    // This attribute is missing for the same reason, but being optional it is not reported.
    EXPECT_FALSE(Contains(log, "FormerlySerializedAsAttribute"));
    // The rest of the engine assembly is still found.
    EXPECT_EQ(ZentuEngine::MonoBehaviour::StaticClass(), manager.GetCommonClasses().monoBehaviour);
}

TEST_F(ScriptingManagerTest, ImageAccessOutsideTheListIsNull)
{
    ScriptingManager& manager = GetScriptingManager();
    EXPECT_EQ(&ZentuEngineImage, manager.GetImageAt(0));
    EXPECT_EQ(nullptr, manager.GetImageAt(-1));
    // The count is one past the last valid index, so this checks the upper edge as -1 checks the
    // lower one.
    EXPECT_EQ(nullptr, manager.GetImageAt(manager.GetImageCount()));
}

TEST_F(ScriptingManagerTest, CoreLibraryIsSearchedFirst)
{
    ScriptingManager& manager = GetScriptingManager();
    // The call names the look-alike assembly, yet the core library's String is returned. The
    // assembly name does not limit the search, as the next check shows with a name that belongs to
    // no assembly.
    EXPECT_EQ(System::String::StaticClass(),
              manager.FindClassInAssemblies("MonoTestLookalikes.dll", "System", "String"));
    EXPECT_EQ(TestDiver::StaticClass(), manager.FindClassInAssemblies("anything", "", "TestDiver"));
    EXPECT_EQ(nullptr, manager.FindClassInAssemblies("ZentuEngine.dll", "ZentuEngine", "NoSuchClass"));
    // The namespace must match exactly; an empty one does not stand for any namespace.
    EXPECT_EQ(nullptr, manager.FindClassInAssemblies("ZentuEngine.dll", "", "MonoBehaviour"));
}

TEST_F(ScriptingManagerTest, ClassIDTableGivesTheNearestManagedAncestor)
{
    ScriptingManager& manager = GetScriptingManager();
    zm::ClassRecord* managedObject = ZentuEngine::Object::StaticClass();
    struct Case
    {
        int classID;
        zm::ClassRecord* expected;
    };
    // MonoManager has no managed class of its own, so its row expects the class of its nearest
    // ancestor that has one, ZentuEngine.Object.
    const Case cases[] = {
        {kClassObject, managedObject},
        {kClassComponent, ZentuEngine::Component::StaticClass()},
        {kClassBehaviour, ZentuEngine::Behaviour::StaticClass()},
        {kClassMonoBehaviour, ZentuEngine::MonoBehaviour::StaticClass()},
        // The engine image's Transform comes before the look-alike "ZentuEngine.Transform" (no engine
        // object); RectTransform has a managed class of its own.
        {kClassTransform, ZentuEngine::Transform::StaticClass()},
        {kClassRectTransform, ZentuEngine::RectTransform::StaticClass()},
        {kClassGameObject, ZentuEngine::GameObject::StaticClass()},
        {kClassMonoManager, managedObject},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.expected, manager.GetClassForClassID(c.classID)) << c.classID;
    // IDs below and above the table give null instead of reading outside it.
    EXPECT_EQ(nullptr, manager.GetClassForClassID(-1));
    EXPECT_EQ(nullptr, manager.GetClassForClassID(100000));
}

TEST_F(ScriptingManagerTest, ReverseIndexHoldsOnlyClassesOfTheirOwnName)
{
    ScriptingManager& manager = GetScriptingManager();
    EXPECT_EQ(kClassComponent, manager.FindClassIDForClass(ZentuEngine::Component::StaticClass()));
    // The forward table leads from both kClassObject and kClassMonoManager to this class. The
    // reverse index must answer kClassObject, so rows filled in from an ancestor may not enter it.
    EXPECT_EQ(kClassObject, manager.FindClassIDForClass(ZentuEngine::Object::StaticClass()));
    EXPECT_EQ(kClassMonoBehaviour, manager.FindClassIDForClass(ZentuEngine::MonoBehaviour::StaticClass()));
    // A script class is not traced back to its engine base: the answer is -1, not the ID of
    // MonoBehaviour.
    EXPECT_EQ(-1, manager.FindClassIDForClass(TestDiver::StaticClass()));
    EXPECT_EQ(-1, manager.FindClassIDForClass(TestTransformLookalike::StaticClass()));
    EXPECT_EQ(-1, manager.FindClassIDForClass(nullptr));
}

TEST_F(ScriptingManagerTest, LookupsByNameAndTheirMessages)
{
    // One capture spans all the lookups, and the text is compared whole at the end. This also
    // proves that the successful lookups, and the failed FindScriptingMethodByName, print nothing.
    ConsoleCapture console;
    EXPECT_EQ(nullptr, FindCommonClass("ZentuEngine.dll", "ZentuEngine", "Harpoon"));
    EXPECT_FALSE(FindCommonMethod("ZentuEngine.dll", "", "TestDiver", "Reload"));
    // No assembly called "Game.dll" was given at wake-up, but the class is still found in another
    // image.
    EXPECT_EQ(TestDiver::StaticClass(), FindCommonClass("Game.dll", "", "TestDiver"));
    ScriptingMethodRef update = FindScriptingMethodByName("Game.dll", "Deep", "TestDeepDiver", "Update");
    ASSERT_TRUE(update);
    // TestDeepDiver declares its own Update, and that one must be found before the one it would
    // inherit.
    EXPECT_EQ(TestDeepDiver::StaticClass(), update.method->klass);
    EXPECT_FALSE(FindScriptingMethodByName("Game.dll", "", "NoClass", "Update"));
    // Logged from engine code: the managed trace is empty.
    EXPECT_EQ("Unable to find type [ZentuEngine.dll]ZentuEngine.Harpoon\n \n(Filename:  Line: 0)\n\n"
              "Unable to find method Reload in [ZentuEngine.dll].TestDiver\n \n(Filename:  Line: 0)\n\n",
              console.Text());
}

TEST_F(ScriptingManagerTest, ScriptLookupDropsEntriesWhoseAssetIsGone)
{
    MonoManager& manager = GetMonoManager();
    // No object has this ID, so the entry refers to an asset that is gone.
    manager.m_Scripts.insert(PPtr<MonoScript>(-424242));
    EXPECT_EQ(nullptr, manager.FindScriptByClassName("TestDiver"));
    // The search by name removed the dead entry as a side effect, so the set can change during a
    // lookup.
    EXPECT_EQ(0u, manager.m_Scripts.count(PPtr<MonoScript>(-424242)));
    EXPECT_EQ(nullptr, manager.FindScriptForClass(TestDiver::StaticClass()));
}

TEST_F(ScriptingManagerTest, StoredFormRoundTripsAndNamesItsFields)
{
    MonoManager& manager = GetMonoManager();
    // Starts from an empty set so that the count of 2 after reading is exact.
    manager.m_Scripts.clear();
    manager.m_Scripts.insert(PPtr<MonoScript>(12));
    manager.m_Scripts.insert(PPtr<MonoScript>(4));
    std::vector<uint8_t> bytes = WriteObjectBytes(manager);

    // The copy is produced and filled from the bytes but not woken, so the shared manager stays
    // the one in use.
    auto* copy = static_cast<MonoManager*>(ProduceObject(kClassMonoManager, 0, kMemBaseObject, kCreateObjectDefault));
    ASSERT_TRUE(ReadObjectBytes(*copy, bytes));
    std::vector<std::string> names(copy->m_AssemblyNames.begin(), copy->m_AssemblyNames.end());
    // The names must return in their original order, because the image indices follow it.
    EXPECT_EQ((std::vector<std::string>{"ZentuEngine.dll", "MonoTestScripts.dll", "MonoTestLookalikes.dll"}), names);
    ASSERT_EQ(2u, copy->m_Scripts.size());
    // 12 was inserted before 4, but the set is ordered by ID, so 4 comes first after reading.
    EXPECT_EQ(4, copy->m_Scripts.begin()->GetInstanceID());

    TypeTree tree;
    GenerateObjectTypeTree(*copy, tree, 0);
    TypeTreeIterator root = tree.Root();
    EXPECT_STREQ("MonoManager", root.TypeName());
    EXPECT_STREQ("set", root.FindDescendant("m_Scripts").TypeName());
    // The path goes through the container's Array node to data, the node that describes one
    // element.
    EXPECT_STREQ("PPtr<MonoScript>", root.FindDescendant("m_Scripts.Array.data").TypeName());
    EXPECT_STREQ("vector", root.FindDescendant("m_AssemblyNames").TypeName());
    EXPECT_STREQ("string", root.FindDescendant("m_AssemblyNames.Array.data").TypeName());
    EXPECT_EQ(2, root.Node().m_Version);
    // The copy never woke: destroying it leaves the installed hook alone.
    DeleteObject(copy);
    // The two IDs were made up for this test and must not stay in the shared manager.
    manager.m_Scripts.clear();
}

TEST_F(ScriptingManagerTest, PlayerCallsFindTheirMethodsOnlyWhenTheyExist)
{
    // The result tells whether the method was found. The engine library used here has no such
    // network method, so nothing is called.
    EXPECT_FALSE(InvokeNetworkStaticUpdate());
    // The managed engine library has Application.CallLogCallback, so this one is found.
    EXPECT_TRUE(InvokeApplicationLogCallback("m", "", 3));
}

TEST_F(ScriptingManagerTest, PerFrameCallsLookNothingUpByName)
{
    // The methods are resolved before the counter is read, since looking them up by name is the
    // very work being measured.
    ScriptingMethodRef report = FindScriptingMethod(TestDiver::StaticClass(), "Report", 0);
    ScriptingMethodRef jam = FindScriptingMethod(TestDiver::StaticClass(), "Jam", 0);
    ScriptingMethodRef receive = FindScriptingMethod(TestStatics::StaticClass(), "Receive", 1);
    TestObject* object = NewTestObject(kClassComponent);
    TakeNextRuntimeInstanceID(*object);
    SetClassIDBitsAndRegister(*object);
    uint64_t before = GetScriptingNameLookupCount();
    {
        ConsoleCapture console;
        // A script that logs (the hook extracts and post-processes its trace), a script that throws (the
        // exception is logged and reported), an engine event with an object argument, a wrapper.
        ScriptingInvocationNoArgs logging(report);
        logging.object = zm::New<TestDiver>();
        logging.InvokeDiscardingException();
        ScriptingInvocationNoArgs throwing(jam);
        throwing.object = zm::New<TestDiver>();
        throwing.InvokeDiscardingException();
        InvokeWithNativeObjectArgument(receive, object);
        LogMessageWithSource("engine message", 0, "", 0, kLogWarning, 0);
        // Shows that the calls above really logged; otherwise the unchanged counter could just
        // mean that nothing had run.
        ASSERT_FALSE(console.Text().empty());
    }
    // The counter must not move at all: a single lookup by name in any of these paths would be
    // repeated on each call.
    EXPECT_EQ(before, GetScriptingNameLookupCount());
    TestStatics::lastReceived = nullptr;
    DeleteObject(object);
}

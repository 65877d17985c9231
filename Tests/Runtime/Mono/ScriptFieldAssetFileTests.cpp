// A script behaviour with serialized fields written into an asset file by the builders' writer and
// loaded back through the persistent manager, as the player meets it in its data.
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Runtime/Core/Files/FileSystem.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Objects/ComponentRules.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/ObjectDestruction.h"
#include "Runtime/Objects/ObjectRegistry.h"
#include "Runtime/Objects/ScriptComponentHooks.h"
#include "Runtime/Persistence/PersistentManager.h"
#include "Tests/Runtime/Mono/ScriptFieldLayoutTestScripts.h"
#include "Tools/AssetFileWriter/AssetFileWriter.h"

namespace
{
// Gives each test its own temporary folder and a new persistent manager. The file system may
// already exist in the process, so the fixture creates one only when there is none and remembers
// whether it did.
class ScriptFieldAssetFileTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // mkdtemp writes the folder's final name over the X characters, so this must be a writable
        // array and not a pointer to a literal.
        char folder[] = "/tmp/zentu-script-fields-XXXXXX";
        ASSERT_NE(mkdtemp(folder), nullptr);
        m_Folder = folder;
        // The player reads its data through the file system and the persistent manager.
        m_OwnFileSystem = GetFileSystem() == nullptr;
        if (m_OwnFileSystem)
            CreateFileSystem();
        CreatePersistentManager();
    }
    void TearDown() override
    {
        DestroyPersistentManager();
        // A file system that was there before the test belongs to someone else and is left
        // running.
        if (m_OwnFileSystem)
            DestroyFileSystem();
        // With an error code the removal reports failure instead of throwing, so a leftover folder
        // does not fail the test.
        std::error_code ignored;
        std::filesystem::remove_all(m_Folder, ignored);
    }
    std::string m_Folder;
    bool m_OwnFileSystem = false;
};

// Builds a behaviour in memory, writes it with its script, destroys both and loads them from the
// file. Whatever the copy holds at the end must therefore have come from the stored bytes.
TEST_F(ScriptFieldAssetFileTest, FieldsAndReferencesSurviveTheFile)
{
    MonoScript* script = CreateMonoScriptForClass(SfEverything::StaticClass());
    GameObject& gameObject = CreateGameObjectWithHideFlags("Diver", true, 0, "Transform", nullptr);
    EngineString error;
    auto* behaviour = static_cast<MonoBehaviour*>(AddComponent(
        gameObject, kClassMonoBehaviour, reinterpret_cast<ScriptingClassPtr>(SfEverything::StaticClass()), &error));
    ASSERT_NE(behaviour, nullptr) << error;
    auto* fields = static_cast<SfEverything*>(behaviour->GetInstance());
    fields->number = 4242;
    fields->name = zm::NewString("Nautilus");
    fields->samples = zm::Array<float>::New(100);
    // Only the last of the 100 elements gets a value of its own. Finding 7.5 at index 99 after the
    // load shows that the array was stored to its full length.
    fields->samples->Data()[99] = 7.5f;
    fields->wave = zm::New<SfWave>();
    fields->wave->delay = 3.0f;
    // Both references point back at the behaviour itself, one from inside a nested class and one
    // directly. After the load they must lead to the new instance.
    fields->wave->target = static_cast<ZentuEngine::MonoBehaviour*>(behaviour->GetInstance());
    fields->buddy = static_cast<ZentuEngine::MonoBehaviour*>(behaviour->GetInstance());

    AssetFileWriter writer;
    writer.AddObject(*script);
    writer.AddObject(gameObject);
    for (int i = 0; i < gameObject.GetComponentCount(); ++i)
        writer.AddObject(gameObject.GetComponentAtIndex(i));
    // Path IDs count from 1 in the order of the AddObject calls: script 1, game object 2, then the
    // components. The behaviour was added last, so with two components its ID is 2 + 2 = 4.
    const int64_t behaviourPathID = 2 + gameObject.GetComponentCount();
    const std::string path = m_Folder + "/dive.assets";
    ASSERT_TRUE(writer.Write(path.c_str(), error)) << error;
    // The game object goes first and takes its behaviour along, so the script is destroyed only
    // after the behaviour that uses it.
    DestroyObjectImmediate(&gameObject);
    DestroyObjectImmediate(script);

    // In file order, as a scene load reads them: the script asset is in memory before its behaviour.
    for (int64_t pathID = 1; pathID < behaviourPathID; ++pathID)
        ASSERT_NE(DereferenceInstanceID(GetPersistentManager().GetInstanceIDForPathAndLocalID(path.c_str(), pathID)),
                  nullptr);
    int32_t id = GetPersistentManager().GetInstanceIDForPathAndLocalID(path.c_str(), behaviourPathID);
    auto* loaded = CastObjectTo<MonoBehaviour>(DereferenceInstanceID(id));
    ASSERT_NE(loaded, nullptr);
    auto* copy = static_cast<SfEverything*>(loaded->GetInstance());
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->number, 4242);
    EXPECT_EQ(ScriptingStringToUTF8(copy->name), "Nautilus");
    ASSERT_NE(copy->samples, nullptr);
    ASSERT_EQ(copy->samples->Length(), 100);
    EXPECT_EQ(copy->samples->Data()[99], 7.5f);
    ASSERT_NE(copy->wave, nullptr);
    EXPECT_EQ(copy->wave->delay, 3.0f);
    // References inside the file come back as the loaded objects' wrappers.
    EXPECT_EQ(static_cast<System::Object*>(copy->buddy), static_cast<System::Object*>(copy));
    EXPECT_EQ(static_cast<System::Object*>(copy->wave->target), static_cast<System::Object*>(copy));

    // Destroying the game object also destroys its components. A behaviour that came back without
    // one has to be destroyed by itself.
    if (GameObject* loadedObject = loaded->GetGameObjectPtr())
        DestroyObjectImmediate(loadedObject);
    else
        DestroyObjectImmediate(loaded);
    // The script is an asset of its own and not a component, so the destruction above does not
    // reach it.
    if (Object* loadedScript = FindObjectInMap(GetPersistentManager().GetInstanceIDForPathAndLocalID(path.c_str(), 1)))
        DestroyObjectImmediate(loadedScript);
}

// Behaviours of two scripts share the file's one type entry of their class: each still reads its own
// fields.
TEST_F(ScriptFieldAssetFileTest, BehavioursOfTwoScriptsInOneFileKeepTheirOwnFields)
{
    MonoScript* everythingScript = CreateMonoScriptForClass(SfEverything::StaticClass());
    MonoScript* layoutScript = CreateMonoScriptForClass(SfLayout::StaticClass());
    GameObject& gameObject = CreateGameObjectWithHideFlags("Diver", true, 0, "Transform", nullptr);
    EngineString error;
    auto* first = static_cast<MonoBehaviour*>(AddComponent(
        gameObject, kClassMonoBehaviour, reinterpret_cast<ScriptingClassPtr>(SfEverything::StaticClass()), &error));
    auto* second = static_cast<MonoBehaviour*>(AddComponent(
        gameObject, kClassMonoBehaviour, reinterpret_cast<ScriptingClassPtr>(SfLayout::StaticClass()), &error));
    ASSERT_TRUE(first != nullptr && second != nullptr) << error;
    // Both classes have a field called number. The different values 17 and 23 would show it if one
    // behaviour were read with the other's fields.
    static_cast<SfEverything*>(first->GetInstance())->number = 17;
    static_cast<SfLayout*>(second->GetInstance())->number = 23;
    static_cast<SfLayout*>(second->GetInstance())->text = zm::NewString("second");

    AssetFileWriter writer;
    writer.AddObject(*everythingScript);
    writer.AddObject(*layoutScript);
    writer.AddObject(gameObject);
    for (int i = 0; i < gameObject.GetComponentCount(); ++i)
        writer.AddObject(gameObject.GetComponentAtIndex(i));
    // Two scripts and the game object come before the components. With three components the IDs
    // run from 1 to 6, and the two behaviours hold the last two, 5 and 6.
    const int64_t objectCount = 3 + gameObject.GetComponentCount();
    const std::string path = m_Folder + "/two.assets";
    ASSERT_TRUE(writer.Write(path.c_str(), error)) << error;
    DestroyObjectImmediate(&gameObject);
    DestroyObjectImmediate(everythingScript);
    DestroyObjectImmediate(layoutScript);

    std::vector<Object*> loaded;
    // Ascending order loads both scripts, IDs 1 and 2, before the behaviours that need them.
    for (int64_t pathID = 1; pathID <= objectCount; ++pathID)
    {
        Object* object =
            DereferenceInstanceID(GetPersistentManager().GetInstanceIDForPathAndLocalID(path.c_str(), pathID));
        ASSERT_NE(object, nullptr);
        loaded.push_back(object);
    }
    // The vector counts from 0 and path IDs from 1, so with six objects index 4 is path ID 5, the
    // first behaviour, and index 5 is path ID 6, the second.
    auto* loadedFirst = CastObjectTo<MonoBehaviour>(loaded[size_t(objectCount - 2)]);
    auto* loadedSecond = CastObjectTo<MonoBehaviour>(loaded[size_t(objectCount - 1)]);
    ASSERT_TRUE(loadedFirst != nullptr && loadedSecond != nullptr);
    ASSERT_TRUE(loadedFirst->GetInstance() != nullptr && loadedSecond->GetInstance() != nullptr);
    EXPECT_EQ(static_cast<SfEverything*>(loadedFirst->GetInstance())->number, 17);
    auto* secondFields = static_cast<SfLayout*>(loadedSecond->GetInstance());
    EXPECT_EQ(secondFields->number, 23);
    EXPECT_EQ(ScriptingStringToUTF8(secondFields->text), "second");

    // Both behaviours sit on this one game object, so a single call removes them, and the loop
    // below is left with the two scripts.
    DestroyObjectImmediate(loadedFirst->GetGameObjectPtr());
    for (int64_t pathID = 1; pathID <= 2; ++pathID)
        if (Object* script =
                FindObjectInMap(GetPersistentManager().GetInstanceIDForPathAndLocalID(path.c_str(), pathID)))
            DestroyObjectImmediate(script);
}
} // namespace

/*
 * Exercises resource lookup by path, dependency preloading and the built-in resource table against
 * real asset files. Tests that need loading write objects through an AssetFileWriter, delete the
 * live copies, and then reach the stored ones by file path and local ID through the
 * PersistentManager, so a lookup has to read from the file. Both fixtures build on
 * PersistentManagerTest: its SetUp runs before theirs and its TearDown after theirs, because their
 * objects have to go while the base environment still stands.
 */
#include <gtest/gtest.h>

#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/ObjectRegistry.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Persistence/BuiltinResourceManager.h"
#include "Runtime/Persistence/PersistentManager.h"
#include "Runtime/Persistence/ResourceManager.h"
#include "Tests/Runtime/Persistence/PersistentManagerTestSupport.h"
#include "Tests/Support/ConsoleCapture.h"

namespace
{
class ResourceManagerTest : public PersistentManagerTest
{
protected:
    void SetUp() override
    {
        PersistentManagerTest::SetUp();
        m_Manager = static_cast<ResourceManager*>(ProduceObject(kClassResourceManager, 0, kMemBaseObject, kCreateObjectDefault));
        // Starts the recorded read order empty, so a test compares only the reads made after
        // set-up.
        ReadOrder().clear();
    }
    void TearDown() override
    {
        DeleteObject(m_Manager);
        // Deletes whatever is listed, so a test that deletes an object itself must keep it out of
        // m_Created, or it would be deleted twice.
        for (Object* object : m_Created)
            DeleteObject(object);
        PersistentManagerTest::TearDown();
    }
    // The cast is unchecked, so T must be the type that classID produces, or a base of it such as
    // Object. The fixture owns the result until TearDown.
    template <class T>
    T* Make(int classID)
    {
        Object* object = ProduceObject(classID, 0, kMemBaseObject, kCreateObjectDefault);
        m_Created.push_back(object);
        return static_cast<T*>(object);
    }
    // Stores the instance ID rather than the pointer, so an entry outlives its object. Adding a
    // path again keeps both entries.
    void Add(const char* path, Object* object)
    {
        m_Manager->GetContainer().emplace(path, PPtr<Object>(object->GetInstanceID()));
    }

    ResourceManager* m_Manager = nullptr;
    std::vector<Object*> m_Created;
};
} // namespace

TEST_F(ResourceManagerTest, PathsMatchIgnoringASCIICaseOnly)
{
    Object* texture = Make<Object>(kClassTexture2D);
    Add("textures/wood", texture);
    Add("textures/wood", Make<Object>(kClassTexture2D));
    // In UTF-8 é is C3 A9 and É is C3 89. Only the ASCII t between them may change case, so "éTé"
    // finds this entry and "ÉtÉ" finds none. The hex escape ends before t because t is not a hex
    // digit.
    Add("\xc3\xa9t\xc3\xa9", texture); // "été"
    struct Case
    {
        const char* path;
        // Number of entries expected in the range: two for the wood path, which was added for two
        // textures, and zero where a slash, separator or extension differs.
        size_t found;
    } cases[] = {{"textures/wood", 2}, {"Textures/WOOD", 2}, {"textures\\wood", 0}, {"textures/wood/", 0},
                 {"textures/wood.png", 0}, {"/textures/wood", 0}, {"\xc3\x89t\xc3\x89", 0}, {"\xc3\xa9T\xc3\xa9", 1}};
    for (const Case& c : cases)
    {
        ResourceManager::Range range = m_Manager->FindPathRange(c.path);
        EXPECT_EQ(size_t(std::distance(range.first, range.second)), c.found) << c.path;
    }
}

TEST_F(ResourceManagerTest, LoadByPathTakesTheFirstEntryOfTheClassOrAComponentOfAGameObject)
{
    Object* texture = Make<Object>(kClassTexture2D);
    GameObject* gameObject = Make<GameObject>(kClassGameObject);
    // Produced directly instead of through Make, because the test deletes it by hand and m_Created
    // must not delete it again.
    Transform* transform = static_cast<Transform*>(ProduceObject(kClassTransform, 0, kMemBaseObject, kCreateObjectDefault));
    gameObject->AddComponentInternal(transform);
    Add("things/thing", texture);
    Add("things/thing", gameObject);

    EXPECT_EQ(m_Manager->LoadResource("Things/Thing", kClassTexture2D), texture);
    EXPECT_EQ(m_Manager->LoadResource("things/thing", kClassTransform), transform);
    EXPECT_EQ(m_Manager->LoadResource("things/thing", kClassGameObject), gameObject);
    // Both entries are Objects, so the one added first wins. Asking for a Transform above passes
    // over the texture and takes the component of the game object.
    EXPECT_EQ(m_Manager->LoadResource("things/thing", kClassObject), texture);
    EXPECT_EQ(m_Manager->LoadResource("things/thing", kClassFont), nullptr);
    EXPECT_EQ(m_Manager->LoadResource("things/other", kClassObject), nullptr);
    // Detached before deletion, so the game object does not still hold a deleted component when
    // TearDown deletes it.
    gameObject->RemoveComponentAtIndex(0);
    DeleteObject(transform);
}

TEST_F(ResourceManagerTest, DependenciesLoadScriptsFirstAndCyclesEnd)
{
    // 1 the asset, 2 and 3 further assets, 4 a script; 1 needs 2, 4 and 3; 2 needs 1 back.
    AssetFileWriter writer;
    std::vector<Object*> objects = {NewTestAsset("a", 1), NewTestAsset("b", 2), NewTestAsset("c", 3),
                                    Make<Object>(kClassMonoScript)};
    for (Object* object : objects)
        writer.AddObject(*object);
    std::string file = Write(writer, "resources.assets");
    // Stops at three because the script, the fourth object, came from Make and belongs to
    // m_Created.
    for (int i = 0; i < 3; ++i)
        DeleteObject(objects[size_t(i)]);

    PersistentManager& manager = GetPersistentManager();
    int32_t ids[4];
    // Local IDs follow the order of adding, starting at 1, so ids[0] to ids[3] stand for assets 1
    // to 4.
    for (int i = 0; i < 4; ++i)
        ids[i] = manager.GetInstanceIDForPathAndLocalID(file.c_str(), i + 1);
    auto& dependencies = m_Manager->GetDependentAssets();
    dependencies.push_back({PPtr<Object>(ids[1]), {PPtr<Object>(ids[0])}});
    dependencies.push_back({PPtr<Object>(ids[0]), {PPtr<Object>(ids[1]), PPtr<Object>(ids[3]), PPtr<Object>(ids[2])}});
    // The entries were appended by hand, so they are put in order before the preload uses them.
    m_Manager->SortDependentAssets();

    m_Manager->PreloadDependencies(ids[0]);
    // Script 4 comes first although it is listed between 2 and 3. Then 2 is read, its own list
    // leads to 1, and 3 follows. The link from 1 back to 2 adds no second read.
    EXPECT_EQ(ReadOrder(), (std::vector<int>{ids[3], ids[1], ids[0], ids[2]}));
    for (int id : ids)
        EXPECT_NE(FindObjectInMap(id), nullptr);
}

TEST_F(ResourceManagerTest, StoredManagerReadsItsContainerInFileOrderAndSortsDependencies)
{
    Object* first = NewTestAsset("first", 1);
    Object* second = NewTestAsset("second", 2);
    Add("b", first);
    Add("a", second);
    Add("b", second);
    m_Manager->GetDependentAssets().push_back({PPtr<Object>(second->GetInstanceID()), {PPtr<Object>(first->GetInstanceID())}});
    m_Manager->GetDependentAssets().push_back({PPtr<Object>(first->GetInstanceID()), {}});
    AssetFileWriter writer;
    writer.AddObject(*first);
    writer.AddObject(*second);
    writer.AddObject(*m_Manager);
    std::string file = Write(writer, "globals.assets");
    DeleteObject(first);
    DeleteObject(second);

    PersistentManager& manager = GetPersistentManager();
    // The manager was the third object added, hence local ID 3.
    ResourceManager* loaded = CastObjectTo<ResourceManager>(
        DereferenceInstanceID(manager.GetInstanceIDForPathAndLocalID(file.c_str(), 3)));
    ASSERT_NE(loaded, nullptr);
    int32_t firstID = manager.GetInstanceIDForPathAndLocalID(file.c_str(), 1);
    int32_t secondID = manager.GetInstanceIDForPathAndLocalID(file.c_str(), 2);
    std::vector<std::pair<std::string, int32_t>> entries;
    for (const auto& [path, object] : loaded->GetContainer())
        entries.emplace_back(path.c_str(), object.GetInstanceID());
    // Paths come out sorted, while the two "b" entries keep the order in which they were added:
    // first, then second.
    EXPECT_EQ(entries, (std::vector<std::pair<std::string, int32_t>>{{"a", secondID}, {"b", firstID}, {"b", secondID}}));
    ASSERT_EQ(loaded->GetDependentAssets().size(), 2u);
    // The test does not assume which asset gets the lower instance ID, so min and max give the
    // expected ascending order.
    EXPECT_EQ(loaded->GetDependentAssets()[0].m_Object.GetInstanceID(), std::min(firstID, secondID));
    EXPECT_EQ(loaded->GetDependentAssets()[1].m_Object.GetInstanceID(), std::max(firstID, secondID));
    EXPECT_TRUE(loaded->SkipReferencesWhenUnloading());
    EXPECT_EQ(m_Manager->LoadResource("B", kClassTextAsset), nullptr); // the unsaved manager's stale IDs
    // Hands the loaded manager to the fixture, whose TearDown deletes it.
    m_Created.push_back(loaded);
}

// ---------------------------------------------------------------------------------------------------
// Built-in resources

namespace
{
class BuiltinResourceTest : public PersistentManagerTest
{
protected:
    void SetUp() override
    {
        PersistentManagerTest::SetUp();
        // The font, its material and its texture at their fixed local IDs.
        AssetFileWriter writer;
        std::vector<Object*> objects;
        for (auto [classID, localID] : {std::pair{kClassMaterial, 10100}, {kClassFont, 10102}, {kClassTexture2D, 10103}})
        {
            objects.push_back(ProduceObject(classID, 0, kMemBaseObject, kCreateObjectDefault));
            // All three objects share one name, so only the class can tell them apart in the
            // lookups.
            objects.back()->SetName("Arial");
            writer.AddObjectWithPathID(*objects.back(), localID);
        }
        std::string file = Write(writer, "builtin.assets");
        for (Object* object : objects)
            DeleteObject(object);
        // The redirect comes before registration and the first lookup, so reads of the built-in
        // path go to the file just written.
        GetPersistentManager().RedirectPath("Library/zentu default resources", file.c_str());
        InitializeBuiltinResources();
    }
    void TearDown() override
    {
        // Clears the shared manager before the base goes away. It also runs after a test that has
        // already unloaded everything, so a second call must be harmless.
        GetBuiltinResourceManager().UnloadAll();
        PersistentManagerTest::TearDown();
    }
};
} // namespace

TEST_F(BuiltinResourceTest, OneNameServesSeveralClasses)
{
    BuiltinResourceManager& builtin = GetBuiltinResourceManager();
    EXPECT_EQ(builtin.GetTable().size(), 37u + 26u + 3u);
    for (int classID : {kClassFont, kClassMaterial, kClassTexture2D})
    {
        Object* object = builtin.GetResource(classID, "Arial.ttf");
        ASSERT_NE(object, nullptr) << classID;
        EXPECT_EQ(object->GetClassID(), classID);
        EXPECT_EQ(object->GetHideFlags(), 0x3F);
        EXPECT_EQ(object->GetInstanceID(), builtin.FindInstanceID(classID, "Arial.ttf"));
    }
    ConsoleCapture console;
    // The name is listed, but not for meshes, and this logs the same message as a resource that is
    // listed but absent from the file.
    EXPECT_EQ(builtin.GetResource(kClassMesh, "Arial.ttf"), nullptr);
    // Listed but not in the file.
    EXPECT_EQ(builtin.GetResource(kClassShader, "Internal-ErrorShader.shader"), nullptr);
    EXPECT_NE(console.Text().find("The resource Arial.ttf could not be loaded from the resource file!"), std::string::npos);
    EXPECT_NE(console.Text().find("The resource Internal-ErrorShader.shader could not be loaded from the resource file!"),
              std::string::npos);
    // Zero is the answer for a pairing of class and name that is not in the table.
    EXPECT_EQ(builtin.FindInstanceID(kClassMesh, "Arial.ttf"), 0);
}

TEST_F(BuiltinResourceTest, UnloadAllDeletesLoadedObjectsAndForgetsTheNames)
{
    BuiltinResourceManager& builtin = GetBuiltinResourceManager();
    // Taken before unloading, since afterwards the name no longer yields an ID.
    int32_t fontID = builtin.FindInstanceID(kClassFont, "Arial.ttf");
    ASSERT_NE(builtin.GetResource(kClassFont, "Arial.ttf"), nullptr);
    builtin.UnloadAll();
    EXPECT_EQ(FindObjectInMap(fontID), nullptr);
    for (const char* name : {"Arial.ttf", "Cube.fbx", "GUISkin", "GameSkin/box.png"})
        for (int classID : {kClassFont, kClassMesh, kClassMonoScript, kClassTexture2D})
            EXPECT_EQ(builtin.FindInstanceID(classID, name), 0);
}

TEST_F(BuiltinResourceTest, BeforeRegistrationOnlyTheEarlyNamesAreTried)
{
    // A separate manager that never went through registration, unlike the shared one set up by the
    // fixture.
    BuiltinResourceManager early;
    ConsoleCapture console;
    EXPECT_EQ(early.GetResource(kClassFont, "Arial.ttf"), nullptr);
    // Checked before the next lookup, which does log. The silence shows that Arial.ttf was not
    // tried, whereas Soft.psd was tried and failed to load.
    EXPECT_EQ(console.Text(), "");
    EXPECT_EQ(early.GetResource(kClassTexture2D, "Soft.psd"), nullptr);
    EXPECT_NE(console.Text().find("The resource Soft.psd could not be loaded from the resource file!"), std::string::npos);
}

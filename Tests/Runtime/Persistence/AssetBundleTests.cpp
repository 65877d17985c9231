/*
 * Checks asset bundles on three levels: a bundle filled in memory, the manager that finds bundles
 * by name and by scene, and bundles written to files and read back through the persistent manager.
 * The helpers fill containers and preload tables from bare instance IDs, so many checks need no
 * object behind an ID. The manager is one object shared by the tests, so a test deletes its
 * bundles at the end or leaves that to the fixture. The file tests delete what they wrote before
 * they read, so what comes back is built from the file.
 */
#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/ObjectRegistry.h"
#include "Runtime/Persistence/AssetBundle.h"
#include "Runtime/Persistence/AssetBundleManager.h"
#include "Runtime/Persistence/PersistentManager.h"
#include "Tests/Runtime/Persistence/PersistentManagerTestSupport.h"
#include "Tests/Runtime/Persistence/UnloadTestSupport.h"
#include "Tests/Support/ConsoleCapture.h"

namespace
{
// The caller must get rid of the bundle with DeleteObject, or leave it to the file fixture, which
// collects bundles by class. The empty default name is for tests that never look a bundle up by
// name.
AssetBundle* NewBundle(const char* name = "")
{
    AssetBundle* bundle = static_cast<AssetBundle*>(ProduceObject(kClassAssetBundle, 0, kMemBaseObject, kCreateObjectDefault));
    bundle->SetAssetBundleName(name);
    return bundle;
}

// Inserts without replacing, so a key given twice keeps both entries, and the tests expect entries
// of one key in the order they were added. The asset is named by its ID alone; IDs such as 11 or
// -999999 have no object behind them.
void AddEntry(AssetBundle& bundle, const char* key, int32_t asset, int32_t preloadIndex = 0, int32_t preloadSize = 0)
{
    AssetInfo info;
    info.asset.SetInstanceID(asset);
    info.preloadIndex = preloadIndex;
    info.preloadSize = preloadSize;
    bundle.GetContainer().insert({EngineString(key), info});
}

// Replaces the whole table. Positions count from 0 in the order of the IDs, and an entry's
// preloadIndex refers to these positions.
void SetPreloadTable(AssetBundle& bundle, const std::vector<int32_t>& ids)
{
    bundle.GetPreloadTable().clear();
    for (int32_t id : ids)
    {
        PPtr<Object> entry;
        entry.SetInstanceID(id);
        bundle.GetPreloadTable().push_back(entry);
    }
}

// Gives the IDs in container order, so a comparison checks order and duplicates as well as
// members. A lookup without a match shows up as an empty list.
std::vector<int32_t> Assets(AssetBundle::Range range)
{
    std::vector<int32_t> result;
    for (auto it = range.first; it != range.second; ++it)
        result.push_back(it->second.asset.GetInstanceID());
    return result;
}

std::vector<int32_t> ToVector(const dynamic_array<int32_t>& list)
{
    return std::vector<int32_t>(list.begin(), list.end());
}

// The list is handed back by value, so a test owns it and CollectPreloadList can change it in
// place.
dynamic_array<int32_t> ToList(const std::vector<int32_t>& ids)
{
    dynamic_array<int32_t> list(kMemTempAlloc);
    for (int32_t id : ids)
        list.push_back(id);
    return list;
}
} // namespace

TEST(AssetBundle, FindsEntriesByPathFileNameAndNameWithoutExtension)
{
    AssetBundle* bundle = NewBundle();
    AddEntry(*bundle, "assets/a/hero.prefab", 11);
    AddEntry(*bundle, "assets/a/hero.prefab", 12);
    AddEntry(*bundle, "assets/b/hero.prefab", 21);
    AddEntry(*bundle, "assets/c/villain", 31);
    struct Case
    {
        const char* name;
        std::vector<int32_t> assets;
    };
    // A bare name that fits files in two folders yields the entries of one key: "Hero" fits both
    // hero.prefab paths, yet gives 11 and 12 from folder a and not 21. Case and the direction of
    // slashes do not matter. The extension may be left off a bare file name but not off a full
    // path, so "assets/b/hero" finds nothing. A key stored without an extension does not match a
    // name that has one, and an empty name finds nothing.
    const Case cases[] = {
        {"Hero", {11, 12}},
        {"hero.prefab", {11, 12}},
        {"HERO.PREFAB", {11, 12}},
        {"assets/b/hero.prefab", {21}},
        {"Assets\\B\\Hero.prefab", {21}},
        {"assets/b/hero", {}},
        {"hero.mat", {}},
        {"villain", {31}},
        {"villain.prefab", {}},
        {"", {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Assets(bundle->FindEntriesByName(c.name)), c.assets) << c.name;
    DeleteObject(bundle);
}

TEST(AssetBundle, PreloadSlicesStayInsideTheTable)
{
    AssetBundle* bundle = NewBundle();
    SetPreloadTable(*bundle, {101, 102, 103});
    // Slices are cut to the table's positions 0 to 2, not shifted into it. Entry "a" asks for
    // positions 1 to 5 and keeps 1 and 2, which hold 102 and 103. Entry "b" asks for -2 to 0 and
    // keeps position 0, which holds 101. Both belong to asset 7, so the list is 102, 103, 101 in
    // key order. Entry "d" belongs to asset 9 and must add nothing.
    AddEntry(*bundle, "a", 7, 1, 5);
    AddEntry(*bundle, "b", 7, -2, 3);
    AddEntry(*bundle, "c", 8, 3, 0);
    AddEntry(*bundle, "d", 9, 0, 2);
    dynamic_array<int32_t> slices(kMemTempAlloc);
    EXPECT_TRUE(bundle->CollectPreloadSlicesForAsset(7, slices));
    EXPECT_EQ(ToVector(slices), (std::vector<int32_t>{102, 103, 101}));
    // Emptied first, so the check on asset 8 does not see the three IDs gathered for asset 7.
    slices.clear();
    EXPECT_TRUE(bundle->CollectPreloadSlicesForAsset(8, slices)) << "a match with an empty slice still counts";
    EXPECT_TRUE(slices.empty());
    // False means that no entry holds the asset; it says nothing about how many IDs were gathered.
    EXPECT_FALSE(bundle->CollectPreloadSlicesForAsset(10, slices));
    DeleteObject(bundle);
}

TEST(AssetBundle, ArchiveRootsAndSerializedFileNames)
{
    struct Root
    {
        const char* fileName;
        const char* root;
    };
    // The known prefix has to stand at the very start: with "folder/" before it the name falls
    // back to the plain archive root. An extension is dropped from the root, so
    // "BuildPlayer-Level1.dat" gives "archive:/BuildPlayer-Level1/".
    const Root roots[] = {
        {"CAB-12ab", "archive:/CAB-12ab/"},
        {"CustomAssetBundle-9f", "archive:/CustomAssetBundle-9f/"},
        {"BuildPlayer-Level1.dat", "archive:/BuildPlayer-Level1/"},
        {"folder/BuildPlayer-Level1.dat", "archive:/"},
        {"other", "archive:/"},
        {"", "archive:/"},
    };
    for (const Root& r : roots)
        EXPECT_EQ(GetArchiveRootForFileName(r.fileName), r.root) << r.fileName;

    struct Name
    {
        const char* fileName;
        bool serialized;
    };
    // A "CAB-" name counts without any extension but not with ".resS". The endings ".assets" and
    // ".sharedAssets" are compared with their exact case, so "x.ASSETS" is refused.
    const Name names[] = {
        {"CAB-12ab", true},           {"level0.sharedAssets", true}, {"mainData.assets", true},
        {"CAB-12ab.resS", false},     {"x.ASSETS", false},           {"level0.sharedassets", false},
    };
    for (const Name& n : names)
        EXPECT_EQ(IsSerializedFileNameInArchive(n.fileName), n.serialized) << n.fileName;
}

TEST(AssetBundleManager, FindsBundlesByNameAndForgetsDestroyedOnes)
{
    AssetBundleManager& manager = GetAssetBundleManager();
    AssetBundle* zeta = NewBundle("zeta");
    AssetBundle* alpha = NewBundle("alpha");
    AssetBundle* middle = NewBundle("Middle");
    // Registered out of alphabetical order, so a lookup that relied on sorted names would fail if
    // registration did not keep them sorted.
    for (AssetBundle* bundle : {zeta, alpha, middle})
        EXPECT_TRUE(manager.RegisterBundle(*bundle));
    EXPECT_EQ(manager.FindBundleByName("alpha"), alpha);
    EXPECT_EQ(manager.FindBundleByName("zeta"), zeta);
    EXPECT_EQ(manager.FindBundleByName("Middle"), middle);
    // Bundle names are matched with their case, unlike the entry names inside a bundle.
    EXPECT_EQ(manager.FindBundleByName("middle"), nullptr);
    EXPECT_EQ(manager.FindBundleByName("beta"), nullptr);

    AssetBundle* impostor = NewBundle("alpha");
    {
        ConsoleCapture console;
        // A name belongs to the first bundle that registers it. The second is refused with a
        // message, and the lookup after this block shows that the first was not replaced.
        EXPECT_FALSE(manager.RegisterBundle(*impostor));
        EXPECT_NE(console.Text().find("Another AssetBundle named 'alpha' is already loaded."), std::string::npos);
    }
    EXPECT_EQ(manager.FindBundleByName("alpha"), alpha);

    manager.RegisterScene("Level1", *zeta);
    // Deleting the bundle is the one step needed: both its name and the scene registered for it
    // must be gone afterwards, or the manager would keep a pointer to a dead bundle.
    DeleteObject(zeta);
    EXPECT_EQ(manager.FindBundleByName("zeta"), nullptr);
    EXPECT_EQ(manager.GetScenePathInBundle("Level1"), "");
    for (AssetBundle* bundle : {alpha, middle, impostor})
        DeleteObject(bundle);
    EXPECT_EQ(manager.FindBundleByName("alpha"), nullptr);
}

TEST(AssetBundleManager, ScenePathsComeFromTheArchiveSource)
{
    AssetBundleManager& manager = GetAssetBundleManager();
    AssetBundle* bundle = NewBundle("scenes");
    auto source = std::make_unique<ArchiveRecordSource>();
    // The bundle takes over the source below, so this plain pointer is the test's way to change
    // the record later. It must not be used once the bundle is deleted.
    ArchiveRecordSource* record = source.get();
    record->files = {"CAB-12ab", "CAB-12ab.resS"};
    bundle->SetArchiveSource(std::move(source));
    manager.RegisterScene("Level1", *bundle);

    // Until the record is ready its file names are not used, so the scene's file name follows the
    // plain archive root.
    EXPECT_EQ(manager.GetScenePathInBundle("Level1"), "archive:/BuildPlayer-Level1") << "record not ready";
    record->ready = true;
    EXPECT_EQ(manager.GetScenePathInBundle("Level1"), "archive:/CAB-12ab/BuildPlayer-Level1");
    // The path is worked out anew on each call, so a changed record shows at once. The root comes
    // from the file name without ".dat", and the scene's file name is added after it, which is why
    // the name appears twice.
    record->files = {"BuildPlayer-Level1.dat"};
    EXPECT_EQ(manager.GetScenePathInBundle("Level1"), "archive:/BuildPlayer-Level1/BuildPlayer-Level1");
    EXPECT_EQ(manager.GetScenePathInBundle("Level2"), "");
    DeleteObject(bundle);
}

TEST(AssetBundleManager, DependenciesWidenThePreloadListOncePerObject)
{
    AssetBundleManager& manager = GetAssetBundleManager();
    AssetBundle* b = NewBundle("b");
    SetPreloadTable(*b, {201, 202});
    AddEntry(*b, "x", 100, 0, 2);
    // Bundle c is reached through b alone: the call below names "b" and a bundle that does not
    // exist, which is passed over.
    const std::vector<const char*> bDependencies = {"c"};
    b->SetDependencies(bDependencies);
    AssetBundle* c = NewBundle("c");
    SetPreloadTable(*c, {301});
    AddEntry(*c, "y", 201, 0, 1);
    manager.RegisterBundle(*b);
    manager.RegisterBundle(*c);

    // Asset 100 is in b, whose slice adds 201 and 202. Asset 201 is in turn an entry of c, whose
    // slice adds 301. Asset 400 is in neither bundle and stays, and the second 100 is dropped. The
    // result is sorted before the comparison because the test is about the members, not their
    // order.
    dynamic_array<int32_t> list = ToList({100, 100, 400});
    CollectPreloadList(manager, {"missing", "b"}, list, false);
    std::vector<int32_t> result = ToVector(list);
    std::sort(result.begin(), result.end());
    EXPECT_EQ(result, (std::vector<int32_t>{100, 201, 202, 301, 400}));

    dynamic_array<int32_t> withoutNames = ToList({100, 100});
    CollectPreloadList(manager, {}, withoutNames, false);
    EXPECT_EQ(ToVector(withoutNames), (std::vector<int32_t>{100, 100})) << "duplicates stay without names";

    dynamic_array<int32_t> empty(kMemTempAlloc);
    // With nothing requested there is no asset to look up, so naming a bundle does not pull in its
    // table.
    CollectPreloadList(manager, {"b"}, empty, false);
    EXPECT_TRUE(empty.empty());
    DeleteObject(b);
    DeleteObject(c);
}

class AssetBundleFileTest : public PersistentManagerTest
{
protected:
    void TearDown() override
    {
        // Loaded assets go first, then the bundles, then the base class's own clean-up. The
        // bundles are gathered into a list before any is deleted, so the search does not run while
        // objects disappear.
        DeleteLoadedAssets();
        dynamic_array<Object*> bundles(kMemTempAlloc);
        CollectObjectsOfClass(kClassAssetBundle, bundles, false);
        for (Object* bundle : bundles)
            DeleteObject(bundle);
        PersistentManagerTest::TearDown();
    }

    // A file with one object of the class; the ID of that object through the persistent manager.
    int32_t WriteOne(const char* name, int classID)
    {
        AssetFileWriter writer;
        // The memory is taken with the label for objects because DeleteObject gives it back below.
        UnloadTestAsset* asset = new (AllocateWithLabel(sizeof(UnloadTestAsset), 16, kMemBaseObject)) UnloadTestAsset(classID);
        TakeNextRuntimeInstanceID(*asset);
        int64_t pathID = writer.AddObject(*asset);
        std::string path = Write(writer, name);
        // The object is deleted before the ID is asked for, so the ID stands for the stored object
        // and not for this one.
        DeleteObject(asset);
        return GetPersistentManager().GetInstanceIDForPathAndLocalID(path.c_str(), pathID);
    }
};

TEST_F(AssetBundleFileTest, PreloadListPutsScriptsFirstThenFileAndLocalOrder)
{
    // The class ID is a plain argument of the test asset, so no real mesh or texture is needed.
    // The files are written and asked for in this order, and the expected list follows it: mesh
    // before texture, although the texture is requested first.
    int32_t mesh = WriteOne("meshes", kClassMesh);
    int32_t texture = WriteOne("textures", kClassTexture2D);
    int32_t script = WriteOne("scripts", kClassMonoScript);
    int32_t runtimeObject = -400;

    dynamic_array<int32_t> list = ToList({texture, script, mesh});
    CollectPreloadList(GetAssetBundleManager(), {}, list, false);
    EXPECT_EQ(ToVector(list), (std::vector<int32_t>{script, mesh, texture}));

    dynamic_array<int32_t> scripts = ToList({texture, runtimeObject, script, mesh, script});
    // With the last argument true, just the scripts remain. The texture, the mesh and the ID
    // without a file are dropped, while the script given twice stays twice, as no bundle names are
    // passed.
    CollectPreloadList(GetAssetBundleManager(), {}, scripts, true);
    EXPECT_EQ(ToVector(scripts), (std::vector<int32_t>{script, script}));
}

TEST_F(AssetBundleFileTest, StoredBundleReadsBackWhole)
{
    TestAsset* hero = NewTestAsset("hero", 1);
    TestAsset* texture = NewTestAsset("texture", 2);
    AssetBundle* bundle = NewBundle("characters");
    // The texture stands at position 0 and the hero at 1, so a slice of one loads the texture
    // alone. The loading checks at the end depend on this order.
    SetPreloadTable(*bundle, {texture->GetInstanceID(), hero->GetInstanceID()});
    AddEntry(*bundle, "assets/hero.prefab", hero->GetInstanceID(), 0, 2);
    // A second asset under the same key, to show that duplicate keys and their order survive
    // storage.
    AddEntry(*bundle, "assets/hero.prefab", texture->GetInstanceID(), 0, 1);
    AddEntry(*bundle, "assets/texture.png", texture->GetInstanceID(), 0, 1);
    bundle->GetMainAsset().asset = PPtr<Object>(hero);
    bundle->GetMainAsset().preloadSize = 2;
    bundle->SetRuntimeCompatibility(7);
    const std::vector<const char*> dependencies = {"shared", "textures"};
    bundle->SetDependencies(dependencies);
    bundle->SetIsStreamedSceneAssetBundle(true);

    AssetFileWriter writer;
    int64_t bundleID = writer.AddObject(*bundle);
    int64_t heroID = writer.AddObject(*hero);
    int64_t textureID = writer.AddObject(*texture);
    std::string path = Write(writer, "bundle");
    // The originals must be gone before reading, so that the checks on what is loaded later cannot
    // meet them.
    DeleteObject(bundle);
    DeleteObject(hero);
    DeleteObject(texture);

    PersistentManager& manager = GetPersistentManager();
    AssetBundle* read = DereferenceAssetBundle(manager.GetInstanceIDForPathAndLocalID(path.c_str(), bundleID));
    ASSERT_NE(read, nullptr);
    int32_t heroRead = manager.GetInstanceIDForPathAndLocalID(path.c_str(), heroID);
    int32_t textureRead = manager.GetInstanceIDForPathAndLocalID(path.c_str(), textureID);
    EXPECT_STREQ(read->GetAssetBundleName(), "characters");
    ASSERT_EQ(read->GetDependencies().size(), 2u);
    EXPECT_STREQ(read->GetDependencies()[1].c_str(), "textures");
    EXPECT_EQ(read->GetRuntimeCompatibility(), 7u);
    EXPECT_TRUE(read->IsStreamedSceneAssetBundle());
    EXPECT_EQ(read->GetHideFlags(), 61);
    EXPECT_EQ(read->GetMainAsset().asset.GetInstanceID(), heroRead);
    EXPECT_EQ(read->GetMainAsset().preloadSize, 2);
    EXPECT_EQ(Assets(read->FindEntriesByName("hero")), (std::vector<int32_t>{heroRead, textureRead}));
    ASSERT_EQ(read->GetPreloadTable().size(), 2u);
    EXPECT_EQ(read->GetPreloadTable()[0].GetInstanceID(), textureRead);

    // Loading an entry loads its slice; a slice past the table's end loads only what lies inside.
    EXPECT_EQ(FindObjectInMap(textureRead), nullptr);
    AssetInfo pastEnd;
    pastEnd.preloadIndex = 0;
    pastEnd.preloadSize = 1;
    read->PreloadEntry(pastEnd, false);
    EXPECT_NE(FindObjectInMap(textureRead), nullptr);
    EXPECT_EQ(FindObjectInMap(heroRead), nullptr);
    // Positions 1 to 10 are asked for in a table of two, which leaves position 1, the hero.
    pastEnd.preloadIndex = 1;
    pastEnd.preloadSize = 10;
    read->PreloadEntry(pastEnd, false);
    EXPECT_NE(FindObjectInMap(heroRead), nullptr);
}

namespace
{
// Bundles as older players stored them: a layout version and fields the current class reads through
// the stored type tree.
class OldAssetBundle : public NamedObject
{
    ZENTU_DECLARE_OBJECT_TRANSFERS(OldAssetBundle, NamedObject)

public:
    explicit OldAssetBundle(int version) : NamedObject(kMemBaseObject, kCreateObjectDefault), m_Version(version) {}
    // Reports the asset bundle's class ID, so the object is stored as one and the current class is
    // created when the file is read.
    int GetClassIDVirtual() const override { return kClassAssetBundle; }

    int m_Version;
    // Holds one bare reference per key, as version 1 stores it; version 2 wraps each in an
    // AssetInfo while writing.
    std::map<EngineString, PPtr<Object>> m_Container;
    PPtr<Object> m_MainAsset;
};

// Writes one of two layouts, chosen by m_Version. The values that version 2 adds are locals with
// fixed contents, so the class serves for writing: anything read into them would be lost on
// return.
template <class TransferFunction>
void OldAssetBundle::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(m_Version);
    if (m_Version == 1)
    {
        transfer.Transfer(m_Container, "m_Container");
        transfer.Transfer(m_MainAsset, "m_MainAsset");
        return;
    }
    // Version 2: the current layout without m_RuntimeCompatibility.
    dynamic_array<PPtr<Object>> preload;
    AssetBundleContainer container;
    for (const auto& [key, asset] : m_Container)
    {
        AssetInfo info;
        info.asset = asset;
        // The preload table stays empty, so this 3 covers nothing; it is a number the test can
        // recognise after reading.
        info.preloadSize = 3;
        container.insert({key, info});
    }
    AssetInfo mainAsset;
    mainAsset.asset = m_MainAsset;
    EngineString name("old");
    std::vector<EngineString> dependencies = {"base"};
    bool streamed = false;
    transfer.Transfer(preload, "m_PreloadTable");
    transfer.Transfer(container, "m_Container");
    transfer.Transfer(mainAsset, "m_MainAsset");
    transfer.Transfer(name, "m_AssetBundleName");
    transfer.Transfer(dependencies, "m_Dependencies");
    transfer.Transfer(streamed, "m_IsStreamedSceneAssetBundle");
    transfer.Align();
}
ZENTU_IMPLEMENT_OBJECT_TRANSFERS(OldAssetBundle)
} // namespace

TEST_F(AssetBundleFileTest, OlderLayoutsReadIntoTheCurrentFields)
{
    for (int version : {1, 2})
    {
        SCOPED_TRACE(version);
        TestAsset* hero = NewTestAsset("hero", 1);
        OldAssetBundle* old = new (AllocateWithLabel(sizeof(OldAssetBundle), 16, kMemBaseObject)) OldAssetBundle(version);
        TakeNextRuntimeInstanceID(*old);
        old->m_Container[EngineString("assets/hero.prefab")] = PPtr<Object>(hero);
        old->m_MainAsset = PPtr<Object>(hero);
        AssetFileWriter writer;
        int64_t bundleID = writer.AddObject(*old);
        int64_t heroID = writer.AddObject(*hero);
        // Each version gets its own file, so the second pass cannot be answered from the first
        // one's path.
        std::string path = Write(writer, version == 1 ? "v1" : "v2");
        DeleteObject(old);
        DeleteObject(hero);

        PersistentManager& manager = GetPersistentManager();
        AssetBundle* read = DereferenceAssetBundle(manager.GetInstanceIDForPathAndLocalID(path.c_str(), bundleID));
        ASSERT_NE(read, nullptr);
        int32_t heroRead = manager.GetInstanceIDForPathAndLocalID(path.c_str(), heroID);
        EXPECT_EQ(read->GetRuntimeCompatibility(), 0u) << "not stored before version 3";
        EXPECT_EQ(read->GetMainAsset().asset.GetInstanceID(), heroRead);
        AssetBundle::Range range = read->FindEntriesByName("hero");
        // This has to stop the test when nothing is found, as the next check looks at the range's
        // first entry.
        ASSERT_EQ(Assets(range), (std::vector<int32_t>{heroRead}));
        // Version 1 has no slices, so the size stays 0; version 2 brings back the 3 set while
        // writing.
        EXPECT_EQ(range.first->second.preloadSize, version == 1 ? 0 : 3);
        EXPECT_STREQ(read->GetAssetBundleName(), version == 1 ? "" : "old");
    }
}

namespace
{
// Managed classes for the load tests: one per native class, derivation only from itself.
ScriptingClassPtr FakeClassOf(int classID)
{
    // The value serves as an identity to compare and is not a real class: ID 49 gives 0x1031. The
    // added 0x1000 keeps even class ID 0 from becoming a null pointer.
    return reinterpret_cast<ScriptingClassPtr>(uintptr_t(0x1000 + classID));
}
// At namespace scope because the hooks below are lambdas without captures and have nowhere else to
// leave what they saw.
std::vector<Object*> s_WrappedObjects;
std::string s_RaisedMessage;

const ScriptComponentHooks& LoadHooks()
{
    // Static, so the address given to SetScriptComponentHooks stays valid after this function
    // returns. Hooks not set here stay zero.
    static ScriptComponentHooks hooks = [] {
        ScriptComponentHooks h = {};
        h.getClassForClassID = &FakeClassOf;
        h.isSubclassOf = [](ScriptingClassPtr klass, ScriptingClassPtr base) { return klass == base; };
        h.getClassOfTypeObject = [](void* typeObject) { return static_cast<ScriptingClassPtr>(typeObject); };
        h.getScriptingWrapper = [](Object* object) -> void* {
            s_WrappedObjects.push_back(object);
            // The object is its own wrapper, so results can be compared directly with the native
            // pointers.
            return object;
        };
        h.raiseNullReferenceException = [](const char* message) { s_RaisedMessage = message; };
        return h;
    }();
    return hooks;
}
} // namespace

TEST(AssetBundle, LoadsEntriesWhoseManagedClassMatches)
{
    SetScriptComponentHooks(&LoadHooks());
    s_WrappedObjects.clear();
    TestAsset* text = NewTestAsset("text", 1);
    UnloadTestAsset* material = new (AllocateWithLabel(sizeof(UnloadTestAsset), 16, kMemBaseObject)) UnloadTestAsset(kClassMaterial);
    TakeNextRuntimeInstanceID(*material);
    AssetBundle* bundle = NewBundle();
    // The three entries under one key come in the order missing object, material, text. A search
    // for the text type has to pass over the first two; a search for the material type has to pass
    // over the first.
    AddEntry(*bundle, "assets/hero.prefab", -999999);
    AddEntry(*bundle, "assets/hero.prefab", material->GetInstanceID());
    AddEntry(*bundle, "assets/hero.prefab", text->GetInstanceID());
    AddEntry(*bundle, "assets/other.txt", text->GetInstanceID());
    void* textType = FakeClassOf(kClassTextAsset);

    EXPECT_EQ(AssetBundleLoadAsset(bundle, "hero", textType), text);
    EXPECT_EQ(AssetBundleLoadAsset(bundle, "hero", FakeClassOf(kClassMaterial)), material);
    EXPECT_EQ(AssetBundleLoadAsset(bundle, "missing", textType), nullptr);

    dynamic_array<Object*> all(kMemTempAlloc);
    // Here an empty name means every entry, whereas FindEntriesByName finds nothing for it. The
    // text is stored under two keys and comes back twice; the material fails the class test.
    EXPECT_TRUE(AssetBundleLoadAssetWithSubAssets(bundle, "", textType, all));
    EXPECT_EQ(std::vector<Object*>(all.begin(), all.end()), (std::vector<Object*>{text, text}));
    EXPECT_NE(std::find(s_WrappedObjects.begin(), s_WrappedObjects.end(), material), s_WrappedObjects.end())
        << "wrappers are made before the class test";

    dynamic_array<Object*> none(kMemTempAlloc);
    // The hook records the message and returns, so the call itself has to stop after raising and
    // report false.
    EXPECT_FALSE(AssetBundleLoadAssetWithSubAssets(nullptr, "hero", textType, none));
    EXPECT_EQ(s_RaisedMessage, "The AssetBundle has been destroyed.");
    // The hooks are global, so they are taken out again before other tests run.
    SetScriptComponentHooks(nullptr);
    DeleteObject(bundle);
    DeleteObject(text);
    DeleteObject(material);
}

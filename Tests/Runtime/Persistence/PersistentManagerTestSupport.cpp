/*
 * Gives each test its own manager and the helpers that write asset files and load from them. The
 * writing helpers build objects in memory, write them and delete them again, so a later load has
 * to come from the file. Loading turns a path and local ID into an instance ID and dereferences
 * it.
 */
#include "Tests/Runtime/Persistence/PersistentManagerTestSupport.h"

#include "Runtime/Objects/ObjectRegistry.h"
#include "Runtime/Persistence/PersistentManager.h"

void PersistentManagerTest::SetUp()
{
    CreatePersistentManager();
}

void PersistentManagerTest::TearDown()
{
    // The hooks are static and would outlast the test, together with any locals they captured by
    // reference.
    TestAsset::s_ExtraField = false;
    TestAsset::s_OnPostRead = nullptr;
    TestAsset::s_DuringRead = nullptr;
    // Must come before the manager is destroyed, because pending objects are integrated through
    // it.
    DeleteLoadedAssets();
    DestroyPersistentManager();
}

std::string PersistentManagerTest::Write(AssetFileWriter& writer, const char* name)
{
    std::string path = m_Folder.Path(name);
    EngineString error;
    EXPECT_TRUE(writer.Write(path.c_str(), error)) << error;
    return path;
}

std::string PersistentManagerTest::WriteAssets(const char* name, const std::vector<int32_t>& values)
{
    AssetFileWriter writer;
    std::vector<TestAsset*> assets;
    for (int32_t value : values)
    {
        assets.push_back(NewTestAsset(name, value));
        // Path IDs follow the order of adding, so values[0] is stored as object 1.
        writer.AddObject(*assets.back());
    }
    std::string path = Write(writer, name);
    for (TestAsset* asset : assets)
        DeleteObject(asset);
    return path;
}

std::string PersistentManagerTest::WriteLinkedPair(const char* name)
{
    TestAsset* user = NewTestAsset("user", 1);
    TestAsset* target = NewTestAsset("target", 2);
    user->m_Immediate = target;
    AssetFileWriter writer;
    writer.AddObject(*user);
    writer.AddObject(*target);
    std::string path = Write(writer, name);
    DeleteObject(user);
    DeleteObject(target);
    return path;
}

TestAsset* PersistentManagerTest::Load(const std::string& pathName, int64_t localID)
{
    int32_t id = GetPersistentManager().GetInstanceIDForPathAndLocalID(pathName.c_str(), localID);
    return CastObjectTo<TestAsset>(DereferenceInstanceID(id));
}

int32_t PersistentManagerTest::LoadValue(const std::string& pathName, int64_t localID)
{
    TestAsset* asset = Load(pathName, localID);
    // A stored -1 would look the same as a failed load.
    return asset ? asset->m_Value : -1;
}

void PersistentManagerTest::DeleteLoadedAssets()
{
    PersistentManager& manager = GetPersistentManager();
    // IntegrateAllPending is called with the manager locked, here as in the tests.
    manager.Lock();
    manager.IntegrateAllPending();
    manager.Unlock();
    // Collecting first keeps the deletions from changing what is being walked.
    dynamic_array<Object*> loaded(kMemTempAlloc);
    CollectObjectsOfClass(kClassTextAsset, loaded, false);
    for (Object* object : loaded)
        DeleteObject(object);
}

#pragma once
// A fixture with a fresh persistent manager per test, files of test assets written with the asset file
// writer into a temporary folder, and clean-up of every object a test loaded or left pending.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Tools/AssetFileWriter/AssetFileWriter.h"
#include "Tests/Runtime/Persistence/PersistenceTestSupport.h"

class PersistentManagerTest : public testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    // Writes the writer's objects to a file in the folder and returns its path.
    std::string Write(AssetFileWriter& writer, const char* name);
    // Test assets with the values, path IDs 1, 2, ...
    std::string WriteAssets(const char* name, const std::vector<int32_t>& values);
    // Object 1 (value 1) whose m_Immediate names object 2 (value 2).
    std::string WriteLinkedPair(const char* name);
    // The stored object, loaded through a dereference; null when it cannot be.
    TestAsset* Load(const std::string& pathName, int64_t localID);
    // Its m_Value, -1 when it cannot be loaded.
    int32_t LoadValue(const std::string& pathName, int64_t localID);
    // Integrates what is pending and deletes every test asset in memory.
    void DeleteLoadedAssets();

    TemporaryFolder m_Folder;
};

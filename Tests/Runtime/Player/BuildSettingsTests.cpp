/*
 * Checks how the build settings object turns its scene list into level counts, file names and
 * indices, and how it is read from and written to stored data. The fixture makes a new object for
 * each test, and scene tests replace its list and then wake it as a load would. The storage tests
 * describe the expected layout in separate structs, write those to bytes, read the bytes into the
 * object and compare the fields. One read takes the bytes strictly in order, while the other is
 * guided by a type tree and may lack fields.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/Core/Utilities/StringUtilities.h"
#include "Runtime/Objects/ObjectRegistry.h"
#include "Runtime/Player/BuildSettings.h"
#include "Runtime/Serialization/TypeTree.h"
#include "Runtime/Serialization/TypeTreeBuilder.h"
#include "Tests/Runtime/Objects/BehaviourTestSupport.h"
#include "Tests/Runtime/Serialization/SerializationTestSupport.h"

namespace
{
class BuildSettingsTest : public testing::Test
{
protected:
    void SetUp() override
    {
        m_Build = static_cast<BuildSettings*>(ProduceObject(kClassBuildSettings, 0, kMemBaseObject, kCreateObjectDefault));
        ASSERT_NE(nullptr, m_Build);
    }
    void TearDown() override { DeleteObject(m_Build); }

    // Replaces the whole list and then wakes the object, so a test can call it with any list, even
    // an empty one, and see the state that follows a load.
    void SetScenes(std::vector<const char*> paths)
    {
        m_Build->scenes.clear();
        for (const char* path : paths)
            m_Build->scenes.push_back(path);
        m_Build->Awake(kAwakeFromLoad);
    }

    BuildSettings* m_Build = nullptr;
};

TEST_F(BuildSettingsTest, DefaultsOfANewManager)
{
    // These defaults also matter for loading: a field absent from the stored type tree keeps the
    // value it has here, as the last test checks.
    EXPECT_TRUE(m_Build->hasRenderTexture);
    EXPECT_TRUE(m_Build->usesOnMouseEvents);
    EXPECT_TRUE(m_Build->isDebugBuild);
    EXPECT_FALSE(m_Build->hasClusterRendering);
    EXPECT_EQ("1.6.0", m_Build->m_Version);
    // The number must already agree with the version text on a new object, before the test has
    // read any data or called Awake.
    EXPECT_EQ(VersionStringToNumber("1.6.0"), m_Build->GetNumericVersion());
    EXPECT_STREQ("BuildSettings", m_Build->GetName());
}

TEST_F(BuildSettingsTest, NoScenesGiveOneUnnamedSceneInMainData)
{
    // An empty list becomes a list of one scene with an empty path, so the level count is 1 and
    // not 0, and level 0 still has a file.
    SetScenes({});
    ASSERT_EQ(1, m_Build->GetLevelCount());
    EXPECT_EQ("mainData", m_Build->GetLevelPathName(0));
    ASSERT_EQ(1u, m_Build->scenes.size());
    EXPECT_EQ("", m_Build->scenes[0]);
    EXPECT_EQ("", m_Build->GetLevelName(0));
}

TEST_F(BuildSettingsTest, ScenesAfterTheFirstLiveInNumberedLevelFiles)
{
    // File numbers run one behind the scene index: scene 0 is in mainData, scene 1 in level0 and
    // scene 2 in level1. An index of -1 or 3, just outside the three scenes, gives an empty string
    // and no error.
    SetScenes({"Assets/Boot.scene", "Assets/Menu.scene", "Assets/Game.scene"});
    EXPECT_EQ("mainData", m_Build->GetLevelPathName(0));
    EXPECT_EQ("level0", m_Build->GetLevelPathName(1));
    EXPECT_EQ("level1", m_Build->GetLevelPathName(2));
    EXPECT_EQ("", m_Build->GetLevelPathName(-1));
    EXPECT_EQ("", m_Build->GetLevelPathName(3));
    EXPECT_EQ("Menu", m_Build->GetLevelName(1));
    EXPECT_EQ("", m_Build->GetLevelName(3));
}

TEST_F(BuildSettingsTest, LevelIndexByNameMatchesTheFileNameIgnoringCase)
{
    // Scenes 1 and 3 have the same file name apart from case, and the lower index wins. The third
    // path has a dot in its folder but no extension, so its name must stay "Intro".
    SetScenes({"Assets/Boot.scene", "Assets/Levels/MainMenu.scene", "Assets/v1.2/Intro", "Other/mainmenu.scene"});
    struct Case
    {
        const char* name;
        int32_t index;
    } cases[] = {
        {"MAINMENU", 1}, {"mainmenu", 1}, {"Boot", 0}, {"Intro", 2},
        {"MainMenu.scene", -1}, {"Levels/MainMenu", -1}, {"Main", -1}, {"", -1},
    };
    // The whole file name must match: an added extension, an added folder, a mere beginning such
    // as "Main" and the empty name all give -1.
    for (const Case& c : cases)
        EXPECT_EQ(c.index, m_Build->GetLevelIndexByName(c.name)) << c.name;
    EXPECT_EQ(-1, m_Build->GetLevelIndexByName(nullptr));
}

TEST(SceneFileName, LastPartWithoutExtension)
{
    // The extension starts at the last dot of the last path part. So "x.y.z" loses only ".z", the
    // dot in the folder of "a.b/Intro" cuts nothing, and a path ending in a slash leaves an empty
    // name.
    EXPECT_EQ("Menu", GetSceneFileNameWithoutExtension("a/b/Menu.scene"));
    EXPECT_EQ("Intro", GetSceneFileNameWithoutExtension("a.b/Intro"));
    EXPECT_EQ("x.y", GetSceneFileNameWithoutExtension("x.y.z"));
    EXPECT_EQ("", GetSceneFileNameWithoutExtension("dir/"));
}

// The stored layout in field order, with every flag named: what the build tool writes.
struct StoredBuild
{
    std::vector<std::string> scenes;
    std::vector<std::string> plugins;
    // Only the position of a flag counts in a streamed read, so the names made up in Transfer need
    // not match the real field names.
    bool flags[16] = {};
    std::string version;
    // Sits between the version and the class hashes. Despite the value given in the test, the
    // object must keep it, since the bytes written back have to be equal.
    std::string second;
    std::map<int32_t, StoredHash128> classHashes;
    std::map<StoredHash128, StoredHash128> scriptHashes;
    std::vector<int32_t> apis;
    static const char* GetTypeString() { return "BuildSettings"; }
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        // The order of these calls is the layout. Streamed data carries no names, so a swapped or
        // missing call would shift everything that follows it.
        transfer.Transfer(scenes, "scenes");
        transfer.Transfer(plugins, "preloadedPlugins");
        for (int i = 0; i < 16; ++i)
            transfer.Transfer(flags[i], ("flag" + std::to_string(i)).c_str());
        // Belongs after the sixteenth flag; the type tree test looks for the matching alignment
        // mark on hasClusterRendering.
        transfer.Align();
        transfer.Transfer(version, "m_Version");
        transfer.Transfer(second, "second");
        transfer.Transfer(classHashes, "runtimeClassHashes");
        transfer.Transfer(scriptHashes, "scriptHashes");
        transfer.Transfer(apis, "m_GraphicsAPIs");
    }
};

// Fills the hash with consecutive bytes, so HashOf(1) is 1 to 16 and HashOf(2) is 2 to 17. Shifted
// or reordered bytes therefore fail the comparison.
StoredHash128 HashOf(uint8_t first)
{
    StoredHash128 hash;
    for (int i = 0; i < 16; ++i)
        hash.bytes[i] = uint8_t(first + i);
    return hash;
}

TEST_F(BuildSettingsTest, StreamedLayoutReadsEveryField)
{
    StoredBuild stored;
    stored.scenes = {"A.scene", "B.scene"};
    stored.plugins = {"libNative"};
    // Flag 13 is usesOnMouseEvents, 15 hasClusterRendering.
    stored.flags[13] = false;
    stored.flags[15] = true;
    stored.flags[0] = true;
    stored.version = "2.6.1f3";
    stored.second = "ignored";
    stored.classHashes[4] = HashOf(1);
    stored.scriptHashes[HashOf(2)] = HashOf(3);
    stored.apis = {8, 11};
    // Reads over an object that still has its defaults, so values that differ from them, such as
    // usesOnMouseEvents being false, prove that the data was used.
    ASSERT_TRUE(ReadObjectBytes(*m_Build, WriteStreamed(stored)));
    m_Build->Awake(kAwakeFromLoad);
    EXPECT_EQ(2, m_Build->GetLevelCount());
    EXPECT_EQ("libNative", m_Build->preloadedPlugins.at(0));
    EXPECT_TRUE(m_Build->hasRenderTexture);
    EXPECT_FALSE(m_Build->hasShadows);
    EXPECT_FALSE(m_Build->usesOnMouseEvents);
    EXPECT_TRUE(m_Build->hasClusterRendering);
    EXPECT_EQ("2.6.1f3", m_Build->m_Version);
    EXPECT_EQ(VersionStringToNumber("2.6.1f3"), m_Build->GetNumericVersion());
    EXPECT_TRUE(m_Build->runtimeClassHashes.at(4) == HashOf(1));
    EXPECT_TRUE(m_Build->scriptHashes.at(HashOf(2)) == HashOf(3));
    EXPECT_EQ(11, m_Build->m_GraphicsAPIs.at(1));

    // Written back, the bytes are the same.
    EXPECT_EQ(WriteStreamed(stored), WriteObjectBytes(*m_Build));
}

TEST_F(BuildSettingsTest, TypeTreeNamesTheStoredFields)
{
    TypeTree tree;
    GenerateObjectTypeTree(*m_Build, tree, 0);
    TypeTreeIterator root = tree.Root();
    EXPECT_STREQ("BuildSettings", root.TypeName());
    // Children whose names begin with "m_Build" are skipped, and the remaining names must appear
    // in stored order. Eight of the sixteen flags are among them.
    std::vector<std::string> named;
    for (TypeTreeIterator child = root.FirstChild(); !child.IsEnd(); child = child.NextSibling())
        if (std::string(child.Name()).rfind("m_Build", 0) != 0)
            named.push_back(child.Name());
    std::vector<std::string> expected = {"scenes", "preloadedPlugins", "hasRenderTexture", "hasShadows",
                                         "hasSoftShadows", "hasLocalLightShadows", "enableDynamicBatching",
                                         "isDebugBuild", "usesOnMouseEvents", "hasClusterRendering", "m_Version",
                                         "runtimeClassHashes", "scriptHashes", "m_GraphicsAPIs"};
    EXPECT_EQ(expected, named);
    // The path goes through the map's array to one key and value pair and then to the value, which
    // is the hash.
    TypeTreeIterator hash = root.FindDescendant("runtimeClassHashes.Array.data.second");
    ASSERT_FALSE(hash.IsEnd());
    EXPECT_STREQ("Hash128", hash.TypeName());
    // The hash is stored as 16 separate UInt8 children, so bytes[15] is the last one and must
    // exist.
    EXPECT_EQ(16, hash.Node().m_ByteSize);
    EXPECT_STREQ("UInt8", hash.FindDescendant("bytes[15]").TypeName());
    EXPECT_NE(0u, root.FindDescendant("hasClusterRendering").Node().m_MetaFlag & kMetaAlignAfter);
}

// Stands for data that holds the scene list and nothing else, under the same type name as the full
// layout.
struct StoredScenesOnly
{
    std::vector<std::string> scenes;
    static const char* GetTypeString() { return "BuildSettings"; }
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(scenes, "scenes");
    }
};

TEST_F(BuildSettingsTest, TypeTreeDrivenReadKeepsDefaultsOfMissingFields)
{
    StoredScenesOnly stored{{"One.scene"}};
    TypeTree tree;
    GenerateTypeTree(stored, tree);
    // The tree describes the bytes, so the reader can tell which fields are present. A plain
    // streamed read would run past the end after the scenes.
    ASSERT_TRUE(ReadObjectSafe(*m_Build, tree, WriteStreamed(stored)));
    m_Build->Awake(kAwakeFromLoad);
    EXPECT_EQ(0, m_Build->GetLevelIndexByName("one"));
    EXPECT_EQ("1.6.0", m_Build->m_Version);
    EXPECT_TRUE(m_Build->usesOnMouseEvents);
}
} // namespace

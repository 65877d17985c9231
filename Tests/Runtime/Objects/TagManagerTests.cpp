/*
 * Checks the tag manager's lookups between names and numbers, and what it makes of stored data. A
 * test fills one of the two stand-alone layouts below, turns it into bytes and has the manager
 * read them, either as a plain stream or guided by a type tree. SetUp gives each test a freshly
 * reset manager with the built-in names. A later read replaces what an earlier one stored, so one
 * test can read several variants in turn.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "Runtime/Objects/ObjectRegistry.h"
#include "Runtime/Objects/TagManager.h"
#include "Runtime/Serialization/TypeTreeBuilder.h"
#include "Tests/Runtime/Objects/BehaviourTestSupport.h"
#include "Tests/Runtime/Serialization/SerializationTestSupport.h"
#include "Tests/Support/ConsoleCapture.h"

namespace
{
typedef std::vector<EngineString> Names;

// The stored form of a tag manager, written field by field so that tests can store what the manager
// itself would never write (short lists, missing defaults).
struct StoredTags
{
    Names tags;
    Names layers;
    std::vector<SortingLayerEntry> sortingLayers;

    static const char* GetTypeString() { return "TagManager"; }
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        // The first layout below sets no version, and the manager can tell the two apart by this.
        transfer.SetVersion(2);
        transfer.Transfer(tags, "tags", 2048);
        transfer.Transfer(layers, "layers", 2048);
        transfer.Transfer(sortingLayers, "m_SortingLayers");
    }
};

// The layout of the first version: one string field per layer.
struct StoredTagsVersion1
{
    Names tags;
    EngineString layers[32];

    static const char* GetTypeString() { return "TagManager"; }
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(tags, "tags");
        char name[32];
        for (int layer = 0; layer < 32; ++layer)
        {
            // The number in the name is the layer's own and does not start again for user layers:
            // 7 gives "Builtin Layer 7" and 8 gives "User Layer 8".
            std::snprintf(name, sizeof(name), layer < 8 ? "Builtin Layer %d" : "User Layer %d", layer);
            transfer.Transfer(layers[layer], name);
        }
    }
};

SortingLayerEntry Layer(const char* name, uint32_t id)
{
    SortingLayerEntry entry;
    entry.name = name;
    entry.uniqueID = id;
    return entry;
}

class TagManagerTest : public testing::Test
{
protected:
    void SetUp() override
    {
        m_Tags = static_cast<TagManager*>(ProduceObject(kClassTagManager, 0, kMemBaseObject, kCreateObjectDefault));
        ASSERT_NE(nullptr, m_Tags);
        m_Tags->Reset();
    }
    void TearDown() override { DeleteObject(m_Tags); }

    // Passes the stored form through bytes into the manager and returns whether that read
    // succeeded. Callers may change a field of their own copy and call again.
    bool Read(StoredTags stored)
    {
        return ReadObjectBytes(*m_Tags, WriteStreamed(stored));
    }

    TagManager* m_Tags = nullptr;
};

TEST_F(TagManagerTest, BuiltinNamesAndNumbers)
{
    EXPECT_EQ(6, m_Tags->NameToTag("Player"));
    EXPECT_EQ(7, m_Tags->NameToTag("GameController"));
    EXPECT_EQ(-1, m_Tags->NameToTag("Enemy"));
    EXPECT_EQ("MainCamera", m_Tags->TagToName(5));
    // Number 4 has no tag; the answer is an empty name, whereas an unknown name gives -1.
    EXPECT_EQ("", m_Tags->TagToName(4));
    EXPECT_EQ(2, m_Tags->NameToLayer("Ignore Raycast"));
    EXPECT_EQ(-1, m_Tags->NameToLayer("Terrain"));
    EXPECT_STREQ("TagManager", m_Tags->GetName());
}

TEST_F(TagManagerTest, LayerToNameChecksRangeAndLogsOnlyOutside)
{
    ConsoleCapture console;
    EXPECT_EQ("UI", m_Tags->LayerToName(5));
    EXPECT_EQ("", m_Tags->LayerToName(3));
    EXPECT_EQ("", console.Text()) << "an unnamed layer is no error";
    // The two nearest values outside the range 0 to 31. The console is cleared for each, so one
    // message cannot satisfy both checks.
    for (int layer : {32, -1})
    {
        console.Clear();
        EXPECT_EQ("", m_Tags->LayerToName(layer));
        EXPECT_NE(std::string::npos, console.Text().find("Layer index out of bounds")) << layer;
    }
}

TEST_F(TagManagerTest, StoredTagsTakeNumbersFrom20000AndDuplicatesKeepTheBuiltin)
{
    StoredTags stored;
    // The empty name uses up no number: A gets 20000, B 20001 and Player 20002. Since Player is
    // built in, its name still leads to 6, while the number 20002 leads back to the name.
    stored.tags = {"A", "", "B", "Player"};
    stored.layers.resize(32);
    stored.sortingLayers = {Layer("Default", 0)};
    ConsoleCapture console;
    ASSERT_TRUE(Read(stored));
    EXPECT_EQ(20000, m_Tags->NameToTag("A"));
    EXPECT_EQ(20001, m_Tags->NameToTag("B"));
    EXPECT_EQ(6, m_Tags->NameToTag("Player"));
    EXPECT_EQ("Player", m_Tags->TagToName(20002));
    EXPECT_NE(std::string::npos, console.Text().find("Default GameObject Tag: Player already registered"));

    // Writing stores the project tags in number order, empty names gone.
    std::vector<uint8_t> written = WriteObjectBytes(*m_Tags);
    StoredTags reread;
    ASSERT_TRUE(ReadStreamed<StreamedReader>(written, reread));
    EXPECT_EQ((Names{"A", "B", "Player"}), reread.tags);
    // The stored layers were all blank, yet the written list has the built-in names, because the
    // manager writes its own table.
    ASSERT_EQ(32u, reread.layers.size());
    EXPECT_EQ("Ignore Raycast", reread.layers[2]);
}

TEST_F(TagManagerTest, StoredLayersRegisterFromEightAndShortListsStopAtTheirEnd)
{
    StoredTags stored;
    stored.layers.resize(32);
    stored.layers[8] = "Ground";
    stored.sortingLayers = {Layer("Default", 0)};
    ASSERT_TRUE(Read(stored));
    EXPECT_EQ(8, m_Tags->NameToLayer("Ground"));
    // Blank entries from 8 up are registered under the empty name, and the lowest of them answers
    // the lookup.
    EXPECT_EQ(9, m_Tags->NameToLayer("")) << "the lowest unnamed project layer";

    // Ten entries, so registration stops after layer 9. Both project layers in the list have
    // names, and the blanks at 0 to 7 belong to built-in layers and are not registered.
    stored.layers = {"", "", "", "", "", "", "", "", "Ground", "Water Surface"};
    ASSERT_TRUE(Read(stored));
    EXPECT_EQ(9, m_Tags->NameToLayer("Water Surface"));
    EXPECT_EQ(-1, m_Tags->NameToLayer("")) << "layers past the stored list are not registered";
    EXPECT_EQ("Default", m_Tags->LayerToName(0)) << "built-ins come from the reset, not the stored list";

    // Layers 8 to 31 all get the same name. The first keeps the lookup by name, the later ones log
    // the clash but still answer by number, and entries from 32 on are more than there are layers.
    stored.layers.assign(40, EngineString("Extra"));
    ConsoleCapture console;
    ASSERT_TRUE(Read(stored));
    EXPECT_NE(std::string::npos, console.Text().find("Default GameObject BitMask: Extra already registered"));
    EXPECT_EQ(8, m_Tags->NameToLayer("Extra"));
    EXPECT_EQ("Extra", m_Tags->LayerToName(31));
}

TEST_F(TagManagerTest, SortingLayerValuesAreRelativeToDefault)
{
    StoredTags stored;
    stored.layers.resize(32);
    // A value is the position in the list minus the position of Default. Default is at 1 here, so
    // positions 0, 1 and 2 give -1, 0 and 1.
    stored.sortingLayers = {Layer("Back", 5), Layer("Default", 0), Layer("Front", 9)};
    ASSERT_TRUE(Read(stored));
    EXPECT_EQ(-1, m_Tags->SortingLayerValueFromID(5));
    EXPECT_EQ(0, m_Tags->SortingLayerValueFromID(0));
    EXPECT_EQ(1, m_Tags->SortingLayerValueFromID(9));
    // An unknown ID gets the same value as Default, so the value alone cannot show whether an ID
    // exists; IsSortingLayerIDValid can.
    EXPECT_EQ(0, m_Tags->SortingLayerValueFromID(77));
    EXPECT_TRUE(m_Tags->IsSortingLayerIDValid(9));
    EXPECT_FALSE(m_Tags->IsSortingLayerIDValid(77));

    // With no stored Default one is put at the front, which moves Back from position 0 to 1 and
    // makes its value 1.
    stored.sortingLayers = {Layer("Back", 5), Layer("Front", 9)};
    ASSERT_TRUE(Read(stored));
    ASSERT_EQ(3u, m_Tags->GetSortingLayers().size());
    EXPECT_EQ("Default", m_Tags->GetSortingLayers()[0].name);
    EXPECT_EQ(1, m_Tags->SortingLayerValueFromID(5));
}

TEST_F(TagManagerTest, TypeTreeDrivenReadOfFirstVersionTakesUserLayersOnly)
{
    StoredTagsVersion1 stored;
    stored.tags = {"Enemy"};
    // A name stored for a built-in layer is ignored, so layer 2 keeps its built-in name below,
    // while layer 9 takes its stored one.
    stored.layers[2] = "Renamed Builtin";
    stored.layers[9] = "Ground";
    TypeTree tree;
    GenerateTypeTree(stored, tree);
    ASSERT_TRUE(ReadObjectSafe(*m_Tags, tree, WriteStreamed(stored)));
    EXPECT_EQ("Ground", m_Tags->LayerToName(9));
    EXPECT_EQ("Ignore Raycast", m_Tags->LayerToName(2));
    EXPECT_EQ(20000, m_Tags->NameToTag("Enemy"));
    EXPECT_EQ(0, m_Tags->SortingLayerValueFromID(0));
    EXPECT_EQ(1u, m_Tags->GetSortingLayers().size()) << "no stored sorting layers: the default alone";
}

TEST_F(TagManagerTest, TypeTreeDrivenReadOfCurrentVersionMatchesStreamedRead)
{
    StoredTags stored;
    stored.tags = {"Enemy"};
    // Nine entries, so the list ends at layer 8, the first project layer.
    stored.layers = {"", "", "", "", "", "", "", "", "Ground"};
    stored.sortingLayers = {Layer("Back", 5), Layer("Default", 0)};
    TypeTree tree;
    GenerateTypeTree(stored, tree);
    ASSERT_TRUE(ReadObjectSafe(*m_Tags, tree, WriteStreamed(stored)));
    EXPECT_EQ(20000, m_Tags->NameToTag("Enemy"));
    EXPECT_EQ(8, m_Tags->NameToLayer("Ground"));
    // Back is at position 0 and Default at 1, which gives 0 - 1 = -1, as in the streamed read.
    EXPECT_EQ(-1, m_Tags->SortingLayerValueFromID(5));
}
} // namespace

/*
 * Checks that the name of a NamedObject survives being set, written out and read back. The fixture
 * gives each test a fresh TestAsset with a run-time ID, and DeleteObject takes it down afterwards.
 * The tests then move the name through SetName and the byte helpers, so both the text in memory
 * and its stored layout are pinned.
 */
#include <gtest/gtest.h>

#include "Runtime/Core/Memory/Memory.h"
#include "Runtime/Objects/NamedObject.h"
#include "Runtime/Objects/ObjectRegistry.h"
#include "Tests/Runtime/Objects/BehaviourTestSupport.h"

namespace
{
// An asset class from another subsystem, standing on NamedObject alone.
class TestAsset : public NamedObject
{
public:
    TestAsset() : NamedObject(kMemBaseObject, kCreateObjectDefault) {}
    int GetClassIDVirtual() const override { return kClassTextAsset; }
};

class NamedObjectTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // The memory is taken under the same label that the TestAsset constructor hands to
        // NamedObject, and the object is then built in place.
        void* memory = AllocateWithLabel(sizeof(TestAsset), 16, kMemBaseObject);
        m_Asset = new (memory) TestAsset();
        TakeNextRuntimeInstanceID(*m_Asset);
    }
    void TearDown() override { DeleteObject(m_Asset); }
    TestAsset* m_Asset = nullptr;
};

TEST_F(NamedObjectTest, StartsEmptyAndSettingTheSameNameKeepsTheText)
{
    EXPECT_STREQ("", m_Asset->GetName());
    m_Asset->SetName("harpoon");
    const char* stored = m_Asset->GetName();
    m_Asset->SetName("harpoon");
    // Compares the pointers, not the text.
    EXPECT_EQ(stored, m_Asset->GetName()) << "an equal name is not interned again";
    m_Asset->SetName("net");
    EXPECT_STREQ("net", m_Asset->GetName());
}

TEST_F(NamedObjectTest, WritesLengthBytesAndPaddingAndReadsBack)
{
    m_Asset->SetName("diver1");
    std::vector<uint8_t> bytes = WriteObjectBytes(*m_Asset);
    // Four little-endian length bytes and six characters make 10, so two zero bytes follow to
    // reach 12.
    EXPECT_EQ((std::vector<uint8_t>{6, 0, 0, 0, 'd', 'i', 'v', 'e', 'r', '1', 0, 0}), bytes);

    m_Asset->SetName("other");
    ASSERT_TRUE(ReadObjectBytes(*m_Asset, bytes));
    EXPECT_STREQ("diver1", m_Asset->GetName());
}

TEST_F(NamedObjectTest, ReadsUnpaddedNameAndDescribesItAsString)
{
    // 4 + 4 is already a multiple of four.
    std::vector<uint8_t> bytes = {4, 0, 0, 0, 'B', 'a', 's', 'e'};
    ASSERT_TRUE(ReadObjectBytes(*m_Asset, bytes));
    EXPECT_STREQ("Base", m_Asset->GetName());
    TypeTree tree;
    GenerateObjectTypeTree(*m_Asset, tree, kNoTransferFlags);
    TypeTreeIterator name = tree.Root().FindDescendant("m_Name");
    ASSERT_FALSE(name.IsEnd());
    EXPECT_STREQ("string", name.TypeName());
}
} // namespace

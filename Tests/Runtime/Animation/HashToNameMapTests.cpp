// The controller's table of strings: first name per hash, sorted writes, reads that empty the map,
// and the stored layout.
#include <gtest/gtest.h>

#include "Runtime/Animation/HashToNameMap.h"
#include "Runtime/Serialization/StreamedReader.h"
#include "Runtime/Serialization/TypeTreeBuilder.h"
#include "Tests/Runtime/Serialization/SerializationTestSupport.h"

namespace
{
struct StringTableOwner
{
    HashToNameMap m_TOS;
    static const char* GetTypeString() { return "Owner"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer) { transfer.Transfer(m_TOS, "m_TOS"); }
};

// A stream of (hash, name) pairs in the given order, as another writer might have stored them.
std::vector<uint8_t> PairStream(std::initializer_list<std::pair<uint32_t, const char*>> pairs)
{
    return StreamedBytes(
        [&](StreamedWriter& writer)
        {
            int32_t count = int32_t(pairs.size());
            writer.Transfer(count, "size");
            for (auto pair : pairs)
            {
                std::pair<uint32_t, EngineString> element(pair.first, pair.second);
                writer.Transfer(element, "data");
            }
        });
}
} // namespace

TEST(HashToNameMapTest, InsertKeepsTheFirstName)
{
    HashToNameMap map;
    EXPECT_TRUE(map.Insert(7, "Speed"));
    EXPECT_FALSE(map.Insert(7, "Other"));
    ASSERT_NE(map.end(), map.Find(7));
    EXPECT_EQ("Speed", map.Find(7)->second);
    EXPECT_EQ(map.end(), map.Find(8));
}

TEST(HashToNameMapTest, ReadKeepsFirstNameOfARepeatedHashAndEmptiesTheMap)
{
    const std::vector<uint8_t> bytes = PairStream({{0x90000000u, "Jump"}, {3, "Speed"}, {0x90000000u, "Later"}});
    StringTableOwner owner;
    owner.m_TOS.Insert(55, "Stale");
    ASSERT_TRUE(ReadStreamed<StreamedReader>(bytes, owner));
    EXPECT_EQ(2u, owner.m_TOS.size());
    EXPECT_EQ("Jump", owner.m_TOS.Find(0x90000000u)->second);
    EXPECT_EQ(owner.m_TOS.end(), owner.m_TOS.Find(55));

    // Written back sorted by hash (compared unsigned), the repeated pair gone.
    EXPECT_EQ(PairStream({{3, "Speed"}, {0x90000000u, "Jump"}}), WriteStreamed(owner));
}

TEST(HashToNameMapTest, StoredLayoutIsAMapOfHashStringPairs)
{
    StringTableOwner owner;
    TypeTree tree;
    GenerateTypeTree(owner, tree);
    TypeTreeIterator tos = tree.Root().FindDescendant("m_TOS");
    ASSERT_FALSE(tos.IsEnd());
    EXPECT_STREQ("map", tos.TypeName());
    TypeTreeIterator pair = tos.FindDescendant("Array.data");
    ASSERT_FALSE(pair.IsEnd());
    EXPECT_STREQ("pair", pair.TypeName());
    EXPECT_STREQ("unsigned int", pair.FindDescendant("first").TypeName());
    EXPECT_STREQ("string", pair.FindDescendant("second").TypeName());
}

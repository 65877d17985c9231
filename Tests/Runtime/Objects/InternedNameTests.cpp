/*
 * Checks the table of common strings and the name handles built on it. Text found in the table is
 * referenced in place, without allocation or counting; other text gets a heap block with a 4-byte
 * header in front that holds the memory label and a 16-bit reference count. The tests follow a
 * handle through interning, copying and release, including self-assignment, a full count and use
 * from several threads.
 */
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "Runtime/Core/Memory/Memory.h"
#include "Runtime/Objects/CommonStrings.h"
#include "Runtime/Objects/InternedName.h"

namespace
{
TEST(CommonStrings, BlockOffsetsArePartOfTheFileFormat)
{
    struct Case
    {
        const char* text;
        size_t offset;
    };
    // Entries lie back to back with their terminators, so inserting or resizing one shifts all
    // later offsets. "Array" at 49 takes 6 bytes, which puts "Base" at 55.
    const Case cases[] = {{"AABB", 0},     {"Array", 49},     {"Base", 55},
                          {"int", 222},    {"m_Name", 427},   {"PPtr<Object>", 633},
                          {"string", 840}, {"vector", 981},   {"m_ScriptingClassIdentifier", 1015},
                          {"", 1042}};
    for (const Case& c : cases)
    {
        std::string copy = c.text; // a pointer outside the block
        const char* found = CommonStringLookup(copy.c_str());
        ASSERT_NE(nullptr, found) << c.text;
        EXPECT_EQ(c.offset, size_t(found - GetCommonStringTable())) << c.text;
    }
    EXPECT_EQ(GetCommonStringTable() + 1042, CommonEmptyString());
}

TEST(CommonStrings, EveryEntryIsFoundAndOthersAreNot)
{
    int entries = 0;
    const char* block = GetCommonStringTable();
    // Steps over each text and its terminator. The empty string at the end still advances by one
    // byte, so the loop finishes.
    for (const char* text = block; text < block + kCommonStringTableSize; text += std::strlen(text) + 1)
    {
        std::string copy = text;
        EXPECT_EQ(text, CommonStringLookup(copy.c_str()));
        ++entries;
    }
    EXPECT_EQ(100, entries);
    // The lookup is case sensitive, and null is accepted as not found.
    EXPECT_EQ(nullptr, CommonStringLookup("Int"));
    EXPECT_EQ(nullptr, CommonStringLookup("m_name"));
    EXPECT_EQ(nullptr, CommonStringLookup(nullptr));
    const char* intEntry = GetCommonStringTable() + 222;
    EXPECT_EQ(intEntry, CommonStringLookup(intEntry)) << "a block pointer comes back as is";
}

TEST(InternedName, CommonTextCostsNothing)
{
    uint64_t before = GetLabelAllocationCount(kMemBaseObject);
    InternedName name;
    // The temporary string dies after this statement, so the handle must point into the table and
    // not at the argument.
    InternNameString(name, std::string("int").c_str(), kMemBaseObject);
    EXPECT_EQ((GetCommonStringTable() + 222), name.c_str());
    EXPECT_TRUE(name.IsCommonString());
    // Table text has no header to count in, so it reports 0, and releasing one handle leaves its
    // copy intact.
    EXPECT_EQ(0, name.GetReferenceCount());
    InternedName copy(name);
    name.Release();
    EXPECT_EQ(nullptr, name.c_str());
    EXPECT_EQ((GetCommonStringTable() + 222), copy.c_str());
    InternNameString(copy, "", kMemBaseObject);
    EXPECT_EQ(CommonEmptyString(), copy.c_str());
    EXPECT_EQ(before, GetLabelAllocationCount(kMemBaseObject));
}

TEST(InternedName, HeapTextIsCountedAndFreedOnceUnderItsLabel)
{
    InternedName a;
    InternedName b;
    InternNameString(a, "Diver", kMemBaseObject);
    InternNameString(b, "Diver", kMemBaseObject);
    EXPECT_NE(a.c_str(), b.c_str()) << "same text interned twice: two blocks";
    EXPECT_EQ(1, a.GetReferenceCount());
    // The block begins with the header, so it is the header that is 16-byte aligned, not the text.
    EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(a.c_str() - 4) % 16);

    uint32_t header;
    std::memcpy(&header, a.c_str() - 4, 4);
    // The label sits in the upper 16 bits, above the count.
    EXPECT_EQ(uint32_t(kMemBaseObject), header >> 16);

    InternedName c;
    c.CopyFrom(a);
    EXPECT_EQ(a.c_str(), c.c_str());
    EXPECT_EQ(2, a.GetReferenceCount());
    // c keeps the block alive on its own from here on.
    a.Release();
    EXPECT_EQ(1, c.GetReferenceCount());
    EXPECT_STREQ("Diver", c.c_str());
    c.InitEmpty();
    EXPECT_EQ(CommonEmptyString(), c.c_str());
}

TEST(InternedName, InterningItsOwnTextIsSafe)
{
    InternedName name;
    InternNameString(name, "Harpoon", kMemBaseObject);
    // The source text lives in the block being replaced, so it has to be copied before the old
    // reference is dropped.
    InternNameString(name, name.c_str(), kMemBaseObject);
    EXPECT_STREQ("Harpoon", name.c_str());
    EXPECT_EQ(1, name.GetReferenceCount());
}

// The count has 16 bits under the label. A copy of a saturated handle gets a block of its own rather
// than carrying into the label, which would free the block under a wrong label or never.
TEST(InternedName, ReferenceCountNeverReachesTheLabelBits)
{
    InternedName original;
    InternNameString(original, "Shark", kMemBaseObject);
    // Together with the original this makes 65535 holders, the largest value 16 bits can hold.
    std::vector<InternedName> copies(65534);
    for (InternedName& copy : copies)
        copy.CopyFrom(original);
    EXPECT_EQ(65535, original.GetReferenceCount());

    InternedName overflow;
    // One more increment would give 0x10000 and change the label, so this copy starts a new block
    // with a count of 1.
    overflow.CopyFrom(original);
    EXPECT_NE(original.c_str(), overflow.c_str());
    EXPECT_STREQ("Shark", overflow.c_str());
    EXPECT_EQ(1, overflow.GetReferenceCount());
    uint32_t header;
    std::memcpy(&header, original.c_str() - 4, 4);
    EXPECT_EQ(uint32_t(kMemBaseObject), header >> 16);
    std::memcpy(&header, overflow.c_str() - 4, 4);
    EXPECT_EQ(uint32_t(kMemBaseObject), header >> 16);
}

TEST(InternedName, CopiesAndReleasesOnManyThreads)
{
    InternedName shared;
    InternNameString(shared, "Barracuda", kMemBaseObject);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
    {
        threads.emplace_back([&shared] {
            for (int i = 0; i < 20000; ++i)
            {
                // Each pass adds a reference and drops it again, 80000 times over four threads. A
                // lost update would leave the final count different from 1 or free the block too
                // early.
                InternedName copy(shared);
                ASSERT_STREQ("Barracuda", copy.c_str());
            }
        });
    }
    // The threads use shared by reference, so they must end before its count is read and before it
    // goes out of scope.
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(1, shared.GetReferenceCount());
}
} // namespace

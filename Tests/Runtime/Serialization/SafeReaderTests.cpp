/*
 * Checks how SafeReader fills current structures from bytes whose layout is described by a stored
 * type tree. Most tests write one structure, keep its tree and bytes, and read them into another
 * whose fields differ in order, name, type or presence. Fields are matched by name, so those the
 * stored data lacks keep their values and stored fields nobody asks for are stepped over. Other
 * tests hand the reader prepared bytes with reversed order or impossible counts, or use its
 * statistics to bound the work per array element. Conversion functions and renames are global
 * state, which the fixture sets up and clears around each test.
 */
#include <gtest/gtest.h>

#include <vector>

#include "Runtime/Core/Memory/EngineString.h"
#include "Runtime/Serialization/ConversionFunctions.h"
#include "Runtime/Serialization/FieldRenameTable.h"
#include "Tests/Runtime/Serialization/EverythingFixture.h"
#include "Tests/Support/ConsoleCapture.h"

namespace
{
// The cleanup keeps a rename registered by one test from reaching the next, which matters because
// one test depends on there being no rename.
class SafeReaderTest : public testing::Test
{
protected:
    void SetUp() override { RegisterStandardConversionFunctions(); }
    void TearDown() override
    {
        ClearConversionFunctions();
        CleanupFieldRenameTable();
    }
};

// The layout a file was written with...
struct OldCamera
{
    bool m_Enabled = true;
    bool m_Ortho = true;
    float m_Depth = 5;
    // Strings of different lengths in front of fields that are still read: to reach m_Short the
    // reader has to walk over them, since no fixed offset leads there.
    std::vector<EngineString> m_Dropped = {"gone", "also gone"};
    int16_t m_Short = -2;
    int32_t m_Removed = 77;
    std::vector<int32_t> m_Values = {10, 20, 30};
    static const char* GetTypeString() { return "Camera"; }
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(2);
        transfer.Transfer(m_Enabled, "m_Enabled");
        transfer.Transfer(m_Ortho, "is ortho graphic");
        // Two one-byte fields are followed by padding, so that m_Depth starts on a multiple of
        // four.
        transfer.Align();
        transfer.Transfer(m_Depth, "m_Depth");
        transfer.Transfer(m_Dropped, "m_Dropped");
        transfer.Transfer(m_Short, "m_Short");
        transfer.Align();
        transfer.Transfer(m_Removed, "m_Removed");
        transfer.Transfer(m_Values, "m_Values");
    }
};

// ...and the layout of the current code: fields reordered, one renamed, one retyped, one new.
struct Camera
{
    // The defaults differ from what OldCamera stores, so a field that was not read is noticed.
    float m_Depth = 0;
    bool m_Orthographic = false;
    bool m_Enabled = false;
    // Stored as int16_t. The value -2 has to keep its sign when it is widened.
    int32_t m_Short = 0;
    std::vector<int32_t> m_Values;
    int32_t m_New = 99;
    // Both version flags start opposite to what the tests expect, so they show that the questions
    // were really answered.
    bool versionAtMost2 = false;
    bool versionMatches = true;
    static const char* GetTypeString() { return "Camera"; }
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(3);
        versionAtMost2 = transfer.FileVersionAtMost(2);
        // The question is put to SafeReader alone. For another transfer type the branch is
        // discarded at compile time, so that type need not offer the method.
        if constexpr (std::is_same_v<TransferFunction, SafeReader>)
            versionMatches = transfer.FileVersionMatchesExpected();
        transfer.Transfer(m_Depth, "m_Depth");
        transfer.Transfer(m_Orthographic, "orthographic");
        transfer.Transfer(m_Enabled, "m_Enabled");
        transfer.Align();
        transfer.Transfer(m_Short, "m_Short");
        transfer.Transfer(m_Values, "m_Values");
        transfer.Transfer(m_New, "m_New");
    }
};

// Takes a non-const reference because the Transfer methods it leads to are not const.
template <class T>
TypeTree TreeOf(T& value)
{
    TypeTree tree;
    GenerateTypeTree(value, tree);
    return tree;
}
} // namespace

// The stored version is 2 and the code declares 3, so "at most 2" holds and "matches" does not.
// The rename is registered before the read because the field is looked up while Camera transfers.
TEST_F(SafeReaderTest, ReadsAnOlderLayoutByName)
{
    RegisterRenamedField("Camera", "is ortho graphic", "orthographic");
    OldCamera old;
    TypeTree stored = TreeOf(old);
    std::vector<uint8_t> bytes = WriteStreamed(old);
    Camera camera;
    bool failed = true;
    ReadSafe(stored, bytes, camera, kNoTransferFlags, &failed);
    EXPECT_FALSE(failed);
    EXPECT_EQ(camera.m_Depth, 5.0f);
    EXPECT_TRUE(camera.m_Orthographic);
    EXPECT_TRUE(camera.m_Enabled);
    EXPECT_EQ(camera.m_Short, -2);
    EXPECT_EQ(camera.m_Values, (std::vector<int32_t>{10, 20, 30}));
    EXPECT_EQ(camera.m_New, 99) << "a field missing from the stored data keeps its value";
    EXPECT_TRUE(camera.versionAtMost2);
    EXPECT_FALSE(camera.versionMatches);
}

// Without a rename "orthographic" has no counterpart in the stored tree, so the stored true must
// not arrive. The fields around it are still read.
TEST_F(SafeReaderTest, WithoutTheRenameTheFieldKeepsItsValue)
{
    OldCamera old;
    Camera camera;
    ReadSafe(TreeOf(old), WriteStreamed(old), camera);
    EXPECT_FALSE(camera.m_Orthographic);
    EXPECT_TRUE(camera.m_Enabled);
}

TEST_F(SafeReaderTest, OwnRenamesOfAReaderApplyToItsReadOnly)
{
    OldCamera old;
    SafeReadSession session(TreeOf(old), WriteStreamed(old));
    SafeReader& reader = session.Reader();
    // The rename goes into the table of this reader, and must be there before the transfer starts.
    reader.GetOwnRenameTable().Add("Camera", "is ortho graphic", "orthographic");
    Camera camera;
    reader.Transfer(camera, "Base");
    session.End();
    EXPECT_TRUE(camera.m_Orthographic);
}

TEST_F(SafeReaderTest, LastFieldFlagFollowsEnterAndLeave)
{
    OldCamera old;
    SafeReadSession session(TreeOf(old), WriteStreamed(old));
    SafeReader& reader = session.Reader();
    // Enters the root by hand so that single fields can be read from it. LeaveField below closes
    // it before the session ends.
    ASSERT_EQ(reader.EnterField("Base", "Camera", nullptr, true), SafeReader::kFieldMatches);
    float depth = 0;
    reader.Transfer(depth, "m_Depth");
    EXPECT_TRUE(reader.DidReadLastField());
    int32_t absent = 3;
    reader.Transfer(absent, "m_Absent");
    EXPECT_FALSE(reader.DidReadLastField());
    EXPECT_EQ(absent, 3);
    // A missing byte block sets the count to 0, unlike the missing integer above, which keeps its
    // 3. A caller can then go on to read that many bytes without a stale size.
    uint32_t byteCount = 5;
    reader.TransferTypelessDataHeader(byteCount, "m_NoBytes");
    EXPECT_EQ(byteCount, 0u);
    reader.LeaveField();
    session.End();
}

// The root has no siblings to search, so a wrong name is written to the console and the object is
// read all the same.
TEST_F(SafeReaderTest, RootNameMismatchIsReportedAndTheReadGoesOn)
{
    ConsoleCapture console;
    OldCamera old;
    SafeReadSession session(TreeOf(old), WriteStreamed(old));
    SafeReader& reader = session.Reader();
    Camera camera;
    reader.Transfer(camera, "NotBase");
    session.End();
    EXPECT_NE(console.Text().find("name != m_OldBaseType.Name ()"), std::string::npos);
    EXPECT_EQ(camera.m_Depth, 5.0f);
}

namespace
{
// Puts an array of strings between two fields, for the reader of SmallWithoutSkipped to step over.
struct Small
{
    int32_t m_A = 0;
    std::vector<EngineString> m_Skipped;
    std::vector<int16_t> m_B;
    static const char* GetTypeString() { return "Small"; }
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_A, "m_A");
        transfer.Transfer(m_Skipped, "m_Skipped");
        transfer.Transfer(m_B, "m_B");
    }
};

// Asks for the last stored field first, so the reader must go forward past m_Skipped and then back
// to m_A.
struct SmallWithoutSkipped
{
    std::vector<int16_t> m_B;
    int32_t m_A = 0;
    static const char* GetTypeString() { return "Small"; }
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_B, "m_B");
        transfer.Transfer(m_A, "m_A");
    }
};
} // namespace

// The string count at offset 4 is 1 and its length at 8 is 2, so the text ends at 14 and is padded
// to 16. There m_B has its count of 2, then 00 05 for 5 and FF FE for -2. If the skipped count or
// length were not reversed too, the reader would never arrive at offset 16.
TEST_F(SafeReaderTest, SwappedDataReversesValuesAndCounts)
{
    Small layout;
    TypeTree stored = TreeOf(layout);
    // Big-endian: m_A, m_Skipped with one string "xy", m_B with two values.
    std::vector<uint8_t> bytes = {0x01, 0x02, 0x03, 0x04, 0, 0, 0, 1, 0, 0, 0, 2, 'x', 'y', 0, 0,
                                  0,    0,    0,    2,    0, 5, 0xFF, 0xFE};
    SmallWithoutSkipped value;
    bool failed = true;
    ReadSafe(stored, bytes, value, kTransferByteSwapped, &failed);
    EXPECT_FALSE(failed);
    EXPECT_EQ(value.m_A, 0x01020304);
    EXPECT_EQ(value.m_B, (std::vector<int16_t>{5, -2}));
}

TEST_F(SafeReaderTest, CountsThatCannotFitFailTheRead)
{
    Small layout;
    TypeTree stored = TreeOf(layout);
    struct Case
    {
        const char* what;
        size_t countAt;
        int32_t count;
    } cases[] = {
        {"an array count beyond the data", 8, 0x7FFFFFFF},
        {"an array count below zero", 8, -5},
        {"a count of a stepped-over array", 4, 0x40000000},
    };
    for (const Case& c : cases)
    {
        // A capture for each case, so a message from an earlier case cannot satisfy this one.
        ConsoleCapture console;
        // m_A, m_Skipped's count at 4 (no strings), m_B's count at 8 and its one element.
        std::vector<uint8_t> layoutBytes = {4, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 7, 0, 0, 0};
        std::memcpy(layoutBytes.data() + c.countAt, &c.count, 4);
        SmallWithoutSkipped value;
        // Old contents that the failed read has to remove, so that no stale values pass for loaded
        // ones.
        value.m_B = {1, 2, 3};
        bool failed = false;
        ReadSafe(stored, layoutBytes, value, kNoTransferFlags, &failed);
        EXPECT_TRUE(failed) << c.what;
        EXPECT_NE(console.Text().find("is corrupted"), std::string::npos) << c.what;
        // When the stepped-over array is the bad one, the test demands failure and a message but
        // leaves the contents of m_B open.
        if (c.countAt != 4)
        {
            EXPECT_TRUE(value.m_B.empty()) << c.what;
        }
    }
}

namespace
{
struct Names
{
    std::vector<EngineString> m_Names;
    static const char* GetTypeString() { return "Names"; }
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_Names, "m_Names");
    }
};

// String lengths cycle from 0 to 6, so the elements differ in size and the place of one cannot be
// computed from its index. Returns the statistics of the read for comparing the work at different
// counts.
SafeReader::Statistics ReadNames(size_t count)
{
    Names stored;
    for (size_t i = 0; i < count; ++i)
        stored.m_Names.push_back(EngineString(i % 7, 'a'));
    TypeTree tree = TreeOf(stored);
    std::vector<uint8_t> bytes = WriteStreamed(stored);
    Names read;
    SafeReader::Statistics statistics = ReadSafe(tree, bytes, read);
    EXPECT_EQ(read.m_Names, stored.m_Names);
    return statistics;
}
} // namespace

// A reader that started again from the first element each time would do about ten thousand times
// the work for a hundred times the elements. The factor of 101 leaves a little room above exact
// proportion.
TEST_F(SafeReaderTest, VariableSizeElementsCostTheSameEachInOrder)
{
    SafeReader::Statistics small = ReadNames(1000);
    SafeReader::Statistics large = ReadNames(100000);
    // A hundred times the elements, a hundred times the work: each element costs a name comparison
    // and steps over the one before it.
    EXPECT_LE(large.nameComparisons, small.nameComparisons * 101);
    EXPECT_LE(large.nodeSkips, small.nodeSkips * 101);
    EXPECT_LE(large.nodeSkips, 100000u * 3) << "a string is stepped over as its node and its array";
}

namespace
{
struct Pairs
{
    std::vector<std::pair<int32_t, EngineString>> m_Items;
    static const char* GetTypeString() { return "Pairs"; }
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_Items, "m_Items");
    }
};
} // namespace

// The pairs have strings of 1, 5 and 2 characters, so each starts at an offset that depends on the
// one before. The old element in the target must be replaced, not added to.
TEST_F(SafeReaderTest, CompositeElementsOfVariableSizeAreReadOneByOne)
{
    Pairs stored;
    stored.m_Items = {{1, "a"}, {2, "bbbbb"}, {3, "cc"}};
    Pairs read;
    read.m_Items = {{9, "old"}};
    bool failed = true;
    ReadSafe(TreeOf(stored), WriteStreamed(stored), read, kNoTransferFlags, &failed);
    EXPECT_FALSE(failed);
    EXPECT_EQ(read.m_Items, stored.m_Items);
}

TEST_F(SafeReaderTest, TheCurrentLayoutReadsBackEveryKindOfField)
{
    Everything original = MakeEverything();
    Everything copy;
    bool failed = true;
    ReadSafe(TreeOf(original), WriteStreamed(original), copy, kNoTransferFlags, &failed);
    EXPECT_FALSE(failed);
    ExpectSame(original, copy);
}

namespace
{
// The type name is the same for all element types, so two lists can differ in their elements while
// their roots still match.
template <class Element>
struct List
{
    std::vector<Element> m_Items;
    static const char* GetTypeString() { return "List"; }
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_Items, "m_Items");
    }
};
} // namespace

// Three elements with two named members each, and a limit of 6 + 3 * 3 = 15 name comparisons for
// the whole read.
TEST_F(SafeReaderTest, ArraysOfFixedStructuresAreReadByPosition)
{
    List<std::pair<int32_t, float>> stored;
    stored.m_Items = {{1, 0.5f}, {2, 1.5f}, {3, 2.5f}};
    List<std::pair<int32_t, float>> read;
    SafeReader::Statistics statistics = ReadSafe(TreeOf(stored), WriteStreamed(stored), read);
    EXPECT_EQ(read.m_Items, stored.m_Items);
    // "first" and "second" of each element, and no element is looked up by name.
    EXPECT_LE(statistics.nameComparisons, 6u + 3u * 3u);
}

// Stored elements are two bytes apart and target elements four, so source and destination advance
// by different steps. The negative values show that the sign survives.
TEST_F(SafeReaderTest, ArrayElementsStoredWithAnotherTypeAreConvertedEachInPlace)
{
    List<int16_t> stored;
    stored.m_Items = {-1, 2, -3};
    List<int32_t> read;
    ReadSafe(TreeOf(stored), WriteStreamed(stored), read);
    EXPECT_EQ(read.m_Items, (std::vector<int32_t>{-1, 2, -3}));
}

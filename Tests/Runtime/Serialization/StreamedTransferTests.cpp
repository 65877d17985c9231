#include <gtest/gtest.h>

#include <map>
#include <set>
#include <vector>

#include "Runtime/Core/Memory/EngineString.h"
#include "Runtime/Serialization/PersistentReferenceHooks.h"
#include "Tests/Runtime/Serialization/SerializationTestSupport.h"
#include "Tests/Support/ConsoleCapture.h"

namespace
{
struct Reference
{
    int32_t m_InstanceID = 0;
    static const char* GetTypeString() { return "PPtr<Object>"; }
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.TransferReference(m_InstanceID);
    }
    bool operator<(const Reference& other) const { return m_InstanceID < other.m_InstanceID; }
};

struct Everything
{
    bool m_Flag = false;
    uint8_t m_Byte = 0;
    int16_t m_Short = 0;
    uint16_t m_UShort = 0;
    int32_t m_Int = 0;
    uint32_t m_UInt = 0;
    float m_Float = 0;
    double m_Double = 0;
    int64_t m_Long = 0;
    uint64_t m_ULong = 0;
    EngineString m_Name;
    std::vector<float> m_Floats;
    dynamic_array<int16_t> m_Shorts{kMemSerialization};
    std::vector<EngineString> m_Names;
    std::map<int32_t, EngineString> m_Map;
    std::set<int32_t> m_Set;
    dynamic_array<uint8_t> m_Raw{kMemSerialization};
    Reference m_Target;

    static const char* GetTypeString() { return "Everything"; }
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_Flag, "m_Flag");
        transfer.Transfer(m_Byte, "m_Byte");
        transfer.Align();
        transfer.Transfer(m_Short, "m_Short");
        transfer.Transfer(m_UShort, "m_UShort");
        transfer.Transfer(m_Int, "m_Int");
        transfer.Transfer(m_UInt, "m_UInt");
        transfer.Transfer(m_Float, "m_Float");
        transfer.Transfer(m_Double, "m_Double");
        transfer.Transfer(m_Long, "m_Long");
        transfer.Transfer(m_ULong, "m_ULong");
        transfer.Transfer(m_Name, "m_Name");
        transfer.Transfer(m_Floats, "m_Floats");
        transfer.Transfer(m_Shorts, "m_Shorts");
        transfer.Align();
        transfer.Transfer(m_Names, "m_Names");
        transfer.Transfer(m_Map, "m_Map");
        transfer.Transfer(m_Set, "m_Set");
        uint32_t rawSize = uint32_t(m_Raw.size());
        transfer.TransferTypelessDataHeader(rawSize, "m_Raw");
        if constexpr (TransferFunction::kIsReading)
            m_Raw.resize_uninitialized(rawSize);
        transfer.TransferTypelessDataBody(rawSize, m_Raw.data());
        transfer.Transfer(m_Target, "m_Target");
    }
};

Everything MakeEverything()
{
    Everything value;
    value.m_Flag = true;
    value.m_Byte = 0xAB;
    value.m_Short = -2;
    value.m_UShort = 65534;
    value.m_Int = -123456;
    value.m_UInt = 0xDEADBEEF;
    value.m_Float = 1.5f;
    value.m_Double = -2.25;
    value.m_Long = -(int64_t(1) << 40);
    value.m_ULong = 0xFEDCBA9876543210ull;
    value.m_Name = "a name longer than the inline buffer of a string";
    value.m_Floats = {1, 2, 3};
    value.m_Shorts.push_back(7);
    value.m_Shorts.push_back(-7);
    value.m_Shorts.push_back(9);
    value.m_Names = {"one", "", "three"};
    value.m_Map = {{1, "x"}, {-5, "yy"}};
    value.m_Set = {4, 2, 9};
    for (uint8_t b : {1, 2, 3, 4, 5})
        value.m_Raw.push_back(b);
    value.m_Target.m_InstanceID = -42;
    return value;
}

void ExpectSame(const Everything& a, const Everything& b)
{
    EXPECT_EQ(a.m_Flag, b.m_Flag);
    EXPECT_EQ(a.m_Byte, b.m_Byte);
    EXPECT_EQ(a.m_Short, b.m_Short);
    EXPECT_EQ(a.m_UShort, b.m_UShort);
    EXPECT_EQ(a.m_Int, b.m_Int);
    EXPECT_EQ(a.m_UInt, b.m_UInt);
    EXPECT_EQ(a.m_Float, b.m_Float);
    EXPECT_EQ(a.m_Double, b.m_Double);
    EXPECT_EQ(a.m_Long, b.m_Long);
    EXPECT_EQ(a.m_ULong, b.m_ULong);
    EXPECT_EQ(a.m_Name, b.m_Name);
    EXPECT_EQ(a.m_Floats, b.m_Floats);
    ASSERT_EQ(a.m_Shorts.size(), b.m_Shorts.size());
    for (size_t i = 0; i < a.m_Shorts.size(); ++i)
        EXPECT_EQ(a.m_Shorts[i], b.m_Shorts[i]);
    EXPECT_EQ(a.m_Names, b.m_Names);
    EXPECT_EQ(a.m_Map, b.m_Map);
    EXPECT_EQ(a.m_Set, b.m_Set);
    ASSERT_EQ(a.m_Raw.size(), b.m_Raw.size());
    EXPECT_EQ(std::memcmp(a.m_Raw.data(), b.m_Raw.data(), a.m_Raw.size()), 0);
    EXPECT_EQ(a.m_Target.m_InstanceID, b.m_Target.m_InstanceID);
}

// Reverses every value of a stream written by WriteStreamed for Everything, to build the input of the
// byte-swapped reader by hand: the value widths in stream order.
std::vector<uint8_t> SwapEverything(std::vector<uint8_t> bytes, const Everything& value)
{
    size_t at = 0;
    auto swap = [&](size_t width) {
        std::reverse(bytes.begin() + at, bytes.begin() + at + width);
        at += width;
    };
    auto align = [&] { at = (at + 3) & ~size_t(3); };
    at += 2;
    align();
    swap(2), swap(2), swap(4), swap(4), swap(4), swap(8), swap(8), swap(8);
    swap(4), at += value.m_Name.size(), align();
    swap(4);
    for (size_t i = 0; i < value.m_Floats.size(); ++i)
        swap(4);
    swap(4);
    for (size_t i = 0; i < value.m_Shorts.size(); ++i)
        swap(2);
    align();
    swap(4);
    for (const EngineString& name : value.m_Names)
        swap(4), at += name.size(), align();
    swap(4);
    for (const auto& pair : value.m_Map)
        swap(4), swap(4), at += pair.second.size(), align();
    swap(4);
    for (size_t i = 0; i < value.m_Set.size(); ++i)
        swap(4);
    swap(4), at += value.m_Raw.size(), align();
    swap(4), swap(8);
    EXPECT_EQ(at, bytes.size());
    return bytes;
}
} // namespace

TEST(StreamedTransfer, EveryKindOfFieldSurvivesAWriteAndARead)
{
    Everything original = MakeEverything();
    std::vector<uint8_t> bytes = WriteStreamed(original);
    for (uint64_t blockSize : {uint64_t(4), uint64_t(8), uint64_t(256)})
    {
        Everything copy;
        ASSERT_TRUE(ReadStreamed<StreamedReader>(bytes, copy, kNoTransferFlags, blockSize)) << blockSize;
        ExpectSame(original, copy);
    }
}

TEST(StreamedTransfer, SwappedReaderReversesEveryValue)
{
    Everything original = MakeEverything();
    std::vector<uint8_t> swapped = SwapEverything(WriteStreamed(original), original);
    Everything copy;
    ASSERT_TRUE(ReadStreamed<SwappedReader>(swapped, copy));
    ExpectSame(original, copy);
}

TEST(StreamedTransfer, StringsArePaddedToFourBytes)
{
    struct Case
    {
        const char* text;
        size_t streamSize;
    } cases[] = {{"", 4}, {"abcd", 8}, {"abcde", 12}};
    for (const Case& c : cases)
    {
        EngineString text = c.text;
        std::vector<uint8_t> bytes = WriteStreamed(text);
        ASSERT_EQ(bytes.size(), c.streamSize) << c.text;
        for (size_t i = 4 + text.size(); i < bytes.size(); ++i)
            EXPECT_EQ(bytes[i], 0) << c.text;
    }
}

TEST(StreamedTransfer, CountsThatCannotFitFailTheReadOnceAndAllocateNothing)
{
    ConsoleCapture console;
    struct Case
    {
        const char* what;
        int32_t count;
    } cases[] = {{"a count far beyond the data", 0x7FFFFFF0}, {"a negative count", -1}, {"one too many", 3}};
    for (const Case& c : cases)
    {
        console.Clear();
        std::vector<uint8_t> bytes(4 + 8);
        std::memcpy(bytes.data(), &c.count, 4);
        std::vector<int32_t> values = {9};
        EXPECT_FALSE(ReadStreamed<StreamedReader>(bytes, values)) << c.what;
        EXPECT_TRUE(values.empty()) << c.what;
        const std::string& text = console.Text();
        EXPECT_NE(text.find("The file 'test.bytes' is corrupted! Remove it and launch zentu again!"), std::string::npos)
            << c.what;
        EXPECT_EQ(text.find("is corrupted", text.find("is corrupted") + 1), std::string::npos) << c.what;
    }
}

TEST(StreamedTransfer, BoolsReadAsZeroOrOne)
{
    std::vector<uint8_t> bytes = {2};
    bool value = false;
    ReadStreamed<StreamedReader>(bytes, value);
    uint8_t asByte;
    std::memcpy(&asByte, &value, 1);
    EXPECT_EQ(asByte, 1);
}

namespace
{
int32_t FileToInstance(int32_t fileID, int64_t pathID)
{
    return fileID == 0 && pathID == 0 ? 0 : int32_t(fileID * 1000 + pathID);
}
void InstanceToFile(int32_t instanceID, int32_t& fileID, int64_t& pathID)
{
    fileID = instanceID / 1000;
    pathID = instanceID % 1000;
}
} // namespace

TEST(StreamedTransfer, ReferencesUseTheFileFormOnlyWhenAsked)
{
    PersistentReferenceHooks hooks;
    hooks.fileIDAndPathIDToInstanceID = &FileToInstance;
    hooks.instanceIDToFileIDAndPathID = &InstanceToFile;
    SetPersistentReferenceHooks(hooks);

    Reference reference;
    reference.m_InstanceID = 2005;
    std::vector<uint8_t> fileForm = WriteStreamed(reference, kTransferFileIDs);
    ASSERT_EQ(fileForm.size(), 12u);
    int32_t fileID;
    int64_t pathID;
    std::memcpy(&fileID, fileForm.data(), 4);
    std::memcpy(&pathID, fileForm.data() + 4, 8);
    EXPECT_EQ(fileID, 2);
    EXPECT_EQ(pathID, 5);
    Reference read;
    ASSERT_TRUE(ReadStreamed<StreamedReader>(fileForm, read, kTransferFileIDs));
    EXPECT_EQ(read.m_InstanceID, 2005);

    std::vector<uint8_t> memoryForm = WriteStreamed(reference);
    std::memcpy(&fileID, memoryForm.data(), 4);
    std::memcpy(&pathID, memoryForm.data() + 4, 8);
    EXPECT_EQ(fileID, 2005);
    EXPECT_EQ(pathID, 0);

    SetPersistentReferenceHooks(PersistentReferenceHooks());
}

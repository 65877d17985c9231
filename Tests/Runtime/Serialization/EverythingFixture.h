/*
 * Provides one value that exercises the transfer functions over scalars, strings, containers, raw
 * bytes and a reference. MakeEverything fills it, a test sends it through a writer and a reader by
 * way of Transfer, and ExpectSame compares the result with the source. Transfer serves both
 * directions, so its order of calls is the stored layout.
 */
#pragma once
// A value with a field of every kind the transfers know, for round trips through each reader.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <vector>

#include "Runtime/Core/Memory/EngineString.h"
#include "Tests/Runtime/Serialization/SerializationTestSupport.h"

// A new field needs a line in Transfer, a value in MakeEverything and a check in ExpectSame;
// without the last, a lost value would go unnoticed.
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
    TestReference m_Target;

    static const char* GetTypeString() { return "Everything"; }
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_Flag, "m_Flag");
        transfer.Transfer(m_Byte, "m_Byte");
        // The two one-byte fields before this leave the position off a wider boundary. Readers and
        // writers run the same call, so they skip the same padding.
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
        // When writing, this is the real size; when reading, the header call replaces it with the
        // stored size.
        uint32_t rawSize = uint32_t(m_Raw.size());
        transfer.TransferTypelessDataHeader(rawSize, "m_Raw");
        // The array must have its final size before the body is transferred, because data() below
        // is the destination and resizing can move it.
        if constexpr (TransferFunction::kIsReading)
            m_Raw.resize_uninitialized(rawSize);
        transfer.TransferTypelessDataBody(rawSize, m_Raw.data());
        transfer.Transfer(m_Target, "m_Target");
    }
};

// Each field with an initializer of zero or false gets a different value here, so a field that is
// skipped in a round trip fails the comparison.
inline Everything MakeEverything()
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
    // Needs more than 32 bits, so a cut to 32 bits would lose the value.
    value.m_Long = -(int64_t(1) << 40);
    value.m_ULong = 0xFEDCBA9876543210ull;
    value.m_Name = "a name longer than the inline buffer of a string";
    value.m_Floats = {1, 2, 3};
    value.m_Shorts.push_back(7);
    value.m_Shorts.push_back(-7);
    // Three elements take 6 bytes, which is not a multiple of four, so the Align after m_Shorts
    // has padding to deal with.
    value.m_Shorts.push_back(9);
    value.m_Names = {"one", "", "three"};
    value.m_Map = {{1, "x"}, {-5, "yy"}};
    value.m_Set = {4, 2, 9};
    for (uint8_t b : {1, 2, 3, 4, 5})
        value.m_Raw.push_back(b);
    value.m_Target.m_InstanceID = -42;
    return value;
}

inline void ExpectSame(const Everything& a, const Everything& b)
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
    // ASSERT leaves this function on a size mismatch, before the loop could index past the end of
    // b. It does not stop the calling test.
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

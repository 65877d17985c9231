/*
 * Checks how vertex channels are laid out in one memory block and how their contents survive
 * resizing, copying, format conversion and byte swapping. Resize takes a vertex count, channels to
 * add, a channel mask for each stream and the channel formats, and works out strides and offsets
 * from them. Tests then write through channel pointers or fill the raw block, run one operation
 * and compare bytes. The conversion tests work on plain arrays described by a layout instead. The
 * read tests rebuild a block from stored descriptors, including ones that must be refused.
 */
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Runtime/Meshes/VertexData.h"
#include "Tests/Support/ConsoleCapture.h"

namespace
{
// Each entry is the channel mask of one stream; here stream 0 takes all channels.
const uint32_t kOneStream[kMaxVertexStreams] = {kShaderChannelsAll, 0, 0, 0};
// 0x83 puts channels 0, 1 and 7 in stream 0, and 0x7C puts channels 2 to 6 in stream 1. The masks
// do not overlap, so a channel has one home.
const uint32_t kSplitStreams[kMaxVertexStreams] = {0x83, 0x7C, 0, 0};

// Copies the bytes because a pointer into a vertex block is a byte pointer and need not be aligned
// for a float.
float ReadFloat(const uint8_t* p)
{
    float f;
    std::memcpy(&f, p, 4);
    return f;
}

void WriteFloat(uint8_t* p, float f)
{
    std::memcpy(p, &f, 4);
}

// The default formats with one channel replaced, so a test can vary a single format and leave the
// other sizes alone.
ChannelFormats FormatsWith(int channel, uint8_t format, uint8_t dimension)
{
    ChannelFormats formats = GetDefaultChannelFormats();
    formats.channels[channel] = {format, dimension};
    return formats;
}
} // namespace

TEST(VertexDataLayout, ChannelsPackInIndexOrderInsideOneStream)
{
    VertexData data;
    data.Resize(4, kShaderChannelVertexMask | kShaderChannelNormalMask, 0, kOneStream, GetDefaultChannelFormats());
    EXPECT_EQ(data.GetStream(0).stride, 24);
    EXPECT_EQ(data.GetChannel(kShaderChannelNormal).offset, 12);

    // The mask names just the colour, yet position and normal stay: channels are added to those
    // already present. The stride grows to 12 + 12 + 4 = 28, with the colour last because its
    // index is the highest.
    data.Resize(4, kShaderChannelColorMask, 0, kOneStream, GetDefaultChannelFormats());
    EXPECT_EQ(data.GetStream(0).stride, 28);
    EXPECT_EQ(data.GetChannel(kShaderChannelColor).offset, 24);
    EXPECT_EQ(data.GetVertexSize(), 28u);
    EXPECT_EQ(data.GetDataSize(), 4u * 28u);
}

TEST(VertexDataLayout, StreamsStartAtSixteenByteOffsets)
{
    // Stream 0: position + normal (24 bytes), stream 1: colour + uv0 (4 + 8 = 12 bytes).
    VertexData data;
    const uint32_t channels = kShaderChannelVertexMask | kShaderChannelNormalMask | kShaderChannelColorMask | 0x8;
    data.Resize(5, channels, 0, kSplitStreams, GetDefaultChannelFormats());
    EXPECT_EQ(data.GetStream(0).offset, 0u);
    EXPECT_EQ(data.GetStream(0).stride, 24);
    // Five vertices of 24 bytes end at 120, which is rounded up to the next multiple of 16.
    EXPECT_EQ(data.GetStream(1).offset, 128u);
    EXPECT_EQ(data.GetStream(1).stride, 12);
    // The second stream starts at 128 and takes 5 * 12 = 60 bytes. Its end is not rounded, so the
    // size is 188.
    EXPECT_EQ(data.GetDataSize(), 188u);
    EXPECT_EQ(data.GetChannel(kShaderChannelTexCoord0).stream, 1);
    EXPECT_EQ(data.GetChannel(kShaderChannelTexCoord0).offset, 4);
    // The block starts zeroed, the 16 spare bytes included.
    const uint8_t* block = data.GetDataPtr();
    for (uint32_t i = 0; i < data.GetDataSize() + 16; ++i)
        ASSERT_EQ(block[i], 0) << i;
}

TEST(VertexDataLayout, AbsentAndUnstreamedChannelsHaveZeroDescriptors)
{
    VertexData data;
    // No stream takes the normal, although the call below asks for it.
    const uint32_t masks[kMaxVertexStreams] = {kShaderChannelVertexMask, 0, 0, 0};
    data.Resize(3, kShaderChannelVertexMask | kShaderChannelNormalMask, 0, masks, GetDefaultChannelFormats());
    EXPECT_EQ(data.GetChannelMask(), uint32_t(kShaderChannelVertexMask)); // normal lies in no stream: dropped
    const ChannelInfo zero = {};
    // Starts at channel 1 because position is the one channel present. The whole descriptor is
    // compared, so a leftover format or dimension would fail too.
    for (int c = 1; c < kShaderChannelCount; ++c)
        EXPECT_EQ(std::memcmp(&data.GetChannel(c), &zero, sizeof(zero)), 0) << c;
}

TEST(VertexDataResize, GrowingKeepsVerticesAndZeroesNewOnes)
{
    VertexData data;
    data.Resize(4, kShaderChannelVertexMask, 0, kOneStream, GetDefaultChannelFormats());
    // The values start at 1, so a vertex that was wrongly zeroed cannot pass for a kept one.
    for (uint32_t v = 0; v < 4; ++v)
        WriteFloat(data.GetChannelPointer(kShaderChannelVertex, v), float(v + 1));
    // An empty channel mask adds nothing and keeps position; only the vertex count changes.
    data.Resize(6, 0, 0, kOneStream, GetDefaultChannelFormats());
    ASSERT_EQ(data.GetVertexCount(), 6u);
    for (uint32_t v = 0; v < 4; ++v)
        EXPECT_EQ(ReadFloat(data.GetChannelPointer(kShaderChannelVertex, v)), float(v + 1));
    for (uint32_t v = 4; v < 6; ++v)
    {
        const uint8_t* p = data.GetChannelPointer(kShaderChannelVertex, v);
        for (int i = 0; i < 12; ++i)
            EXPECT_EQ(p[i], 0);
    }
}

TEST(VertexDataResize, RelayoutKeepsChannelsAndZeroesAddedOnes)
{
    VertexData data;
    data.Resize(3, kShaderChannelVertexMask | 0x8, 0, kOneStream, GetDefaultChannelFormats());
    for (uint32_t v = 0; v < 3; ++v)
    {
        WriteFloat(data.GetChannelPointer(kShaderChannelVertex, v), float(v));
        // Writes the second texture component, 4 bytes in. With the values starting at 10 it
        // cannot be confused with a position or a zeroed normal.
        WriteFloat(data.GetChannelPointer(kShaderChannelTexCoord0, v) + 4, 10.0f + float(v));
    }
    // Adding a normal moves the texture coordinates; removing nothing else.
    data.Resize(3, kShaderChannelNormalMask, 0, kOneStream, GetDefaultChannelFormats());
    // The coordinates move from offset 12 to 24 and the stride from 20 to 32, so the old block
    // cannot be copied in one piece: each channel must be moved vertex by vertex.
    EXPECT_EQ(data.GetChannel(kShaderChannelTexCoord0).offset, 24);
    for (uint32_t v = 0; v < 3; ++v)
    {
        EXPECT_EQ(ReadFloat(data.GetChannelPointer(kShaderChannelVertex, v)), float(v));
        EXPECT_EQ(ReadFloat(data.GetChannelPointer(kShaderChannelTexCoord0, v) + 4), 10.0f + float(v));
        EXPECT_EQ(ReadFloat(data.GetChannelPointer(kShaderChannelNormal, v)), 0.0f);
    }
    // Zero vertices release the block but not the channel mask, so the object still knows which
    // channels it has.
    data.Resize(0, 0, 0, kOneStream, GetDefaultChannelFormats());
    EXPECT_EQ(data.GetDataPtr(), nullptr);
    EXPECT_EQ(data.GetChannelMask(), uint32_t(kShaderChannelVertexMask | kShaderChannelNormalMask | 0x8));
}

TEST(VertexDataCopy, CopyBuildsTheSameLayoutAndBytes)
{
    VertexData data;
    // 0x8F selects channels 0 to 3 and 7, which the split masks spread over both streams.
    data.Resize(5, 0x8F, 0, kSplitStreams, GetDefaultChannelFormats());
    // Multiplying by 7 makes neighbouring bytes differ, so a shifted or partial copy shows up in
    // the comparison.
    for (uint32_t i = 0; i < data.GetDataSize(); ++i)
        data.GetDataPtr()[i] = uint8_t(i * 7);
    VertexData copy(data);
    EXPECT_EQ(std::memcmp(&copy.GetStreamsLayout(), &data.GetStreamsLayout(), sizeof(VertexStreamsLayout)), 0);
    ASSERT_EQ(copy.GetDataSize(), data.GetDataSize());
    // The copy must own a block of its own; sharing one would make the byte comparison below pass
    // for nothing.
    EXPECT_NE(copy.GetDataPtr(), data.GetDataPtr());
    EXPECT_EQ(std::memcmp(copy.GetDataPtr(), data.GetDataPtr(), data.GetDataSize()), 0);
}

// One float and the single byte it must become in the given format.
struct FloatConversionCase
{
    uint8_t format;
    float input;
    uint8_t expected;
};

// Needs no setup of its own; it exists so that the table below can supply the cases.
class FloatNarrowing : public testing::TestWithParam<FloatConversionCase>
{
};

TEST_P(FloatNarrowing, ConvertsOneComponent)
{
    const FloatConversionCase& c = GetParam();
    // Both sides are arrays of one vertex with one component, so exactly one byte is written.
    const VertexStreamsLayout source = DescribeExternalArray(1, kShaderChannelNormal, kChannelFormatFloat, 1);
    const VertexStreamsLayout destination = DescribeExternalArray(1, kShaderChannelNormal, c.format, 1);
    uint8_t in[4];
    WriteFloat(in, c.input);
    // 0xAA is 170, which no case expects, so a conversion that writes nothing fails.
    uint8_t out = 0xAA;
    CopyVertexChannelsConverting(1, kShaderChannelNormalMask, source, in, destination, &out);
    EXPECT_EQ(out, c.expected) << c.input;
}

// Colour clamps to 0..1 and scales by 255, so 0.5 gives 127.5 and rounds to 128. Signed bytes
// clamp to -1..1 and scale by 127, so 0.5 gives 63.5 and rounds to 64, and -3 stops at -127 rather
// than -128.
INSTANTIATE_TEST_SUITE_P(Table, FloatNarrowing,
                         testing::Values(FloatConversionCase{kChannelFormatColor, 1.2f, 255},
                                         FloatConversionCase{kChannelFormatColor, -0.3f, 0},
                                         FloatConversionCase{kChannelFormatColor, 0.5f, 128},
                                         FloatConversionCase{kChannelFormatColor, 1.0f, 255},
                                         FloatConversionCase{kChannelFormatByte, 1.0f, 127},
                                         FloatConversionCase{kChannelFormatByte, -1.0f, uint8_t(-127)},
                                         FloatConversionCase{kChannelFormatByte, 0.5f, 64},
                                         FloatConversionCase{kChannelFormatByte, 3.0f, 127},
                                         FloatConversionCase{kChannelFormatByte, -3.0f, uint8_t(-127)}),
                         [](const testing::TestParamInfo<FloatConversionCase>& info)
                         {
                             // Test names must be unique, and several cases share a format, so the
                             // index is added to the name.
                             return std::string(info.param.format == kChannelFormatColor ? "Colour" : "SignedByte") +
                                    "_" + std::to_string(info.index);
                         });

TEST(VertexDataConvert, WideningFormatsToFloat)
{
    // Colour bytes into float 3 drop alpha; into float 4 alpha becomes a / 255.
    const uint8_t colour[4] = {255, 0, 51, 102};
    // The nines show that each component is really written, including the one expected to be 0.
    float out3[3] = {9, 9, 9};
    CopyVertexChannelsConverting(
        1, kShaderChannelColorMask, DescribeExternalArray(1, kShaderChannelColor, kChannelFormatColor, 4), colour,
        DescribeExternalArray(1, kShaderChannelColor, kChannelFormatFloat, 3), reinterpret_cast<uint8_t*>(out3));
    EXPECT_EQ(out3[0], 1.0f);
    EXPECT_EQ(out3[1], 0.0f);
    EXPECT_EQ(out3[2], 51.0f / 255.0f);
    float out4[4];
    CopyVertexChannelsConverting(
        1, kShaderChannelColorMask, DescribeExternalArray(1, kShaderChannelColor, kChannelFormatColor, 4), colour,
        DescribeExternalArray(1, kShaderChannelColor, kChannelFormatFloat, 4), reinterpret_cast<uint8_t*>(out4));
    EXPECT_EQ(out4[3], 102.0f / 255.0f);

    // Signed bytes scale by 1/127; halves keep signs, subnormals and infinities; extra components zero.
    const int8_t bytes[2] = {127, -127};
    // The source has two components, so the third must turn from 9 to 0 rather than stay as it
    // was.
    float fromBytes[3] = {9, 9, 9};
    CopyVertexChannelsConverting(
        1, kShaderChannelNormalMask, DescribeExternalArray(1, kShaderChannelNormal, kChannelFormatByte, 2),
        reinterpret_cast<const uint8_t*>(bytes), DescribeExternalArray(1, kShaderChannelNormal, kChannelFormatFloat, 3),
        reinterpret_cast<uint8_t*>(fromBytes));
    EXPECT_FLOAT_EQ(fromBytes[0], 1.0f);
    EXPECT_FLOAT_EQ(fromBytes[1], -1.0f);
    EXPECT_EQ(fromBytes[2], 0.0f);
    // In half precision these are 1, -2, the smallest subnormal (2 to the power -24) and positive
    // infinity. The subnormal has a zero exponent field and infinity a full one, so both need
    // handling apart from ordinary numbers.
    const uint16_t halves[4] = {0x3C00, 0xC000, 0x0001, 0x7C00};
    float fromHalves[4];
    CopyVertexChannelsConverting(1, kShaderChannelTangentMask,
                                 DescribeExternalArray(1, kShaderChannelTangent, kChannelFormatFloat16, 4),
                                 reinterpret_cast<const uint8_t*>(halves),
                                 DescribeExternalArray(1, kShaderChannelTangent, kChannelFormatFloat, 4),
                                 reinterpret_cast<uint8_t*>(fromHalves));
    EXPECT_EQ(fromHalves[0], 1.0f);
    EXPECT_EQ(fromHalves[1], -2.0f);
    // This is 2 to the power -24, which a float holds exactly, so the comparison needs no
    // tolerance.
    EXPECT_EQ(fromHalves[2], 5.9604644775390625e-8f);
    EXPECT_TRUE(std::isinf(fromHalves[3]));
}

TEST(VertexDataConvert, UnsupportedPairLogsAndLeavesTheChannel)
{
    const uint16_t halves[2] = {0x3C00, 0x3C00};
    const float positions[2] = {1.0f, 2.0f};
    // Position (float 1) and normal (half 2) in one source; the destination wants normal as bytes.
    VertexStreamsLayout source = {};
    // A descriptor reads stream, offset, format, dimension: the normal lies in stream 0, right
    // after the 8 bytes of position.
    source.channels.channels[kShaderChannelVertex] = {0, 0, kChannelFormatFloat, 2};
    source.channels.channels[kShaderChannelNormal] = {0, 8, kChannelFormatFloat16, 2};
    // A source vertex takes 8 bytes of floats and 4 of halves, 12 in all. The destination below
    // needs 10, as its normal is two single bytes.
    source.streams[0] = {kShaderChannelVertexMask | kShaderChannelNormalMask, 0, 0, 0, 12, 0};
    uint8_t sourceBytes[12];
    std::memcpy(sourceBytes, positions, 8);
    std::memcpy(sourceBytes + 8, halves, 4);
    VertexStreamsLayout destination = {};
    destination.channels.channels[kShaderChannelVertex] = {0, 0, kChannelFormatFloat, 2};
    destination.channels.channels[kShaderChannelNormal] = {0, 8, kChannelFormatByte, 2};
    destination.streams[0] = {kShaderChannelVertexMask | kShaderChannelNormalMask, 0, 0, 0, 10, 0};
    uint8_t out[10];
    // The filler makes untouched bytes recognisable: the two normal bytes must still hold it
    // afterwards.
    std::memset(out, 0x5A, sizeof(out));
    ConsoleCapture console;
    CopyVertexChannelsConverting(1, 0x3, source, sourceBytes, destination, out);
    EXPECT_NE(console.Text().find("Unsupported conversion of vertex formats"), std::string::npos);
    // The first and the last occurrence are at the same place, so the message was logged exactly
    // once.
    EXPECT_EQ(console.Text().find("Unsupported conversion of vertex formats"),
              console.Text().rfind("Unsupported conversion of vertex formats"));
    EXPECT_EQ(std::memcmp(out, positions, 8), 0); // the other channel is copied
    EXPECT_EQ(out[8], 0x5A);
    EXPECT_EQ(out[9], 0x5A);
}

TEST(VertexDataConvert, SameFormatWithMoreDestinationComponentsZeroesThem)
{
    const float uv[2] = {0.25f, 0.75f};
    // The destination starts non-zero, so the last two components pass only if the copy clears
    // them, even though both sides use the same format.
    float out[4] = {9, 9, 9, 9};
    CopyVertexChannelsConverting(1, 0x8, DescribeExternalArray(1, kShaderChannelTexCoord0, kChannelFormatFloat, 2),
                                 reinterpret_cast<const uint8_t*>(uv),
                                 DescribeExternalArray(1, kShaderChannelTexCoord0, kChannelFormatFloat, 4),
                                 reinterpret_cast<uint8_t*>(out));
    EXPECT_EQ(out[0], 0.25f);
    EXPECT_EQ(out[1], 0.75f);
    EXPECT_EQ(out[2], 0.0f);
    EXPECT_EQ(out[3], 0.0f);
}

TEST(VertexDataByteOrder, SwappingTwiceRestoresTheBlockAndSkipsBytes)
{
    VertexData data;
    ChannelFormats formats = GetDefaultChannelFormats();
    // Four halves give the block a channel with 2-byte units, next to the 4-byte floats of
    // position and the single bytes of colour.
    formats.channels[kShaderChannelNormal] = {kChannelFormatFloat16, 4};
    data.Resize(3, kShaderChannelVertexMask | kShaderChannelNormalMask | kShaderChannelColorMask, 0, kSplitStreams,
                formats);
    // Multiplying by 13 makes neighbouring bytes differ, so a swap inside a component is visible.
    for (uint32_t i = 0; i < data.GetDataSize(); ++i)
        data.GetDataPtr()[i] = uint8_t(i * 13 + 1);
    std::vector<uint8_t> before(data.GetDataPtr(), data.GetDataPtr() + data.GetDataSize());
    data.SwapByteOrder();
    const uint8_t* position = data.GetChannelPointer(kShaderChannelVertex, 1);
    // Swapping leaves the layout alone, so the same distance from the start finds the original
    // bytes in the saved copy.
    const uint8_t* original = before.data() + (position - data.GetDataPtr());
    // A 4-byte float is reversed whole: its first byte comes from the old fourth and its last from
    // the old first.
    EXPECT_EQ(position[0], original[3]);
    EXPECT_EQ(position[3], original[0]);
    const uint8_t* normal = data.GetChannelPointer(kShaderChannelNormal, 2);
    const uint8_t* originalNormal = before.data() + (normal - data.GetDataPtr());
    // For a half just the two bytes of one component change places.
    EXPECT_EQ(normal[0], originalNormal[1]);
    const uint8_t* colour = data.GetChannelPointer(kShaderChannelColor, 0);
    // Colour components are single bytes with no order to change, so they must stay as they were.
    EXPECT_EQ(std::memcmp(colour, before.data() + (colour - data.GetDataPtr()), 4), 0);
    data.SwapByteOrder();
    EXPECT_EQ(std::memcmp(data.GetDataPtr(), before.data(), before.size()), 0);
}

TEST(VertexDataDefaults, FillWritesWhiteColourAndZeroElsewhere)
{
    for (uint8_t format : {kChannelFormatFloat, kChannelFormatColor, kChannelFormatByte})
    {
        VertexData data;
        data.Resize(3, kShaderChannelColorMask | kShaderChannelNormalMask, 0, kOneStream,
                    FormatsWith(kShaderChannelColor, format, 4));
        // Overwrites the zeros that Resize leaves; otherwise the zero default of the normal would
        // pass without being written.
        std::memset(data.GetDataPtr(), 0x77, data.GetDataSize());
        // Starts at vertex 1 and covers two vertices, 1 and 2. The checks look at one channel in
        // each, and then at vertex 0 in front of the range.
        data.FillChannelDefaults(1, 2, kShaderChannelColorMask | kShaderChannelNormalMask);
        const uint8_t* colour = data.GetChannelPointer(kShaderChannelColor, 2);
        // Looks at the fourth colour component, which sits 12 bytes in for floats and 3 bytes in
        // for byte formats. Full intensity is 1.0 as a float, 255 as a colour byte and 127 as a
        // signed byte.
        if (format == kChannelFormatFloat)
            EXPECT_EQ(ReadFloat(colour + 12), 1.0f);
        else
            EXPECT_EQ(colour[3], format == kChannelFormatColor ? 255 : 127);
        EXPECT_EQ(ReadFloat(data.GetChannelPointer(kShaderChannelNormal, 1) + 8), 0.0f);
        EXPECT_EQ(data.GetChannelPointer(kShaderChannelNormal, 0)[0], 0x77); // vertex 0 untouched
    }
}

TEST(VertexDataRead, RebuildRecomputesOffsetsFromStoredDescriptors)
{
    VertexChannelLayout stored = {};
    stored.channels[kShaderChannelVertex] = {0, 99, kChannelFormatFloat, 3}; // a lying offset
    stored.channels[kShaderChannelTexCoord0] = {1, 77, kChannelFormatFloat, 2};
    VertexData data;
    // Mask 0x9 is position and the first texture coordinate. The stored offsets 99 and 77 are
    // ignored; stream, format and dimension are used.
    uint8_t* block = data.RebuildAfterRead(5, 0x9, stored, 188);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(data.GetChannel(kShaderChannelVertex).offset, 0);
    // Position takes 5 * 12 = 60 bytes, rounded up to 64 for the next stream.
    EXPECT_EQ(data.GetStream(1).offset, 64u);
    // The layout needs just 64 + 5 * 8 = 104 bytes, but the larger size that was passed in is
    // kept.
    EXPECT_EQ(data.GetDataSize(), 188u);

    VertexChannelLayout none = {};
    VertexData fallback;
    // Descriptors that are all zero say nothing about the channels, so the default formats in one
    // stream are used: 12 + 4 = 16 bytes per vertex, or 32 for two.
    fallback.RebuildAfterRead(2, kShaderChannelVertexMask | kShaderChannelColorMask, none, 32);
    EXPECT_EQ(fallback.GetStream(0).stride, 16);
    EXPECT_EQ(fallback.GetChannel(kShaderChannelColor).format, kChannelFormatColor);
}

TEST(VertexDataInterleaved, OffsetsStridesAndMixedFormats)
{
    uint8_t offsets[kShaderChannelCount] = {};
    // 0xD is position, colour and the first texture coordinate: 12 + 4 + 8 = 24. The normal is
    // absent and takes no room between position and colour.
    EXPECT_EQ(ComputeInterleavedOffsets(0xD, GetDefaultChannelFormats(), offsets), 24u);
    EXPECT_EQ(offsets[kShaderChannelColor], 12);
    EXPECT_EQ(offsets[kShaderChannelTexCoord0], 16);
    VertexChannelLayout layout;
    // No channels is valid input and gives a vertex size of 0.
    EXPECT_EQ(BuildInterleavedChannelLayout(0, GetDefaultChannelFormats(), layout), 0u);
    const ChannelFormats bytes = FormatsWith(kShaderChannelNormal, kChannelFormatByte, 4);
    // Both masks include the normal, and the first one wins: it is stored as 4 bytes, while
    // position comes from the second set with 12, giving 16.
    EXPECT_EQ(BuildChannelLayoutForMasks(kShaderChannelNormalMask, bytes, 0x3, GetDefaultChannelFormats(), layout),
              16u);
    EXPECT_EQ(layout.channels[kShaderChannelNormal].format, kChannelFormatByte);
    EXPECT_EQ(layout.channels[kShaderChannelVertex].format, kChannelFormatFloat);

    VertexChannelLayout a = {}, b = {};
    b.channels[0].dimension = 1;
    EXPECT_TRUE(CompareChannelLayoutLess(a, b));
    EXPECT_FALSE(CompareChannelLayoutLess(b, a));
    // Read as a signed byte, 200 would be -56 and sort before 0, turning the order round.
    b.channels[0].dimension = 200; // unsigned byte order
    EXPECT_TRUE(CompareChannelLayoutLess(a, b));
}

TEST(VertexDataIterators, EmptyForWrongFormatShortDimensionOrNoBlock)
{
    VertexData data;
    data.Resize(2, kShaderChannelVertexMask | 0x8, 0, kOneStream, GetDefaultChannelFormats());
    EXPECT_FALSE(data.MakeStrideIterator<float>(kShaderChannelVertex, kChannelFormatFloat, 3).IsNull());
    EXPECT_TRUE(data.MakeStrideIterator<float>(kShaderChannelVertex, kChannelFormatColor, 3).IsNull());
    // The texture coordinate has two components, so asking for three would read past it; the
    // iterator comes back empty instead.
    EXPECT_TRUE(data.MakeStrideIterator<float>(kShaderChannelTexCoord0, kChannelFormatFloat, 3).IsNull());
    StrideIterator<float> begin = data.MakeStrideIterator<float>(kShaderChannelTexCoord0, kChannelFormatFloat, 2);
    StrideIterator<float> end = data.MakeEndIterator<float>(kShaderChannelTexCoord0, kChannelFormatFloat, 2);
    int steps = 0;
    // Each step advances by the vertex stride, 12 + 8 = 20 bytes here, so two vertices take two
    // steps to reach the end.
    for (StrideIterator<float> it = begin; it != end; ++it)
        ++steps;
    EXPECT_EQ(steps, 2);
    data.FreeData();
    EXPECT_TRUE(data.MakeStrideIterator<float>(kShaderChannelVertex, kChannelFormatFloat, 3).IsNull());
    // Freeing the block keeps the vertex count, so a count above 0 does not prove that there is
    // data.
    EXPECT_EQ(data.GetVertexCount(), 2u);
}

TEST(VertexDataRead, StoredLayoutsThatDoNotFitAreRejected)
{
    struct Case
    {
        ChannelInfo position;
        uint32_t vertexCount;
        uint32_t dataSize;
    };
    // Each row breaks one rule. In the first, 2 * 5 * 4 = 40 bytes would fit into 64, so the
    // component count alone is the reason for refusal. Streams run from 0 to 3, so 4 is the first
    // bad one. The last row needs about 25.8 billion bytes, which does not fit in 32 bits.
    const Case cases[] = {
        {{0, 0, kChannelFormatFloat, 5}, 2, 64},          // too many components
        {{0, 0, 9, 3}, 2, 64},                            // unknown format
        {{4, 0, kChannelFormatFloat, 3}, 2, 64},          // no such stream
        {{0, 0, kChannelFormatFloat, 3}, 10, 100},        // 120 bytes needed
        {{0, 0, kChannelFormatFloat, 3}, 0x7FFFFFFF, 64}, // size overflows
    };
    for (const Case& c : cases)
    {
        VertexChannelLayout stored = {};
        stored.channels[kShaderChannelVertex] = c.position;
        VertexData data;
        EXPECT_EQ(data.RebuildAfterRead(c.vertexCount, 1, stored, c.dataSize), nullptr);
        // A refusal must leave the object empty as well as return null, so that no count or
        // channel describes a block that is not there.
        EXPECT_EQ(data.GetChannelMask(), 0u);
        EXPECT_EQ(data.GetVertexCount(), 0u);
        EXPECT_EQ(data.GetDataSize(), 0u);
    }
}

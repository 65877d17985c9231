/*
 * Checks how vertex formats are shared, how a format turns a requested channel mask into a device
 * vertex declaration, and how those declarations are cached. Most tests build a format directly on
 * a small layout, request a declaration and then read back the last layout the recording device
 * was given. A device has to be installed before the request, because without one the result is
 * null and nothing is cached. The manager tests look at identity instead: equal layouts must lead
 * to the same format pointer.
 */
#include <cstring>

#include <gtest/gtest.h>

#include "Runtime/Core/Memory/Memory.h"
#include "Runtime/Meshes/MeshVertexFormat.h"
#include "Runtime/Meshes/VertexData.h"
#include "Tests/Runtime/Meshes/MeshesTestSupport.h"

namespace
{
// The requested channels go interleaved into one stream, each in its default format, so tests that
// need several streams fill the layout by hand. A mask has one bit per channel: 0x9 is bits 0 and
// 3, the position and the first texture coordinate.
VertexChannelLayout LayoutFor(uint32_t mask)
{
    VertexChannelLayout layout;
    BuildInterleavedChannelLayout(mask, GetDefaultChannelFormats(), layout);
    return layout;
}
} // namespace

TEST(MeshVertexFormatManager, EqualLayoutsShareOneFormatWithIncreasingIDs)
{
    MeshVertexFormatManager manager;
    MeshVertexFormat* first = manager.GetMeshVertexFormat(LayoutFor(0x9));
    // This layout is built afresh, so finding the first format again means the manager compares
    // contents and not addresses.
    MeshVertexFormat* same = manager.GetMeshVertexFormat(LayoutFor(0x9));
    MeshVertexFormat* other = manager.GetFormatForChannelMask(0xB);
    EXPECT_EQ(first, same);
    // IDs start at 1 and advance only when a format is made. The repeated request used none up, so
    // the third request gets 2.
    EXPECT_EQ(first->GetID(), 1u);
    EXPECT_EQ(other->GetID(), 2u);
    EXPECT_EQ(manager.GetFormatCount(), 2u);
    EXPECT_EQ(other->GetAvailableChannels(), 0xBu);
    // Lookups by mask and by layout share one set of formats.
    EXPECT_EQ(manager.GetFormatForChannelMask(0x9), first);
}

TEST(MeshVertexFormat, StreamCountIsOnePastTheHighestStream)
{
    VertexChannelLayout layout = {};
    // A layout without channels still counts one stream.
    EXPECT_EQ(MeshVertexFormat(1, layout, false).GetStreamCount(), 1u);
    layout.channels[kShaderChannelVertex] = {0, 0, kChannelFormatFloat, 3};
    layout.channels[kShaderChannelColor] = {2, 0, kChannelFormatColor, 4};
    // Stream 1 carries nothing, yet the count is 2 + 1 = 3, since it follows the highest index in
    // use and not the number of used streams.
    EXPECT_EQ(MeshVertexFormat(1, layout, false).GetStreamCount(), 3u);
}

TEST(MeshVertexFormat, MissingTexCoordReadsTheLowerSet)
{
    ScopedRecordingDevice device;
    MeshVertexFormat format(1, LayoutFor(0x9), false);
    // 0x10 asks for texture coordinate 1, which a format made from 0x9 does not have.
    ASSERT_NE(format.GetVertexDeclaration(0x10), nullptr);
    const VertexChannelLayout& built = device.Get().layouts.back();
    const ChannelInfo& texCoord0 = format.GetChannelLayout().channels[kShaderChannelTexCoord0];
    // The four compared bytes hold stream, offset, format and dimension, so set 1 reads exactly
    // the data of set 0.
    EXPECT_EQ(std::memcmp(&built.channels[kShaderChannelTexCoord1], &texCoord0, 4), 0);
    EXPECT_TRUE(built.channels[kShaderChannelTexCoord1].IsValid());
    EXPECT_FALSE(built.channels[kShaderChannelTexCoord0].IsValid()); // not requested
    EXPECT_FALSE(built.channels[kShaderChannelVertex].IsValid());
}

TEST(MeshVertexFormat, ChannelsWithoutSourceStayAbsentOrReadDefaults)
{
    {
        // No channel is defaultable here, and texture coordinate 0 has no lower set to read, so
        // both requested extras are left out.
        ScopedRecordingDevice device(0);
        MeshVertexFormat format(1, LayoutFor(0x1), false);
        format.GetVertexDeclaration(0x1 | 0x8 | kShaderChannelColorMask);
        const VertexChannelLayout& built = device.Get().layouts.back();
        EXPECT_FALSE(built.channels[kShaderChannelTexCoord0].IsValid());
        EXPECT_FALSE(built.channels[kShaderChannelColor].IsValid());
    }
    {
        // The OpenGL ES device defaults colour: white from the default stream after the mesh's.
        ScopedRecordingDevice device(kShaderChannelColorMask);
        MeshVertexFormat format(1, LayoutFor(0x1), false);
        format.GetVertexDeclaration(0x1 | kShaderChannelColorMask);
        const ChannelInfo colour = device.Get().layouts.back().channels[kShaderChannelColor];
        // The mesh's interleaved data is stream 0, which makes 1 the first free index.
        EXPECT_EQ(colour.stream, 1);
        EXPECT_EQ(colour.offset, 0);
        EXPECT_EQ(colour.format, kChannelFormatColor);
        EXPECT_EQ(colour.dimension, 4);

        MeshBuffers buffers;
        buffers.streamCount = 1;
        // The buffer side must agree with the declaration: one mesh stream plus one default stream
        // gives 2, and the added one has index 1, as in the declaration above.
        AddDefaultChannelStreamsForMissingChannels(buffers, 10, 0x1 | kShaderChannelColorMask | 0x80, 0x1);
        EXPECT_EQ(buffers.streamCount, 2); // tangent is not defaultable on this device
        EXPECT_EQ(buffers.streams[1].stride, 8u);
    }
}

TEST(MeshVertexFormat, CacheKeysOnServableChannelsAndAdditionalFormat)
{
    ScopedRecordingDevice device;
    MeshVertexFormat format(1, LayoutFor(0x3), false);
    VertexDeclaration* a = format.GetVertexDeclaration(0x3);
    // Colour and tangent are neither present nor defaultable: the same entry.
    EXPECT_EQ(format.GetVertexDeclaration(0x3 | kShaderChannelColorMask | kShaderChannelTangentMask), a);
    EXPECT_EQ(format.GetCachedDeclarationCount(), 1u);
    // The device is asked only on a miss, so a single recorded layout shows that the second
    // request was answered from the cache.
    EXPECT_EQ(device.Get().layouts.size(), 1u);

    MeshVertexFormat extraA(7, LayoutFor(0x10), false);
    // Same layout as extraA but another format: the cache must keep the two apart even though
    // their contents match.
    MeshVertexFormat extraB(8, LayoutFor(0x10), false);
    VertexDeclaration* withA = format.GetVertexDeclaration(0x3, &extraA);
    VertexDeclaration* withB = format.GetVertexDeclaration(0x3, &extraB);
    EXPECT_NE(withA, withB);
    EXPECT_NE(withA, a);
    // One entry each for no additional format, extraA and extraB.
    EXPECT_EQ(format.GetCachedDeclarationCount(), 3u);
    EXPECT_EQ(format.GetVertexDeclaration(0x3, &extraA), withA);
}

TEST(MeshVertexFormat, AdditionalStreamsFollowTheFormatsOwn)
{
    ScopedRecordingDevice device;
    VertexChannelLayout layout = {};
    layout.channels[kShaderChannelVertex] = {0, 0, kChannelFormatFloat, 3};
    layout.channels[kShaderChannelTexCoord0] = {1, 0, kChannelFormatFloat, 2};
    MeshVertexFormat format(1, layout, false);
    MeshVertexFormat extra(2, LayoutFor(kShaderChannelColorMask), false);
    format.GetVertexDeclaration(0x1 | kShaderChannelColorMask | 0x8, &extra);
    const VertexChannelLayout& built = device.Get().layouts.back();
    // The format itself uses streams 0 and 1, so stream 0 of the additional format moves up by
    // two.
    EXPECT_EQ(built.channels[kShaderChannelColor].stream, 2);
    EXPECT_EQ(built.channels[kShaderChannelTexCoord0].stream, 1);
}

TEST(MeshVertexFormat, CacheHitAllocatesNothing)
{
    ScopedRecordingDevice device;
    MeshVertexFormat format(1, LayoutFor(0x9), false);
    // The first round fills the cache for every combination of the six lowest channel bits, so the
    // second round consists of hits alone.
    for (uint32_t mask = 1; mask < 64; ++mask)
        format.GetVertexDeclaration(mask);
    // Read after the first round, because misses are allowed to allocate.
    const uint64_t before = GetTotalAllocationCount();
    for (uint32_t mask = 1; mask < 64; ++mask)
        format.GetVertexDeclaration(mask);
    EXPECT_EQ(GetTotalAllocationCount(), before);
}

TEST(MeshVertexFormat, NoDeviceGivesNullAndCachesNothing)
{
    MeshVertexFormat format(1, LayoutFor(0x9), false);
    EXPECT_EQ(format.GetVertexDeclaration(0x9), nullptr);
    // A cached null would keep being returned after a device had been installed.
    EXPECT_EQ(format.GetCachedDeclarationCount(), 0u);
}

TEST(MeshVertexFormat, StaticHolderFetchesOnce)
{
    // The holder starts with a channel mask and no format. The first call fills in the pointer,
    // and later calls return it.
    StaticVertexFormat holder = {13, nullptr};
    MeshVertexFormat* format = GetStaticVertexFormat(holder);
    ASSERT_NE(format, nullptr);
    EXPECT_EQ(format->GetAvailableChannels(), 13u);
    EXPECT_EQ(GetStaticVertexFormat(holder), format);
    // The holder's format comes from the global manager, so it is the one that other users of mask
    // 13 get as well.
    EXPECT_EQ(GetMeshVertexFormatManager().GetFormatForChannelMask(13), format);
}

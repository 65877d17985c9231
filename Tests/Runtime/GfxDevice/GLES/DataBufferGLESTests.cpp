// The buffer pool, the draw buffers over it and the vertex attribute binding, on the fake driver.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "Runtime/Core/Memory/Memory.h"
#include "Runtime/GfxDevice/GLES/DrawBufferGLES.h"
#include "Runtime/GfxDevice/GLES/VertexDeclarationGLES.h"
#include "Tests/Runtime/GfxDevice/GLES/GLTestSupport.h"
#include "Tests/Support/ConsoleCapture.h"

namespace
{
// Frames go by one at a time because AdvanceFrame itself moves pending buffers to the free lists
// and deletes idle ones.
void AdvanceFrames(BufferManagerGLES& pool, int frames)
{
    for (int i = 0; i < frames; ++i)
        pool.AdvanceFrame();
}

// A free, allocated buffer of that size, last used at the pool's current frame minus four.
DataBufferGLES* FreeBuffer(BufferManagerGLES& pool, int size, int usage)
{
    DataBufferGLES* buffer = pool.Acquire(size, usage);
    buffer->Allocate(size, nullptr);
    buffer->Release();
    // The pointer is borrowed: after Release the pool owns the buffer and may hand it out again or
    // delete it. Tests use it only to compare identity or to mark it.
    return buffer;
}
} // namespace

TEST(BufferManagerGLES, AcquireReusesBuffersBelowTwiceTheRequest)
{
    FakeGLApi fake;
    BufferManagerGLES pool(*fake);
    // Four frames have to pass first, so that a buffer nobody has used yet goes straight to the
    // free list on release instead of waiting as pending.
    AdvanceFrames(pool, 4);
    DataBufferGLES* small = FreeBuffer(pool, 199, kDataBufferStaticVertex);
    // A request of 100 accepts free buffers below 200 bytes, so 199 is the largest that fits. It
    // comes back with its storage still allocated.
    EXPECT_EQ(small, pool.Acquire(100, kDataBufferStaticVertex));
    EXPECT_TRUE(small->IsAllocated());
    small->Release();

    // A second pool keeps the 199-byte buffer out of the search, so only the 200-byte one could
    // match.
    BufferManagerGLES other(*fake);
    AdvanceFrames(other, 4);
    DataBufferGLES* large = FreeBuffer(other, 200, kDataBufferStaticVertex);
    DataBufferGLES* fresh = other.Acquire(100, kDataBufferStaticVertex);
    EXPECT_NE(large, fresh);
    // A new buffer has exactly the requested size but no storage until Allocate or an upload,
    // unlike a reused one.
    EXPECT_EQ(100, fresh->GetSize());
    EXPECT_FALSE(fresh->IsAllocated());
    EXPECT_EQ(1u, other.GetFreeCount());
    // Another usage's list is never searched.
    DataBufferGLES* index = other.Acquire(150, kDataBufferStaticIndex);
    // By size alone the 200-byte buffer would do, as 200 is below 2 * 150 = 300, so only the
    // differing usage keeps it out.
    EXPECT_NE(large, index);
    fresh->Release();
    index->Release();
}

TEST(BufferManagerGLES, BufferUsedThisFrameIsPendingForFourFrames)
{
    FakeGLApi fake;
    BufferManagerGLES pool(*fake);
    AdvanceFrames(pool, 7);
    DataBufferGLES* buffer = pool.Acquire(64, kDataBufferDynamicVertex);
    // The mark records frame 7 as the last use. The buffer stays pending at frames 8, 9 and 10 and
    // becomes free at 11, when 11 - 7 reaches 4.
    buffer->MarkUsed();
    EXPECT_TRUE(buffer->IsInFlight());
    buffer->Release();
    EXPECT_EQ(1u, pool.GetPendingCount());
    for (int frame = 1; frame <= 3; ++frame)
    {
        pool.AdvanceFrame();
        EXPECT_EQ(1u, pool.GetPendingCount()) << frame;
        DataBufferGLES* other = pool.Acquire(64, kDataBufferDynamicVertex); // a new one each time
        EXPECT_NE(buffer, other) << frame;
        // The extra buffer is deleted directly. Releasing it would put it on one of the pool's
        // lists, where it would change the counts or be handed out in place of the buffer under
        // test.
        ZentuDelete(other, kMemGfxDevice);
    }
    pool.AdvanceFrame();
    EXPECT_EQ(0u, pool.GetPendingCount());
    EXPECT_EQ(buffer, pool.Acquire(64, kDataBufferDynamicVertex));
    buffer->Release();
}

TEST(BufferManagerGLES, PendingWalkLooksAtTheElementMovedIntoAFreedSlot)
{
    FakeGLApi fake;
    BufferManagerGLES pool(*fake);
    AdvanceFrames(pool, 2);
    DataBufferGLES* buffers[3];
    // Each buffer is marked before its release and so stays pending, which makes every Acquire
    // return a new one. All three were last used at frame 2 and fall due together at frame 6.
    for (DataBufferGLES*& buffer : buffers)
    {
        buffer = pool.Acquire(32, kDataBufferUniform);
        buffer->MarkUsed();
        buffer->Release();
    }
    AdvanceFrames(pool, 4);
    // If the walk moved the last element into a freed slot and then stepped on, one buffer would
    // be missed: slot 0 is freed, buffer 2 moves there, slot 1 is freed, and buffer 2 is still
    // pending. Zero pending shows that the slot is looked at again.
    EXPECT_EQ(0u, pool.GetPendingCount());
    EXPECT_EQ(3u, pool.GetFreeCount());
}

TEST(BufferManagerGLES, CollectionDeletesIdleBuffersLargeOnesSooner)
{
    FakeGLApi fake;
    BufferManagerGLES pool(*fake);
    DataBufferGLES* small = pool.Acquire(100, kDataBufferStaticVertex);
    small->Allocate(100, nullptr);
    // The two buffers have different usages as well as sizes, so collection has to cover more than
    // one usage's list.
    DataBufferGLES* large = pool.Acquire(600000, kDataBufferStaticIndex);
    large->Allocate(600000, nullptr);
    small->Release(); // frame 0, last used at 0: filed at once? no, 0 - 0 < 4: pending
    large->Release();
    AdvanceFrames(pool, 10);
    EXPECT_EQ(1u, fake.gl.Count("glDeleteBuffers")); // the large one, at frame 10
    EXPECT_EQ(1u, pool.GetFreeCount());
    AdvanceFrames(pool, 40);
    EXPECT_EQ(1u, fake.gl.Count("glDeleteBuffers")); // the small one survives frame 50
    // The checks bracket the idle limits: the large buffer is gone by frame 10, and the small one
    // goes somewhere in frames 51 to 60.
    AdvanceFrames(pool, 10);
    EXPECT_EQ(2u, fake.gl.Count("glDeleteBuffers")); // and goes at 60
    EXPECT_EQ(0u, pool.GetFreeCount());
}

TEST(BufferManagerGLES, InvalidUsageWorksWithDynamicDrawAndIsNeverFiled)
{
    FakeGLApi fake;
    BufferManagerGLES pool(*fake);
    ConsoleCapture console;
    // An unknown usage is reported, yet the caller still gets a working buffer and needs no null
    // check.
    DataBufferGLES* buffer = pool.Acquire(16, 9);
    EXPECT_EQ("ERROR: Invalid DataBufferGLES usage: 9", console.Text());
    EXPECT_EQ(GLenum(GL_DYNAMIC_DRAW), buffer->GetGLUsage());
    const uint8_t bytes[16] = {};
    // The buffer has no storage yet, so a write of its whole size creates storage and fills it in
    // one glBufferData, whose last argument shows the fallback usage.
    buffer->Upload(0, 16, bytes);
    EXPECT_EQ(1u, fake.gl.Count("glBufferData"));
    EXPECT_EQ(GL_DYNAMIC_DRAW, fake.gl.Named("glBufferData")[0].args[3]);
    // After four frames age no longer keeps the buffer pending. One with a valid usage would now
    // be filed as free, while this one belongs to no list and is deleted on release.
    AdvanceFrames(pool, 4);
    buffer->Release();
    EXPECT_EQ(0u, pool.GetFreeCount());
    EXPECT_EQ(1u, fake.gl.Count("glDeleteBuffers"));
}

TEST(BufferManagerGLES, DropAllForgetsWithoutDeletingAndDestroyDeletes)
{
    FakeGLApi fake;
    {
        // The inner scope ends the pool's life before the last check, so the deletions made by its
        // destructor can be counted.
        BufferManagerGLES pool(*fake);
        FreeBuffer(pool, 10, 0)->MarkUsed();
        pool.DropAll();
        EXPECT_EQ(0u, fake.gl.Count("glDeleteBuffers"));
        EXPECT_EQ(0u, pool.GetPendingCount() + pool.GetFreeCount());
        FreeBuffer(pool, 10, 0);
    }
    // One deletion for two buffers: the destructor deletes the second, while the one forgotten by
    // DropAll never reaches the driver.
    EXPECT_EQ(1u, fake.gl.Count("glDeleteBuffers"));
}

TEST(DataBufferGLES, TargetsFollowTheUsageOnlyWithRealTargets)
{
    FakeGLApi fake;
    BufferManagerGLES pool(*fake);
    // These are constructed directly on the pool instead of acquired, so they live on the stack
    // and never pass through its lists.
    DataBufferGLES index(pool, 4, kDataBufferStaticIndex), vertex(pool, 4, kDataBufferDynamicVertex),
        uniform(pool, 4, kDataBufferUniform);
    EXPECT_EQ(kGLBufferCopyWrite, index.GetTarget());
    // The target is worked out from the caps at each call, so changing the record changes the
    // answer of buffers that already exist.
    fake.caps.useRealBufferTargets = true;
    EXPECT_EQ(kGLBufferElementArray, index.GetTarget());
    EXPECT_EQ(kGLBufferArray, vertex.GetTarget());
    // Uniform data has no target of its own here. It stays on the copy target, and uses the array
    // target once copy buffers are missing.
    EXPECT_EQ(kGLBufferCopyWrite, uniform.GetTarget());
    fake.caps.hasCopyBuffer = false;
    EXPECT_EQ(kGLBufferArray, uniform.GetTarget());
}

TEST(DrawBufferGLES, NewModeSwitchesUsageAndReleasesTheOldBuffer)
{
    FakeGLApi fake;
    BufferManagerGLES pool(*fake);
    IndexBufferGLES buffer(pool);
    // Before the first Update an index buffer already counts as static.
    EXPECT_EQ(kDataBufferStaticIndex, buffer.GetDataUsage());
    std::vector<uint8_t> data(256, 1);
    buffer.Update(0, 5, 256, data.data());
    DataBufferGLES* first = buffer.GetDataBuffer();
    // The first argument is the mode and the second a value the buffer merely keeps. Going from
    // mode 0 to 1 turns static into dynamic, and a buffer of another usage cannot be kept even
    // though 128 bytes would fit into 256.
    buffer.Update(1, 6, 128, data.data());
    EXPECT_EQ(kDataBufferDynamicIndex, buffer.GetDataUsage());
    EXPECT_NE(first, buffer.GetDataBuffer());
    EXPECT_EQ(6, buffer.GetValue());
    // The old buffer went back to the pool. The sum covers both lists, so the check does not
    // depend on how recently the buffer was used.
    EXPECT_EQ(1u, pool.GetPendingCount() + pool.GetFreeCount());

    EXPECT_EQ(kDataBufferDynamicVertex, VertexBufferUsageMapperGLES::Map(2));
    EXPECT_EQ(kDataBufferGPUVertex, VertexBufferUsageMapperGLES::Map(3));
    // Modes outside the known range map to dynamic, for vertices and for indices alike.
    EXPECT_EQ(kDataBufferDynamicVertex, VertexBufferUsageMapperGLES::Map(7));
    EXPECT_EQ(kDataBufferDynamicIndex, IndexBufferUsageMapperGLES::Map(9));
}

TEST(DrawBufferGLES, ShadowWritesUploadTheWrittenRangeIntoWholeStorage)
{
    FakeGLApi fake;
    // Without mapping, writes have to go through the CPU shadow and be uploaded in EndWrite.
    fake.caps.hasMapBufferRange = false;
    BufferManagerGLES pool(*fake);
    VertexBufferGLES buffer(pool);
    buffer.Update(0, 0, 1024, nullptr);
    VertexBufferGLES fresh(pool);
    fresh.Update(1, 0, 256, nullptr);
    AdvanceFrames(pool, 4); // out of flight: written in place
    fake.gl.ClearCalls();

    // A size of 0 asks for the whole buffer, so the shadow has to hold all 1024 bytes even though
    // only 512 get written.
    uint8_t* shadow = static_cast<uint8_t*>(buffer.BeginWrite(0, 0));
    ASSERT_NE(nullptr, shadow);
    EXPECT_GE(buffer.GetShadowCapacity(), 1024u);
    std::memset(shadow, 7, 512);
    // EndWrite is told how much was really written, and only those 512 bytes are uploaded,
    // straight from the shadow.
    buffer.EndWrite(512);
    ASSERT_EQ(1u, fake.gl.Count("glBufferSubData"));
    EXPECT_EQ(C("glBufferSubData", GL_COPY_WRITE_BUFFER, 0, 512, reinterpret_cast<uintptr_t>(shadow)),
              fake.gl.Named("glBufferSubData")[0]);
    EXPECT_EQ(0u, buffer.GetShadowCapacity()); // static: the shadow is freed after the upload

    fake.gl.ClearCalls();
    // The write starts where the 256-byte buffer ends, so the storage has to grow to at least 256
    // + 128 = 384 bytes.
    uint8_t* at = static_cast<uint8_t*>(fresh.BeginWrite(256, 128));
    fresh.EndWrite(128);
    ASSERT_EQ(1u, fake.gl.Count("glBufferSubData"));
    EXPECT_EQ(256, fake.gl.Named("glBufferSubData")[0].args[1]);
    EXPECT_EQ(128, fake.gl.Named("glBufferSubData")[0].args[2]);
    // The pointer from BeginWrite already stands at the requested offset, so the upload reads from
    // it directly and the 256 appears only as the destination.
    EXPECT_EQ(double(reinterpret_cast<uintptr_t>(at)), fake.gl.Named("glBufferSubData")[0].args[3]);
    EXPECT_GE(fresh.GetDataBuffer()->GetSize(), 384);
    EXPECT_GT(fresh.GetShadowCapacity(), 0u); // dynamic buffers keep it
}

TEST(DrawBufferGLES, PartialMappedWriteIntoAnInFlightBufferKeepsTheRest)
{
    FakeGLApi fake;
    fake.caps.hasMapBufferRange = true;
    fake.gl.mapping.resize(4096);
    BufferManagerGLES pool(*fake);
    VertexBufferGLES buffer(pool);
    std::vector<uint8_t> data(1024, 3);
    buffer.Update(1, 0, 1024, data.data());
    DataBufferGLES* first = buffer.GetDataBuffer();
    // The mark puts the buffer in flight. Writing in place could then change data that the GPU has
    // yet to read.
    first->MarkUsed(); // drawn this frame
    fake.gl.ClearCalls();

    ASSERT_NE(nullptr, buffer.BeginWrite(256, 128));
    buffer.EndWrite(128);
    EXPECT_NE(first, buffer.GetDataBuffer()); // renamed
    ASSERT_EQ(1u, fake.gl.Count("glCopyBufferSubData"));
    // All 1024 old bytes are copied into the new buffer. The range about to be overwritten is
    // included, which keeps it to a single copy.
    EXPECT_EQ(C("glCopyBufferSubData", GL_COPY_READ_BUFFER, GL_COPY_WRITE_BUFFER, 0, 0, 1024),
              fake.gl.Named("glCopyBufferSubData")[0]);
    ASSERT_EQ(1u, fake.gl.Count("glMapBufferRange"));
    // Only the mapped range is invalidated. Invalidating the whole buffer would throw away the
    // bytes just copied.
    EXPECT_EQ(C("glMapBufferRange", GL_COPY_WRITE_BUFFER, 256, 128,
                GL_MAP_WRITE_BIT | GL_MAP_FLUSH_EXPLICIT_BIT | GL_MAP_INVALIDATE_RANGE_BIT),
              fake.gl.Named("glMapBufferRange")[0]);
    // GL counts the flush offset from the start of the mapped range, so it is 0 here and not 256.
    EXPECT_EQ(C("glFlushMappedBufferRange", GL_COPY_WRITE_BUFFER, 0, 128),
              fake.gl.Named("glFlushMappedBufferRange")[0]);
}

TEST(DrawBufferGLES, WholeWriteIntoAnInFlightBufferDropsTheOldContents)
{
    // Small: collected on the CPU and handed over in one glBufferData on the same buffer (the driver
    // orphans the storage the GPU still reads); large: mapped into a renamed buffer, all invalidated.
    const int kSmall = 1024, kLarge = VertexBufferGLES::kCopiedWholeWriteMaxBytes + 4;
    // The second size lies just past the limit for collecting on the CPU, so the two passes take
    // different paths through the same calls.
    for (const int size : {kSmall, kLarge})
    {
        SCOPED_TRACE(size);
        FakeGLApi fake;
        fake.caps.hasMapBufferRange = true;
        fake.gl.mapping.resize(size_t(kLarge));
        BufferManagerGLES pool(*fake);
        VertexBufferGLES buffer(pool);
        std::vector<uint8_t> data(size_t(size), 3);
        buffer.Update(1, 0, size, data.data());
        DataBufferGLES* first = buffer.GetDataBuffer();
        first->MarkUsed();
        fake.gl.ClearCalls();

        uint8_t* write = static_cast<uint8_t*>(buffer.BeginWrite(0, 0));
        ASSERT_NE(nullptr, write);
        buffer.EndWrite(size);
        // Every byte is about to be replaced, so copying the old contents would be wasted work on
        // either path.
        EXPECT_EQ(0u, fake.gl.Count("glCopyBufferSubData"));
        if (size == kSmall)
        {
            EXPECT_EQ(first, buffer.GetDataBuffer());
            EXPECT_EQ(0u, fake.gl.Count("glMapBufferRange"));
            ASSERT_EQ(1u, fake.gl.Count("glBufferData"));
            // The data pointer is the very memory BeginWrite handed out, so the bytes go to the
            // driver without another copy in between.
            EXPECT_EQ(C("glBufferData", GL_COPY_WRITE_BUFFER, kSmall, reinterpret_cast<uintptr_t>(write),
                        GL_DYNAMIC_DRAW),
                      fake.gl.Named("glBufferData")[0]);
            EXPECT_EQ(0u, fake.gl.Count("glBufferSubData"));
        }
        else
        {
            EXPECT_NE(first, buffer.GetDataBuffer());
            ASSERT_EQ(1u, fake.gl.Count("glMapBufferRange"));
            // Nothing old is kept, so the whole buffer is invalidated, unlike a partial write,
            // which may invalidate only its own range.
            EXPECT_EQ(GL_MAP_WRITE_BIT | GL_MAP_FLUSH_EXPLICIT_BIT | GL_MAP_INVALIDATE_BUFFER_BIT,
                      fake.gl.Named("glMapBufferRange")[0].args[3]);
        }
    }
}

TEST(DrawBufferGLES, SmallWholeWriteOfPartOfTheBufferKeepsItsFullSize)
{
    FakeGLApi fake;
    fake.caps.hasMapBufferRange = true;
    BufferManagerGLES pool(*fake);
    IndexBufferGLES buffer(pool);
    buffer.Update(1, 0, 512, nullptr);
    fake.gl.ClearCalls();
    // The whole buffer is opened for writing, but only 100 of its 512 bytes get filled, so the
    // rest of the CPU memory holds nothing meaningful.
    uint8_t* write = static_cast<uint8_t*>(buffer.BeginWrite(0, 0));
    std::memset(write, 9, 100);
    buffer.EndWrite(100);
    // Storage of the whole size, then only the written bytes: nothing unwritten is sent.
    ASSERT_EQ(1u, fake.gl.Count("glBufferData"));
    EXPECT_EQ(512, fake.gl.Named("glBufferData")[0].args[1]);
    EXPECT_EQ(0, fake.gl.Named("glBufferData")[0].args[2]);
    ASSERT_EQ(1u, fake.gl.Count("glBufferSubData"));
    EXPECT_EQ(C("glBufferSubData", GL_COPY_WRITE_BUFFER, 0, 100, reinterpret_cast<uintptr_t>(write)),
              fake.gl.Named("glBufferSubData")[0]);
    // The written length must not become the buffer's size, or later users would find 100 bytes
    // where they asked for 512.
    EXPECT_EQ(512, buffer.GetDataBuffer()->GetSize());
}

TEST(DrawBufferGLES, WithoutCopyBuffersAnInFlightPartialWriteStaysInPlace)
{
    FakeGLApi fake(kGLLevelES2);
    // With neither mapping nor buffer copies, a renamed buffer could not receive the unwritten
    // 1014 bytes, so the write goes into the old one although it is in flight.
    fake.caps.hasMapBufferRange = false;
    BufferManagerGLES pool(*fake);
    VertexBufferGLES buffer(pool);
    std::vector<uint8_t> data(1024, 3);
    buffer.Update(1, 0, 1024, data.data());
    DataBufferGLES* first = buffer.GetDataBuffer();
    first->MarkUsed();
    buffer.BeginWrite(100, 10);
    buffer.EndWrite(10);
    EXPECT_EQ(first, buffer.GetDataBuffer());
    EXPECT_EQ(0u, fake.gl.Count("glCopyBufferSubData"));
    // The buffer bound last is still the first one, and the upload lands at offset 100 within it.
    EXPECT_EQ(first->GetName(), fake.gl.Named("glBindBuffer").back().args[1]);
    EXPECT_EQ(100, fake.gl.Named("glBufferSubData").back().args[1]);
}

TEST(DrawBufferGLES, GPUWrittenVertexBuffersHaveStorageAtOnce)
{
    FakeGLApi fake;
    BufferManagerGLES pool(*fake);
    VertexBufferGLES buffer(pool);
    buffer.Update(3, 0, 512, nullptr);
    EXPECT_EQ(kDataBufferGPUVertex, buffer.GetDataUsage());
    // No data was passed, yet storage exists after Update: the contents come from the GPU, so no
    // later CPU upload can be relied on to create it.
    EXPECT_TRUE(buffer.GetDataBuffer()->IsAllocated());
    EXPECT_EQ(GL_STATIC_COPY, fake.gl.Named("glBufferData")[0].args[3]);
}

// ---- Vertex attributes ------------------------------------------------------------------------------

namespace
{
VertexDeclarationGLES Declaration()
{
    // Each channel gives stream, offset, format and component count. Stream 0 is packed without
    // gaps: 12 bytes of position, 4 of colour, 8 of texture coordinate and 4 raw bytes make the
    // stride of 28 used below.
    VertexDeclarationGLES declaration = {};
    declaration.layout.channels[kShaderChannelVertex] = {0, 0, kChannelFormatFloat, 3};
    declaration.layout.channels[kShaderChannelColor] = {0, 12, kChannelFormatColor, 4};
    declaration.layout.channels[kShaderChannelNormal] = {1, 0, kChannelFormatFloat, 3}; // the constant stream
    declaration.layout.channels[kShaderChannelTexCoord2] = {0, 16, kChannelFormatFloat, 2};
    declaration.layout.channels[kShaderChannelTangent] = {0, 24, kChannelFormatRaw32, 1};
    return declaration;
}
} // namespace

TEST(VertexAttributesGLES, ChannelsGoToTheirLocationsAndTheRestIsDisabled)
{
    FakeGLApi fake;
    // With eight attributes the valid locations are 0 to 7, so location 8 is the first one too
    // high.
    fake.caps.maxVertexAttribs = 8;
    BufferManagerGLES pool(*fake);
    VertexBufferGLES vertices(pool), constants(pool);
    vertices.Update(0, 0, 2800, nullptr);
    constants.Update(0, 0, 800, nullptr);
    VertexAttributeSourcesGLES sources;
    // Sets the target's bit and its source channel together. A channel without its mask bit would
    // not count as a source.
    auto bind = [&sources](int target, int channel) {
        sources.targetMask |= 1u << target;
        sources.sourceChannel[target] = int8_t(channel);
    };
    bind(0, kShaderChannelVertex);
    bind(1, kShaderChannelColor);
    bind(2, kShaderChannelNormal);
    // This target cannot tell which coordinate is meant, so it gives the first warning and
    // location 3 stays without a source.
    bind(3, kShaderChannelTexCoord2); // unindexed texture coordinate
    bind(9, kShaderChannelTexCoord2); // texture coordinate 5: location 8
    bind(12 + 4, kShaderChannelTangent); // generic attribute 4
    const VertexDeclarationGLES declaration = Declaration();
    const VertexStreamGLES streams[1] = {{&vertices, 28}};
    // The declaration puts the normal in stream 1. Only one vertex stream is passed, so stream 1
    // falls to the first constant stream.
    const VertexStreamGLES constantStreams[2] = {{&constants, 8}, {nullptr, 8}};

    // Turning on locations that the new binding does not use makes their disabling visible.
    // Location 4 is left out because the generic attribute takes it.
    for (int location : {3, 5, 6, 7}) // left on by an earlier draw
        fake->SetVertexAttribute(location, 1, kGLAttributeFloat, 2, 0, 8, 0);
    ConsoleCapture console;
    fake.gl.ClearCalls();
    BindVertexChannelsToAttributes(*fake, sources, declaration, streams, 10, 1, 100, constantStreams);
    // 0x17 is binary 10111: locations 0, 1, 2 and 4 are on, while 3 and 8 were refused with the
    // two warnings below.
    EXPECT_EQ(0x17u, fake->Cache().enabledAttributes);
    EXPECT_EQ("Warning: unspecified texcoord bound\nWarning: Exceeds maximum vertex attributes.\n", console.Text());
    const GLuint name = vertices.GetDataBuffer()->GetName();
    const GLuint constantName = constants.GetDataBuffer()->GetName();
    std::vector<GLCall> pointers = fake.gl.Named("glVertexAttribPointer");
    ASSERT_EQ(3u, pointers.size());
    // The first vertex, 10, is folded into the byte offset: 10 * 28 = 280 for the position and 12
    // + 280 = 292 for the colour, whose four bytes are normalized.
    EXPECT_EQ(C("glVertexAttribPointer", 0, 3, GL_FLOAT, GL_FALSE, 28, 10 * 28), pointers[0]);
    EXPECT_EQ(C("glVertexAttribPointer", 1, 4, GL_UNSIGNED_BYTE, GL_TRUE, 28, 12 + 10 * 28), pointers[1]);
    // The constant stream uses its own stride, so the same first vertex gives 10 * 8 = 80.
    EXPECT_EQ(C("glVertexAttribPointer", 2, 3, GL_FLOAT, GL_FALSE, 8, 10 * 8), pointers[2]);
    std::vector<GLCall> integers = fake.gl.Named("glVertexAttribIPointer");
    ASSERT_EQ(1u, integers.size());
    // Raw 32-bit data goes through the integer entry point, because the ordinary one would convert
    // the bits to float. Its offset is 24 + 280 = 304.
    EXPECT_EQ(C("glVertexAttribIPointer", 4, 1, GL_UNSIGNED_INT, 28, 24 + 10 * 28), integers[0]);
    std::vector<GLCall> buffers = fake.gl.Named("glBindBuffer");
    EXPECT_NE(buffers.end(), std::find(buffers.begin(), buffers.end(), C("glBindBuffer", GL_ARRAY_BUFFER, name)));
    EXPECT_NE(buffers.end(),
              std::find(buffers.begin(), buffers.end(), C("glBindBuffer", GL_ARRAY_BUFFER, constantName)));
    std::vector<GLCall> disabled = fake.gl.Named("glDisableVertexAttribArray");
    std::vector<GLCall> expected = {C("glDisableVertexAttribArray", 3), C("glDisableVertexAttribArray", 5),
                                    C("glDisableVertexAttribArray", 6), C("glDisableVertexAttribArray", 7)};
    EXPECT_EQ(expected, disabled);

    // Without vertices for the constant stream the normal is not bound, and its location goes dark.
    fake.gl.ClearCalls();
    console.Clear();
    BindVertexChannelsToAttributes(*fake, sources, declaration, streams, 0, 1, 0, constantStreams);
    for (const GLCall& call : fake.gl.Named("glVertexAttribPointer"))
        EXPECT_NE(2, call.args[0]);
    disabled = fake.gl.Named("glDisableVertexAttribArray");
    ASSERT_FALSE(disabled.empty());
    // Locations 0 and 1 still have sources, so 2 is the first one to be switched off.
    EXPECT_EQ(C("glDisableVertexAttribArray", 2), disabled.front());
}

TEST(VertexAttributesGLES, DeclarationCacheGivesOnePerLayout)
{
    VertexDeclarationCacheGLES cache;
    VertexDeclarationGLES a = Declaration();
    VertexChannelLayout b = a.layout;
    // One changed offset is enough to make a different layout.
    b.channels[kShaderChannelColor].offset = 13;
    const VertexDeclarationGLES* first = cache.GetDeclaration(a.layout);
    // Equal layouts give the same pointer, so declarations can be compared by address.
    EXPECT_EQ(first, cache.GetDeclaration(a.layout));
    EXPECT_NE(first, cache.GetDeclaration(b));
    EXPECT_EQ(0, std::memcmp(&first->layout, &a.layout, sizeof(VertexChannelLayout)));
    // Three lookups left two entries: the repeated layout added none.
    EXPECT_EQ(2u, cache.GetCount());
}

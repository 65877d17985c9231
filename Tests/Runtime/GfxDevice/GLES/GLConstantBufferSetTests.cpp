/*
 * Drives a constant buffer set against a fake GL that records each call, and checks which calls
 * the set makes and which it saves. Blocks are added by name and size, then found as an entry; a
 * find with an index other than -1 also chooses the binding index. Writes change a copy held by
 * the set, and only the upload sends data and bindings to GL. The tests therefore clear the
 * recorded calls just before the step they measure.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "Runtime/GfxDevice/GLES/GLConstantBufferSet.h"
#include "Tests/Runtime/GfxDevice/GLES/GLTestSupport.h"

namespace
{
TEST(GLConstantBufferSet, AddMakesOneZeroedDirtyBlockPerPair)
{
    FakeGLApi api;
    GLConstantBufferSet set(*api);
    set.Add(7, 64);
    // The same name and size again must add nothing, neither a second entry nor a second GL
    // buffer.
    set.Add(7, 64);
    EXPECT_EQ(1u, set.Count());
    EXPECT_EQ(1u, api.gl.Count("glGenBuffers"));
    EXPECT_EQ(C("glBufferData", GL_COPY_WRITE_BUFFER, 64, 0, GL_DYNAMIC_DRAW), api.gl.Named("glBufferData").at(0));
    int entry = set.Find(7, -1, 64);
    ASSERT_EQ(0, entry);
    EXPECT_TRUE(set.IsDirty(entry));
    for (int i = 0; i < 64; ++i)
        EXPECT_EQ(0, set.GetData(entry)[i]);
    // Name and size form the key together, so a known name with another size is a miss, and a miss
    // is -1.
    EXPECT_EQ(-1, set.Find(7, -1, 32));
    EXPECT_EQ(-1, set.Find(8, -1, 64));
    // A block of zero size is ignored, so the count stays at 1.
    set.Add(7, 0);
    EXPECT_EQ(1u, set.Count());
}

TEST(GLConstantBufferSet, LargeNamesAndSizesNeverCollide)
{
    // Packed into 16 + 16 bits these would share a key (65536 wraps to 0, 65537 to 1).
    FakeGLApi api;
    GLConstantBufferSet set(*api);
    set.Add(1, 65536);
    set.Add(1, 16);
    set.Add(65537, 16);
    EXPECT_EQ(3u, set.Count());
    EXPECT_EQ(0, set.Find(1, -1, 65536));
    EXPECT_EQ(1, set.Find(1, -1, 16));
    EXPECT_EQ(2, set.Find(65537, -1, 16));
    EXPECT_EQ(C("glBufferData", GL_COPY_WRITE_BUFFER, 65536, 0, GL_DYNAMIC_DRAW), api.gl.Named("glBufferData").at(0));
    // The whole block uploads, not a wrapped size.
    api.gl.ClearCalls();
    set.Upload();
    // Argument 2 of glBufferSubData is the size in bytes.
    EXPECT_EQ(65536.0, api.gl.Named("glBufferSubData").at(0).args[2]);
}

TEST(GLConstantBufferSet, IdenticalWritesLeaveTheEntryClean)
{
    FakeGLApi api;
    GLConstantBufferSet set(*api);
    set.Add(3, 32);
    int entry = set.Find(3, 2, 32);
    set.Upload();
    EXPECT_FALSE(set.IsDirty(entry));
    api.gl.ClearCalls();

    const float zeros[4] = {0, 0, 0, 0};
    // A new block holds zeros and a write is compared with the stored bytes, so writing zeros
    // changes nothing.
    set.Write(entry, 0, zeros, sizeof(zeros));
    uint32_t zero = 0;
    set.Write(entry, 16, &zero, 4);
    EXPECT_FALSE(set.IsDirty(entry));
    set.Upload();
    EXPECT_TRUE(api.gl.calls.empty()); // nothing changed, the slot already holds the buffer

    const float value[2] = {1.5f, -2.0f};
    set.Write(entry, 8, value, sizeof(value));
    EXPECT_TRUE(set.IsDirty(entry));
    float stored[2];
    std::memcpy(stored, set.GetData(entry) + 8, sizeof(stored));
    EXPECT_EQ(1.5f, stored[0]);
    EXPECT_EQ(-2.0f, stored[1]);
    set.Upload();
    std::vector<GLCall> expected = {C("glBufferSubData", GL_COPY_WRITE_BUFFER, 0, 32, 0)};
    // Only the data goes up: the entry still sits at index 2, so its binding is not repeated.
    ASSERT_EQ(1u, api.gl.calls.size());
    EXPECT_EQ("glBufferSubData", api.gl.calls[0].name);
    EXPECT_FALSE(set.IsDirty(entry));
    // A write past the end is refused.
    set.Write(entry, 30, value, sizeof(value));
    // 30 + 8 = 38 is past the 32 bytes of the block, so the entry must not become dirty.
    EXPECT_FALSE(set.IsDirty(entry));
}

TEST(GLConstantBufferSet, UploadBindsOnlyWhatMoved)
{
    FakeGLApi api;
    GLConstantBufferSet set(*api);
    set.Add(1, 16);
    set.Add(2, 16);
    int a = set.Find(1, 0, 16);
    int b = set.Find(2, 1, 16);
    set.Upload();
    std::vector<GLCall> binds = api.gl.Named("glBindBufferBase");
    ASSERT_EQ(2u, binds.size());
    EXPECT_EQ(C("glBindBufferBase", GL_UNIFORM_BUFFER, 0, set.GetBuffer(a)), binds[0]);
    EXPECT_EQ(C("glBindBufferBase", GL_UNIFORM_BUFFER, 1, set.GetBuffer(b)), binds[1]);
    api.gl.ClearCalls();
    set.Find(2, 0, 16); // the second block moves to index 0
    set.Upload();
    binds = api.gl.Named("glBindBufferBase");
    // Neither block has new data and only index 0 has a new buffer, so one bind is enough.
    ASSERT_EQ(1u, binds.size());
    EXPECT_EQ(C("glBindBufferBase", GL_UNIFORM_BUFFER, 0, set.GetBuffer(b)), binds[0]);
}

TEST(GLConstantBufferSet, ClearDeletesEveryBuffer)
{
    FakeGLApi api;
    {
        GLConstantBufferSet set(*api);
        set.Add(1, 16);
        set.Add(2, 16);
        set.Clear();
        EXPECT_EQ(0u, set.Count());
        EXPECT_EQ(2u, api.gl.Count("glDeleteBuffers"));
        // The set still works after Clear; its destructor deletes this third buffer, which gives 2
        // + 1 = 3.
        set.Add(3, 16);
    }
    EXPECT_EQ(3u, api.gl.Count("glDeleteBuffers"));
}
} // namespace

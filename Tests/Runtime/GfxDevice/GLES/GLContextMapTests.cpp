/*
 * Checks how the map ties native contexts to records, using made-up pointers as contexts and a
 * fake GL that counts calls. Making a context current creates its record the first time, finds it
 * again later, and resets the state cache on each switch, which a glUseProgram call reveals.
 */
#include <gtest/gtest.h>

#include "Runtime/GfxDevice/GLES/GLContextMap.h"
#include "Tests/Runtime/GfxDevice/GLES/GLTestSupport.h"

namespace
{
TEST(GLContextMap, FirstRecordIsTheMainOneAndEverySwitchResetsTheCache)
{
    FakeGLApi api;
    api.caps.hasVertexArrayObject = true;
    void* first = reinterpret_cast<void*>(0x100);
    void* second = reinterpret_cast<void*>(0x200);
    {
        GLContextMap map(*api);
        GLContextRecord* main = map.MakeCurrent(first);
        EXPECT_EQ(main, map.GetMainRecord());
        EXPECT_NE(0u, main->vertexArray);
        EXPECT_EQ(main->vertexArray, api->Cache().contextVertexArray);
        EXPECT_EQ(1u, api.gl.Count("glUseProgram")); // the reset ran

        GLContextRecord* other = map.MakeCurrent(second);
        EXPECT_NE(main, other);
        EXPECT_EQ(main, map.GetMainRecord());
        EXPECT_EQ(other->vertexArray, api->Cache().contextVertexArray);
        EXPECT_EQ(2u, map.Count());

        // The special value selects the main context again; a known context is not made twice.
        EXPECT_EQ(main, map.MakeCurrent(GLContextMap::kMainContext));
        EXPECT_EQ(first, map.GetCurrentContext());
        EXPECT_EQ(other, map.MakeCurrent(second));
        EXPECT_EQ(2u, api.gl.Count("glGenVertexArrays"));
        // One reset for each of the four switches: first, second, main, second.
        EXPECT_EQ(4u, api.gl.Count("glUseProgram"));

        map.ForgetAfterContextLoss();
        EXPECT_EQ(nullptr, map.GetCurrentRecord());
        EXPECT_EQ(nullptr, map.GetCurrentContext());
    }
    // Counted after the map is gone: one vertex array deleted for each of the two records.
    EXPECT_EQ(2u, api.gl.Count("glDeleteVertexArrays"));
}

TEST(GLContextMap, WithoutVertexArrayObjectsRecordsHoldNone)
{
    FakeGLApi api(kGLLevelES2);
    GLContextMap map(*api);
    // The context still gets a record at this level; only its vertex array stays 0.
    EXPECT_EQ(0u, map.MakeCurrent(reinterpret_cast<void*>(0x100))->vertexArray);
    EXPECT_EQ(0u, api.gl.Count("glGenVertexArrays"));
    EXPECT_EQ(0u, api.gl.Count("glBindVertexArray"));
}
} // namespace

/*
 * Drives a device's immediate-mode calls and examines the draws that a recording device keeps.
 * Begin, a run of vertices and End lead to draws by one of two routes: with the dynamic VBO
 * capability they appear under Chunks(), and without it they come from the device's own mapped
 * buffer and appear in its draws list. Vertices are drawn in groups of at most 768, and what
 * happens at that border depends on the primitive type. The shape tests at the end check geometry
 * built on the same calls. Each test declares its CapsScope ahead of the device, because the order
 * decides which route the device takes.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/ImmediateMode.h"
#include "Tests/Support/RecordingDevice.h"

namespace
{
// Copies the bytes out instead of casting the pointer, which avoids alignment and aliasing
// trouble. The index is not checked, so callers make sure of the vertex count first.
ImmediateModeVertex VertexAt(const std::vector<uint8_t>& bytes, size_t index)
{
    ImmediateModeVertex vertex;
    std::memcpy(&vertex, bytes.data() + index * sizeof(vertex), sizeof(vertex));
    return vertex;
}

// Immediate mode reads the capabilities when the device is made.
struct CapsScope
{
    explicit CapsScope(bool dynamicVBO, bool nativeQuads = false, bool highSlots = false)
    {
        GetGraphicsCaps().useDynamicVBOForImmediate = dynamicVBO;
        GetGraphicsCaps().hasNativeQuads = nativeQuads;
        GetGraphicsCaps().immediateUsesHighAttributeSlots = highSlots;
    }
    // Declared before the device, the scope is destroyed after it, so the defaults return only
    // once the device is gone.
    ~CapsScope() { GetGraphicsCaps() = GraphicsCaps{}; }
};

// A strip's next triangle needs the two vertices before it, so a new chunk begins by repeating the
// last two. Counting from 0, the first draw holds 0 to 767 and the second holds 766, 767, 768 and
// 769.
TEST(ImmediateMode, TriangleStripContinuesAcrossChunks)
{
    CapsScope caps(true);
    RecordingDevice device;
    device.ImmediateBegin(kPrimitiveTriangleStrip, nullptr);
    // Each vertex carries its own number in x, so the order can be read back from the recorded
    // bytes.
    for (int i = 0; i < 770; ++i)
        device.ImmediateVertex(float(i), 0, 0);
    ASSERT_EQ(1u, device.Chunks().draws.size()); // drawn when the 768th vertex arrived
    EXPECT_EQ(768u, device.Chunks().draws[0].ranges[0].vertexCount);
    device.ImmediateEnd();
    ASSERT_EQ(2u, device.Chunks().draws.size());
    const RecordedDraw& second = device.Chunks().draws[1];
    ASSERT_EQ(4u, second.ranges[0].vertexCount); // vertices 767 and 768, then 769 and 770
    for (size_t i = 0; i < 4; ++i)
        EXPECT_EQ(float(766 + i), VertexAt(second.vertices, i).position[0]) << i;
}

// 768 is a multiple of 3, so a triangle list splits between whole triangles and has nothing to
// repeat.
TEST(ImmediateMode, TrianglesStartTheNextChunkEmpty)
{
    CapsScope caps(true);
    RecordingDevice device;
    device.ImmediateBegin(kPrimitiveTriangles, nullptr);
    for (int i = 0; i < 768; ++i)
        device.ImmediateVertex(float(i), 0, 0);
    ASSERT_EQ(1u, device.Chunks().draws.size());
    EXPECT_EQ(768u, device.Chunks().draws[0].ranges[0].vertexCount);
    device.ImmediateEnd(); // an empty chunk draws nothing
    EXPECT_EQ(1u, device.Chunks().draws.size());
    EXPECT_EQ(0u, device.Chunks().releasedVertices);
}

// A vertex takes the attributes that are current when it is submitted. The first vertex shows what
// Begin resets them to, and the second shows the values set between the two.
TEST(ImmediateMode, VertexAttributesAndTheirDefaults)
{
    CapsScope caps(true);
    RecordingDevice device;
    device.ImmediateColor(0.5f, 0.5f, 0.5f, 0.5f); // before Begin: reset by Begin
    device.ImmediateBegin(kPrimitivePoints, nullptr);
    device.ImmediateVertex(1, 2, 3);
    device.ImmediateNormal(0, 1, 0);
    device.ImmediateColor(0.1f, 0.2f, 0.3f, 0.4f);
    // Sets all units, after which the next call replaces unit 2 alone: unit 0 keeps 7, unit 3
    // keeps 9 as its third coordinate, and unit 2 now starts with 4.
    device.ImmediateTexCoordAll(7, 8, 9);
    device.ImmediateTexCoord(2, 4, 5, 6);
    device.ImmediateTexCoord(4, 99, 99, 99); // no unit 4
    device.ImmediateVertex(4, 5, 6);
    device.ImmediateEnd();
    ASSERT_EQ(1u, device.Chunks().draws.size());
    const RecordedDraw& draw = device.Chunks().draws[0];
    ImmediateModeVertex first = VertexAt(draw.vertices, 0), second = VertexAt(draw.vertices, 1);
    EXPECT_EQ(1.0f, first.color[0]);
    EXPECT_EQ(1.0f, first.color[3]);
    EXPECT_EQ(0.0f, first.normal[1]);
    EXPECT_EQ(1.0f, second.normal[1]);
    EXPECT_EQ(0.4f, second.color[3]);
    EXPECT_EQ(7.0f, second.texCoords[0][0]);
    EXPECT_EQ(4.0f, second.texCoords[2][0]);
    EXPECT_EQ(9.0f, second.texCoords[3][2]);
    // The default bindings: position, normal, colour and units 0-3 to 0, 2, 1 and 4-7.
    EXPECT_EQ(0, draw.bindings.targets[kShaderChannelVertex]);
    EXPECT_EQ(2, draw.bindings.targets[kShaderChannelNormal]);
    EXPECT_EQ(1, draw.bindings.targets[kShaderChannelColor]);
    EXPECT_EQ(7, draw.bindings.targets[kShaderChannelTexCoord3]);
    EXPECT_EQ(-1, draw.bindings.targets[kShaderChannelTangent]);
}

// The flag moves the default targets up, with the position at 12 and texture unit 3 at 18.
// Bindings passed to Begin replace the defaults entirely, so the normal, which they leave out, has
// target -1.
TEST(ImmediateMode, HighAttributeSlotsAndGivenBindings)
{
    CapsScope caps(true, false, true);
    RecordingDevice device;
    device.ImmediateBegin(kPrimitivePoints, nullptr);
    device.ImmediateVertex(0, 0, 0);
    device.ImmediateEnd();
    EXPECT_EQ(12, device.Chunks().draws[0].bindings.targets[kShaderChannelVertex]);
    EXPECT_EQ(18, device.Chunks().draws[0].bindings.targets[kShaderChannelTexCoord3]);
    VertexChannelBindings own;
    own.Bind(kShaderChannelVertex, 3);
    device.ImmediateBegin(kPrimitivePoints, &own);
    device.ImmediateVertex(0, 0, 0);
    device.ImmediateEnd();
    EXPECT_EQ(3, device.Chunks().draws[1].bindings.targets[kShaderChannelVertex]);
    EXPECT_EQ(-1, device.Chunks().draws[1].bindings.targets[kShaderChannelNormal]);
}

// Eight vertices are two quads, each drawn as two triangles, which needs 2 x 6 = 12 indices.
TEST(ImmediateMode, OwnBufferDrawsQuadsAsIndexedTriangles)
{
    CapsScope caps(false);
    RecordingDevice device;
    device.ImmediateBegin(kPrimitiveQuads, nullptr);
    for (int i = 0; i < 8; ++i)
        device.ImmediateVertex(float(i), 0, 0);
    device.ImmediateEnd();
    ASSERT_EQ(1u, device.draws.size());
    const RecordedDraw& draw = device.draws[0];
    ASSERT_NE(nullptr, draw.indexBuffer);
    EXPECT_EQ(uint32_t(kPrimitiveTriangles), draw.ranges[0].topology);
    EXPECT_EQ(12u, draw.ranges[0].indexCount);
    // 88 bytes are 22 floats: 3 for the position, 3 for the normal, 4 for the colour and 3 for
    // each of four texture units.
    EXPECT_EQ(88u, draw.streams[0].stride);
    EXPECT_EQ(8u * 88u, draw.vertices.size());
    // The index buffer covers a full group however few quads are drawn: 768 / 4 = 192 quads of 6
    // indices are 1,152.
    ASSERT_EQ(1152u, draw.indices.size());
    // Quad 0, 1, 2, 3 becomes triangles 1, 2, 0 and 2, 3, 0, both ending on its first vertex. Each
    // further quad adds 4 to every index.
    const uint16_t firstQuads[12] = {1, 2, 0, 2, 3, 0, 5, 6, 4, 6, 7, 4};
    EXPECT_EQ(0, std::memcmp(firstQuads, draw.indices.data(), sizeof(firstQuads)));
    EXPECT_EQ(767u, draw.indices[1150]); // the last quad starts at vertex 764
    EXPECT_EQ(764u, draw.indices[1151]);
}

// With native quads the topology is passed on unchanged. The unfinished line is dropped, so the
// quad is the only draw.
TEST(ImmediateMode, NativeQuadsAndOtherTypesDrawWithoutIndices)
{
    CapsScope caps(false, true);
    RecordingDevice device;
    device.ImmediateBegin(kPrimitiveQuads, nullptr);
    for (int i = 0; i < 4; ++i)
        device.ImmediateVertex(0, 0, 0);
    device.ImmediateEnd();
    device.ImmediateBegin(kPrimitiveLines, nullptr);
    device.ImmediateVertex(0, 0, 0); // half a line: nothing to draw
    device.ImmediateEnd();
    ASSERT_EQ(1u, device.draws.size());
    EXPECT_EQ(nullptr, device.draws[0].indexBuffer);
    EXPECT_EQ(uint32_t(kPrimitiveQuads), device.draws[0].ranges[0].topology);
}

// Vertices and End must be harmless while there is no mapped memory to write to. The next Begin
// maps again, so one failure does not disable the device.
TEST(ImmediateMode, FailedMappingWritesNothingUntilTheNextBegin)
{
    CapsScope caps(false);
    RecordingDevice device;
    device.failMapping = true;
    device.ImmediateBegin(kPrimitiveTriangles, nullptr);
    for (int i = 0; i < 3; ++i)
        device.ImmediateVertex(0, 0, 0);
    device.ImmediateEnd();
    EXPECT_TRUE(device.draws.empty());
    device.failMapping = false;
    device.ImmediateBegin(kPrimitiveTriangles, nullptr);
    for (int i = 0; i < 3; ++i)
        device.ImmediateVertex(0, 0, 0);
    device.ImmediateEnd();
    EXPECT_EQ(1u, device.draws.size());
}

// The size is a distance from the centre to a face. Each cube corner is therefore 0.5 from the
// centre on every axis, and six faces of four corners make 24 vertices. The sphere is 36
// triangles, which are 12 pentagons of three triangles each, so 108 vertices.
TEST(ImmediateShape, CubeAndSphereVertexCounts)
{
    CapsScope caps(true);
    RecordingDevice device;
    device.ImmediateShape(1, 2, 3, 0.5f, 0);
    device.ImmediateShape(0, 0, 0, 2.0f, 1);
    ASSERT_EQ(2u, device.Chunks().draws.size());
    const RecordedDraw& cube = device.Chunks().draws[0];
    EXPECT_EQ(uint32_t(kPrimitiveQuads), cube.ranges[0].topology);
    ASSERT_EQ(24u, cube.ranges[0].vertexCount);
    for (size_t i = 0; i < 24; ++i)
    {
        ImmediateModeVertex v = VertexAt(cube.vertices, i);
        EXPECT_FLOAT_EQ(0.5f, std::fabs(v.position[0] - 1)) << i;
        EXPECT_FLOAT_EQ(0.5f, std::fabs(v.position[1] - 2)) << i;
        EXPECT_FLOAT_EQ(0.5f, std::fabs(v.position[2] - 3)) << i;
        EXPECT_EQ(0.0f, v.normal[0]);
    }
    const RecordedDraw& sphere = device.Chunks().draws[1];
    EXPECT_EQ(uint32_t(kPrimitiveTriangles), sphere.ranges[0].topology);
    ASSERT_EQ(108u, sphere.ranges[0].vertexCount);
    for (size_t t = 0; t < 36; ++t)
    {
        float p[3][3];
        for (int k = 0; k < 3; ++k)
            std::memcpy(p[k], VertexAt(sphere.vertices, t * 3 + size_t(k)).position, 12);
        // The flat faces touch the sphere of the given radius, so the corners lie outside it. For
        // a regular dodecahedron the ratio is about 1.258408, which puts them at 2.516816 for
        // radius 2.
        for (int k = 0; k < 3; ++k)
            EXPECT_NEAR(2.0f * 1.258408f, std::sqrt(p[k][0] * p[k][0] + p[k][1] * p[k][1] + p[k][2] * p[k][2]), 1e-4f);
        // Counter-clockwise seen from outside: the face normal points away from the centre, and the
        // face plane lies at the inscribed radius.
        float a[3], b[3], n[3];
        for (int j = 0; j < 3; ++j)
        {
            a[j] = p[1][j] - p[0][j];
            b[j] = p[2][j] - p[0][j];
        }
        // The cross product of two edges. Its direction follows the order of the corners, so a
        // triangle wound the other way would give a negative distance below.
        n[0] = a[1] * b[2] - a[2] * b[1];
        n[1] = a[2] * b[0] - a[0] * b[2];
        n[2] = a[0] * b[1] - a[1] * b[0];
        float length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
        // Signed distance from the centre to the face plane. The shape is centred on the origin,
        // so projecting any one corner onto the normal is enough; the division removes the
        // triangle's size.
        float distance = (n[0] * p[0][0] + n[1] * p[0][1] + n[2] * p[0][2]) / length;
        EXPECT_NEAR(2.0f, distance, 1e-3f) << "triangle " << t;
    }
}

// The vertex and End afterwards are a probe: had the refused shape left a Begin open, they would
// produce a chunk.
TEST(ImmediateShape, UnknownKindLogsAndLeavesNothingOpen)
{
    CapsScope caps(true);
    RecordingDevice device;
    LogCapture log;
    device.ImmediateShape(0, 0, 0, 1, 2);
    EXPECT_EQ(std::vector<std::string>{"Unknown ImmediateShape"}, log.Messages());
    device.ImmediateVertex(0, 0, 0);
    device.ImmediateEnd();
    EXPECT_EQ(0, device.useDynamicVBO ? device.Chunks().chunks : 0);
}
} // namespace

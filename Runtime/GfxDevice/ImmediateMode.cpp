/*
 * Draws geometry that is handed over one vertex at a time. ImmediateBegin opens a chunk of buffer
 * memory, the normal, colour and texture-coordinate calls change the current vertex,
 * ImmediateVertex copies that vertex into the chunk, and ImmediateEnd draws what has gathered. A
 * chunk that fills up is drawn and replaced on the way. The calls share the state behind
 * m_Immediate, whose write pointer is non-null only while a chunk is open; without one,
 * ImmediateVertex and ImmediateEnd do nothing. ImmediateShape builds a cube or a dodecahedron from
 * these same calls.
 */
#include "Runtime/GfxDevice/ImmediateMode.h"

#include <cmath>
#include <cstring>

#include "Runtime/Core/Memory/Memory.h"
#include "Runtime/Core/Utilities/Logging.h"
#include "Runtime/GfxDevice/DynamicVBO.h"
#include "Runtime/GfxDevice/GfxBufferData.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"

// Sets up the vertex format and default bindings from parallel tables, one column per channel. The
// offsets have to match ImmediateModeVertex, because whole vertices are copied into the buffer:
// position at 0, normal at 12, the four-float colour at 24, then a texture coordinate every 12
// bytes from 40.
ImmediateModeState::ImmediateModeState(bool highAttributeSlots, bool dynamicVBO) : useDynamicVBO(dynamicVBO)
{
    // Position, normal, colour, texture units 0-3.
    static const int kLowSlots[7] = {0, 2, 1, 4, 5, 6, 7};
    static const int kHighSlots[7] = {12, 13, 14, 15, 16, 17, 18};
    static const int kChannels[7] = {kShaderChannelVertex,    kShaderChannelNormal,    kShaderChannelColor,
                                     kShaderChannelTexCoord0, kShaderChannelTexCoord1, kShaderChannelTexCoord2,
                                     kShaderChannelTexCoord3};
    static const uint8_t kOffsets[7] = {0, 12, 24, 40, 52, 64, 76};
    static const uint8_t kDimensions[7] = {3, 3, 4, 3, 3, 3, 3};
    std::memset(&format, 0, sizeof(format));
    defaultBindings.Clear();
    for (int i = 0; i < 7; ++i)
    {
        defaultBindings.Bind(kChannels[i], highAttributeSlots ? kHighSlots[i] : kLowSlots[i]);
        format.channels[kChannels[i]] = ChannelInfo{0, kOffsets[i], kChannelFormatFloat, kDimensions[i]};
    }
    bindings = defaultBindings;
    ResetCurrentVertex();
    carryOver = current;
}

// A vertex that is given no colour comes out white; its other attributes start at zero.
void ImmediateModeState::ResetCurrentVertex()
{
    std::memset(&current, 0, sizeof(current));
    for (float& channel : current.color)
        channel = 1.0f;
}

// Splits each quad into two triangles that share the diagonal from its first to its third vertex
// and keep its winding. Quad 1 has f = 4 and yields 5, 6, 4 and 6, 7, 4.
void FillImmediateQuadIndices(uint16_t* indices)
{
    for (int quad = 0; quad < kImmediateQuadIndexCount / 6; ++quad)
    {
        uint16_t f = uint16_t(quad * 4);
        const uint16_t six[6] = {uint16_t(f + 1), uint16_t(f + 2), f, uint16_t(f + 2), uint16_t(f + 3), f};
        std::memcpy(indices + quad * 6, six, sizeof(six));
    }
}

// ==== Device operations ======================================================================================

void GfxDevice::OpenImmediateChunk()
{
    ImmediateModeState& state = *m_Immediate;
    void* vertices = nullptr;
    if (state.useDynamicVBO)
    {
        DynamicVBO* buffer = GetDynamicVBO();
        state.chunk = DynamicVBOChunkHandle{};
        if (buffer != nullptr &&
            buffer->GetChunk(sizeof(ImmediateModeVertex), kImmediateChunkVertices, 0, state.type, state.chunk))
            vertices = state.chunk.vertices;
    }
    else if (state.vertexBuffer != nullptr)
    {
        vertices = BeginVertexBufferWrite(state.vertexBuffer, 0, kImmediateChunkBytes);
    }
    // Null when no memory could be had; vertices are then dropped until the next ImmediateBegin
    // tries again.
    state.write = static_cast<uint8_t*>(vertices);
    state.count = 0;
}

void GfxDevice::DrawImmediateChunk()
{
    ImmediateModeState& state = *m_Immediate;
    uint32_t n = state.count;
    // Zero when the vertices do not complete a primitive, as when ImmediateEnd follows directly on
    // a chunk change. The chunk is then closed without a draw.
    uint32_t primitives = GetPrimitiveCount(n, state.type, false);
    VertexDeclaration* declaration = GetVertexDeclaration(state.format);
    if (state.useDynamicVBO)
    {
        DynamicVBO* buffer = GetDynamicVBO();
        // Released before the draw and with the number of vertices really written, which may be
        // less than was asked for.
        buffer->ReleaseChunk(state.chunk, n, 0);
        if (primitives > 0)
            buffer->DrawChunk(state.chunk, state.bindings, declaration);
    }
    else
    {
        EndVertexBufferWrite(state.vertexBuffer, n * sizeof(ImmediateModeVertex));
        if (primitives >= 1)
        {
            VertexStreamSource stream{state.vertexBuffer, sizeof(ImmediateModeVertex)};
            DrawBuffersRange range = {};
            range.topology = state.type;
            range.vertexCount = n;
            range.instanceCount = 1;
            IndexBuffer* indices = nullptr;
            // Without native quads the same vertices are drawn as indexed triangles. The index
            // pattern is the same for every chunk, so the buffer is filled once and kept.
            if (state.type == kPrimitiveQuads && !GetGraphicsCaps().hasNativeQuads)
            {
                if (state.quadIndexBuffer == nullptr)
                {
                    state.quadIndexBuffer = CreateIndexBuffer();
                    uint16_t quadIndices[kImmediateQuadIndexCount];
                    FillImmediateQuadIndices(quadIndices);
                    UpdateIndexBuffer(
                        state.quadIndexBuffer,
                        IndexBufferData{quadIndices, sizeof(quadIndices), kImmediateQuadIndexCount, kGfxBufferStatic});
                }
                indices = state.quadIndexBuffer;
                range.topology = kPrimitiveTriangles;
                // The integer division drops an incomplete quad: 10 vertices give 2 quads and 12
                // indices.
                range.indexCount = n / 4 * 6;
            }
            DrawBuffers(indices, &stream, 1, &range, 1, declaration, state.bindings);
        }
    }
    // Marks the chunk as closed, which lets the next ImmediateBegin through.
    state.write = nullptr;
    state.count = 0;
}

// Ignored while a chunk is open, so Begin/End pairs do not nest. Null bindings select the default
// ones.
void GfxDevice::ImmediateBegin(GfxPrimitiveType type, const VertexChannelBindings* bindings)
{
    ImmediateModeState& state = *m_Immediate;
    if (state.write != nullptr)
        return;
    if (!state.useDynamicVBO && state.vertexBuffer == nullptr)
    {
        state.vertexBuffer = CreateVertexBuffer();
        if (state.vertexBuffer != nullptr)
            UpdateVertexBuffer(state.vertexBuffer,
                               VertexBufferData{nullptr, kImmediateChunkBytes, kImmediateChunkVertices,
                                                sizeof(ImmediateModeVertex), kGfxBufferDynamic});
    }
    state.bindings = bindings != nullptr ? *bindings : state.defaultBindings;
    // Set before the chunk is opened, because the DynamicVBO is told the type when the chunk is
    // requested.
    state.type = type;
    OpenImmediateChunk();
    // Attributes set before ImmediateBegin are lost here, so callers set them after it.
    state.ResetCurrentVertex();
}

void GfxDevice::ImmediateVertex(float x, float y, float z)
{
    ImmediateModeState& state = *m_Immediate;
    if (state.write == nullptr)
        return;
    state.current.position[0] = x;
    state.current.position[1] = y;
    state.current.position[2] = z;
    // The whole current vertex is copied, so normal, colour and texture coordinates carry over to
    // later vertices until they are changed.
    std::memcpy(state.write, &state.current, sizeof(state.current));
    state.write += sizeof(state.current);
    ++state.count;
    // This is the last vertex but one of the chunk. It is saved now because the next call
    // overwrites current.
    if (state.count == kImmediateChunkVertices - 1 && state.type == kPrimitiveTriangleStrip)
        state.carryOver = state.current;
    if (state.count < kImmediateChunkVertices)
        return;
    // The chunk is full: draw it and go on in a new one; a strip continues from its last two vertices.
    DrawImmediateChunk();
    OpenImmediateChunk();
    // With those two vertices repeated, the next one completes the triangle that spans both
    // chunks. This needs current to still hold the last vertex, so nothing above may reset it.
    if (state.type == kPrimitiveTriangleStrip && state.write != nullptr)
    {
        std::memcpy(state.write, &state.carryOver, sizeof(state.carryOver));
        std::memcpy(state.write + sizeof(state.carryOver), &state.current, sizeof(state.current));
        state.write += 2 * sizeof(state.current);
        state.count = 2;
    }
}

void GfxDevice::ImmediateNormal(float x, float y, float z)
{
    float* normal = m_Immediate->current.normal;
    normal[0] = x;
    normal[1] = y;
    normal[2] = z;
}

void GfxDevice::ImmediateColor(float r, float g, float b, float a)
{
    float* color = m_Immediate->current.color;
    color[0] = r;
    color[1] = g;
    color[2] = b;
    color[3] = a;
}

void GfxDevice::ImmediateTexCoordAll(float x, float y, float z)
{
    for (int unit = 0; unit < kImmediateTexCoordUnits; ++unit)
        ImmediateTexCoord(unit, x, y, z);
}

void GfxDevice::ImmediateTexCoord(int unit, float x, float y, float z)
{
    if (unit < 0 || unit >= kImmediateTexCoordUnits)
        return;
    float* uv = m_Immediate->current.texCoords[unit];
    uv[0] = x;
    uv[1] = y;
    uv[2] = z;
}

void GfxDevice::ImmediateEnd()
{
    if (m_Immediate->write == nullptr)
        return;
    DrawImmediateChunk();
}

namespace
{
// Corners of the unit dodecahedron with a face normal along z: the top face at z = 0.795 (angles
// 0, 72, ...), a ring at z = 0.188 on the same angles, a ring at z = -0.188 and the bottom face at
// z = -0.795 on the angles between.
struct DodecahedronMesh
{
    float corners[20][3];
    int faces[12][5]; // corner indices, counter-clockwise seen from outside

    DodecahedronMesh()
    {
        const double pi = 3.14159265358979323846;
        // The corners lie on the unit sphere, so each radius follows from its height: z = 0.795
        // gives a radius of about 0.607.
        const double faceZ = 0.7946544722917661, faceR = std::sqrt(1.0 - faceZ * faceZ);
        const double ringZ = 0.1875924740850799, ringR = std::sqrt(1.0 - ringZ * ringZ);
        for (int k = 0; k < 5; ++k)
        {
            double a = k * 2.0 * pi / 5.0, b = a + pi / 5.0;
            Set(k, faceR * std::cos(a), faceR * std::sin(a), faceZ);       // top
            Set(5 + k, ringR * std::cos(a), ringR * std::sin(a), ringZ);   // upper ring
            Set(10 + k, ringR * std::cos(b), ringR * std::sin(b), -ringZ); // lower ring
            Set(15 + k, faceR * std::cos(b), faceR * std::sin(b), -faceZ); // bottom
        }
        // Order reads the corner positions, so all twenty have to be set before the first face.
        // The lists only say which five corners belong to a face; Order puts them in sequence.
        const int top[5] = {0, 1, 2, 3, 4};
        const int bottom[5] = {15, 16, 17, 18, 19};
        Order(0, top);
        Order(1, bottom);
        for (int k = 0; k < 5; ++k)
        {
            int next = (k + 1) % 5, previous = (k + 4) % 5;
            // An upper face has an edge of the top face and reaches down to one lower-ring corner;
            // a lower face has an edge of the bottom and reaches up to one upper-ring corner. For
            // k = 0 they are 0, 1, 6, 10, 5 and 19, 15, 10, 5, 14.
            const int upper[5] = {k, next, 5 + next, 10 + k, 5 + k};
            const int lower[5] = {15 + previous, 15 + k, 10 + k, 5 + k, 10 + previous};
            Order(2 + k, upper);
            Order(7 + k, lower);
        }
    }
    void Set(int i, double x, double y, double z)
    {
        corners[i][0] = float(x);
        corners[i][1] = float(y);
        corners[i][2] = float(z);
    }
    // Sorts a face's corners by angle around its outward normal.
    void Order(int face, const int* ids)
    {
        // The solid is centred on the origin, so the centre c of a face also points along its
        // outward normal.
        double c[3] = {0, 0, 0};
        for (int i = 0; i < 5; ++i)
            for (int j = 0; j < 3; ++j)
                c[j] += corners[ids[i]][j] / 5.0;
        double u[3], v[3];
        for (int j = 0; j < 3; ++j)
            u[j] = corners[ids[0]][j] - c[j];
        // The cross product of c and u lies in the face, a quarter turn counter-clockwise from u
        // seen from outside. It is not scaled to the length of u; that distorts the angles below
        // but keeps their order.
        v[0] = c[1] * u[2] - c[2] * u[1];
        v[1] = c[2] * u[0] - c[0] * u[2];
        v[2] = c[0] * u[1] - c[1] * u[0];
        double angles[5];
        for (int i = 0; i < 5; ++i)
        {
            double d[3], du = 0, dv = 0;
            for (int j = 0; j < 3; ++j)
            {
                d[j] = corners[ids[i]][j] - c[j];
                du += d[j] * u[j];
                dv += d[j] * v[j];
            }
            angles[i] = std::atan2(dv, du);
            // Brings the angles into the range 0 to 2 pi. The tolerance keeps the first corner,
            // whose angle is 0 up to rounding, from wrapping round to the end.
            if (angles[i] < -1e-9)
                angles[i] += 2.0 * pi_;
            faces[face][i] = ids[i];
        }
        // Insertion sort that moves the corner ids along with their angles. The bottom face 15,
        // 16, 17, 18, 19 becomes 15, 19, 18, 17, 16, which is counter-clockwise seen from below.
        for (int i = 1; i < 5; ++i)
            for (int k = i; k > 0 && angles[k] < angles[k - 1]; --k)
            {
                std::swap(angles[k], angles[k - 1]);
                std::swap(faces[face][k], faces[face][k - 1]);
            }
    }
    static constexpr double pi_ = 3.14159265358979323846;
};

const DodecahedronMesh& GetDodecahedron()
{
    static const DodecahedronMesh mesh;
    return mesh;
}

// Circumradius of a dodecahedron whose inscribed sphere has radius 1.
constexpr float kDodecahedronCircumradius = 1.258408f;
} // namespace

// Both shapes are centred on the given point with their faces at distance scale from it, so the
// cube has edges of 2 * scale. Call it outside a Begin/End pair: inside one, its ImmediateBegin is
// ignored, its vertices join the open batch and its ImmediateEnd closes that batch.
void GfxDevice::ImmediateShape(float x, float y, float z, float scale, int shape)
{
    if (shape != 0 && shape != 1)
    {
        ErrorString("Unknown ImmediateShape");
        return;
    }
    if (shape == 0)
    {
        // Six faces, each from its outward axis and two in-plane axes in counter-clockwise order.
        static const float kFaces[6][3][3] = {
            {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}},  {{-1, 0, 0}, {0, 0, 1}, {0, 1, 0}}, {{0, 1, 0}, {0, 0, 1}, {1, 0, 0}},
            {{0, -1, 0}, {1, 0, 0}, {0, 0, 1}}, {{0, 0, 1}, {1, 0, 0}, {0, 1, 0}},  {{0, 0, -1}, {0, 1, 0}, {1, 0, 0}},
        };
        static const float kCorners[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
        ImmediateBegin(kPrimitiveQuads, nullptr);
        ImmediateNormal(0, 0, 0);
        for (const auto& face : kFaces)
            for (const auto& corner : kCorners)
            {
                float p[3];
                // Goes from the face centre along the two in-plane axes: the first face with
                // corner {1, -1} gives (1, 1, -1).
                for (int j = 0; j < 3; ++j)
                    p[j] = face[0][j] + corner[0] * face[1][j] + corner[1] * face[2][j];
                ImmediateVertex(x + p[0] * scale, y + p[1] * scale, z + p[2] * scale);
            }
        ImmediateEnd();
        return;
    }
    const DodecahedronMesh& mesh = GetDodecahedron();
    // The mesh has its corners at distance 1 and its faces at 0.795; the factor 1.258 moves the
    // faces out to 1 before scale applies.
    const float radius = kDodecahedronCircumradius * scale;
    ImmediateBegin(kPrimitiveTriangles, nullptr);
    ImmediateNormal(0, 0, 0);
    // Each pentagon becomes a fan of three triangles around its first corner (0 1 2, 0 2 3, 0 3
    // 4), so the twelve faces send 108 vertices.
    for (const auto& face : mesh.faces)
        for (int fan = 1; fan < 4; ++fan)
            for (int corner : {face[0], face[fan], face[fan + 1]})
                ImmediateVertex(x + mesh.corners[corner][0] * radius, y + mesh.corners[corner][1] * radius,
                                z + mesh.corners[corner][2] * radius);
    ImmediateEnd();
}

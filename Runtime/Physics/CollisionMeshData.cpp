/*
 * Turns a mesh into cooked physics bytes in two stages. Extraction copies the positions, joins the
 * triangles of the sub-meshes into one 16-bit index list and welds equal positions. Cooking runs
 * extraction, moves the welded positions if a transform is asked for, and hands them to the kit
 * either as a triangle mesh or as points for a convex hull. Unreadable data and unsupported
 * topologies are logged with a description of the mesh, and a failure at either stage comes back
 * as false.
 */
#include "Runtime/Physics/CollisionMeshData.h"

#include <cstdio>
#include <cstring>

#include "Platform/Physics/PxCooking.h"
#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Core/Math/VertexWeld.h"
#include "Runtime/Core/Utilities/Logging.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Physics/PhysicsManager.h"
#include "Runtime/Shaders/TriangleStripConversion.h"

namespace
{
enum
{
    kTopologyTriangles = 0,
    kTopologyTriangleStrip = 1,
    kTopologyQuads = 2,
    // Bit of the transform type: the transform mirrors the mesh.
    kTransformMirrors = 4
};

const char* TopologyName(uint32_t topology)
{
    // Indexed by the topology value, so the order must match the constants above: 2 gives "Quads",
    // while 6 or more falls through to the unknown text.
    static const char* const kNames[] = {"Triangles", "TriangleStrip", "Quads", "Lines", "LineStrip", "Points"};
    return topology < 6 ? kNames[topology] : "Unknown type";
}

void ReportMeshError(Mesh& mesh, const char* message)
{
    EngineString text(message);
    text += " ";
    text += DescribeMeshForErrors(mesh);
    ErrorString(text.c_str(), mesh.GetInstanceID());
}
} // namespace

EngineString DescribeMeshForErrors(Mesh& mesh)
{
    // Meshes keep no asset path in the player.
    EngineString text = DescribeHierarchyPath(&mesh);
    text += ", Mesh asset path \"\" Mesh name \"";
    text += mesh.GetName();
    text += "\"";
    return text;
}

// On false the arrays may be partly filled, for example with the triangles of the sub-meshes
// before the bad one, so the caller must drop them.
bool ExtractCollisionMeshData(Mesh& mesh, CollisionMeshData& data)
{
    const uint32_t vertexCount = mesh.GetVertexCount();
    if (vertexCount == 0)
        return false;
    if (!mesh.HasCPUVertices())
    {
        ReportMeshError(mesh,
                        "CollisionMeshData couldn't be created because the mesh has been marked as non-accessible.");
        return false;
    }
    data.vertices.resize_uninitialized(vertexCount);
    mesh.ExtractVertices(data.vertices.data(), vertexCount);
    data.indices.clear();
    char message[320];
    for (uint32_t subMesh = 0; subMesh < mesh.GetSubMeshCount(); ++subMesh)
    {
        const uint16_t* indices = mesh.GetSubMeshIndexPointer(subMesh);
        if (indices == nullptr)
        {
            std::snprintf(message, sizeof(message), "Failed getting triangles. Submesh %u has no indices.", subMesh);
            ReportMeshError(mesh, message);
            return false;
        }
        const SubMesh& info = mesh.GetSubMesh(subMesh);
        if (info.topology == kTopologyTriangles)
        {
            // Each sub-mesh is appended behind the earlier ones: with 6 indices present and 12 to
            // add, the copy starts at element 6 and the list ends at 18.
            size_t start = data.indices.size();
            data.indices.resize_uninitialized(start + info.indexCount);
            std::memcpy(data.indices.data() + start, indices, info.indexCount * sizeof(uint16_t));
        }
        else if (info.topology == kTopologyTriangleStrip)
            AppendStripAsTriangles16(indices, info.indexCount, data.indices);
        else
        {
            int length = std::snprintf(message, sizeof(message),
                                       "Failed to extract collision data: Submesh %u uses unsupported primitive type "
                                       "\"%s\". Please use either \"%s\" or \"%s\".",
                                       subMesh, TopologyName(info.topology), "TriangleStrip", "Triangles");
            // snprintf returns the length the full text needed, not what it wrote. The hint is
            // added only when the first text fitted, which keeps the offset inside the buffer and
            // the remaining size positive.
            if (info.topology == kTopologyQuads && length > 0 && size_t(length) < sizeof(message))
                std::snprintf(message + length, sizeof(message) - length,
                              " Please make sure you have unchecked \"Keep Quads\" on your model's Import Settings.");
            ReportMeshError(mesh, message);
            return false;
        }
    }
    // The weld answers false both when nothing merged and when it refused; only a refusal leaves the
    // remap unfilled.
    data.remap.clear();
    // The remap has one entry per original vertex, hence the comparison with the count taken
    // before the weld. That count is not zero here, so a remap left empty by a refusal cannot
    // pass.
    WeldVertexPositions(data.vertices, data.indices, data.remap);
    return data.remap.size() == vertexCount;
}

bool CookCollisionMeshData(Mesh& mesh, bool convex, const Matrix4x4f& transform, uint32_t transformType,
                           PxOutputStream& stream)
{
    PxCooking* cooking = GetPhysicsCooking();
    CollisionMeshData data;
    if (cooking == nullptr || !ExtractCollisionMeshData(mesh, data))
        return false;
    // Runs after the weld, so equality was judged on the mesh's own values and not on rounded
    // products.
    if (transformType != 0)
        for (Vector3f& v : data.vertices)
            v = transform.MultiplyPoint3(v);
    if (!convex)
    {
        PxTriangleMeshDesc desc;
        desc.points.stride = sizeof(Vector3f);
        desc.points.data = data.vertices.data();
        desc.points.count = uint32_t(data.vertices.size());
        // Three 16-bit indices make a stride of 6 bytes; 12 indices give 4 triangles. Without the
        // 16-bit flag below the kit would read them as 32-bit.
        desc.triangles.stride = 3 * sizeof(uint16_t);
        desc.triangles.data = data.indices.data();
        desc.triangles.count = uint32_t(data.indices.size() / 3);
        desc.flags = PxMeshFlag::e16_BIT_INDICES;
        // Mirroring reverses the winding of each triangle, so the kit is told to flip it back. A
        // type of 5 has bit 4 set and is both transformed and flipped.
        if ((transformType & kTransformMirrors) != 0)
            desc.flags |= PxMeshFlag::eFLIPNORMALS;
        desc.convexEdgeThreshold = 0.001f;
        return cooking->cookTriangleMesh(desc, stream);
    }
    PxConvexMeshDesc desc;
    desc.points.stride = sizeof(Vector3f);
    desc.points.data = data.vertices.data();
    desc.points.count = uint32_t(data.vertices.size());
    // The kit builds the hull from the points alone, so the indices are not passed and mirroring
    // needs no flip.
    desc.flags = PxConvexFlag::eCOMPUTE_CONVEX;
    desc.vertexLimit = 256;
    return cooking->cookConvexMesh(desc, stream);
}

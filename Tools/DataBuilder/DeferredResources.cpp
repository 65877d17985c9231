/*
 * Supplies what deferred lighting needs as built-in data: its shaders and the meshes of its light
 * volumes. AddDeferredShaders produces the shaders, enters them in the script mapper and points
 * the graphics settings at three of them. AddLightVolumeMeshes works apart from that: it runs the
 * geometry functions listed in kVolumeMeshes and places the resulting meshes at their table path
 * IDs. Geometry is plain positions and triangle indices until it is copied into a mesh.
 */
#include "Tools/DataBuilder/DeferredResources.h"

#include <cmath>
#include <map>
#include <utility>
#include <vector>

#include "Runtime/Camera/GraphicsSettings.h"
#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Objects/ClassID.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Shaders/Shader.h"
#include "Tools/AssetFileWriter/AssetFileWriter.h"

namespace
{
// ---- Meshes -----------------------------------------------------------------------------------------

struct VolumeGeometry
{
    // Shared corners are stored once; three consecutive indices form one triangle.
    std::vector<Vector3f> positions;
    std::vector<uint32_t> indices;
};

// The corners are those of three golden rectangles at right angles, with t the golden ratio, about
// 1.618. Scaling them to length 1 puts all 12 on the unit sphere; the indices form 20 triangles.
VolumeGeometry Icosahedron()
{
    const float t = (1.0f + std::sqrt(5.0f)) * 0.5f;
    VolumeGeometry g;
    const float p[12][3] = {{-1, t, 0}, {1, t, 0}, {-1, -t, 0}, {1, -t, 0}, {0, -1, t}, {0, 1, t},
                            {0, -1, -t}, {0, 1, -t}, {t, 0, -1}, {t, 0, 1}, {-t, 0, -1}, {-t, 0, 1}};
    for (const auto& v : p)
        g.positions.push_back(Normalize(Vector3f(v[0], v[1], v[2])));
    g.indices = {0, 11, 5, 0, 5, 1, 0, 1, 7, 0, 7, 10, 0, 10, 11, 1, 5, 9, 5, 11, 4, 11, 10, 2, 10, 7, 6, 7, 1, 8,
                 3, 9, 4, 3, 4, 2, 3, 2, 6, 3, 6, 8, 3, 8, 9, 4, 9, 5, 2, 4, 11, 6, 2, 10, 8, 6, 7, 9, 8, 1};
    return g;
}

// Every triangle split in four, the new corners pushed out to the unit sphere.
VolumeGeometry Subdivide(const VolumeGeometry& source)
{
    // The old positions are copied first and unchanged, so the source's indices stay valid here.
    // They must lie on the unit sphere already, since only new corners are normalized.
    VolumeGeometry g;
    g.positions = source.positions;
    // Remembers the middle of each edge already split, so that neighbouring triangles share it. An
    // icosahedron's 30 edges turn 12 corners into 42; without this there would be 72.
    std::map<std::pair<uint32_t, uint32_t>, uint32_t> middles;
    auto middle = [&](uint32_t a, uint32_t b) {
        // Neighbours walk a shared edge in opposite directions, so the smaller index goes first:
        // triangle 0, 11, 5 asks for (5, 0) and triangle 0, 5, 1 for (0, 5), and both find the key
        // (0, 5).
        const auto key = std::make_pair(std::min(a, b), std::max(a, b));
        const auto found = middles.find(key);
        if (found != middles.end())
            return found->second;
        g.positions.push_back(Normalize((g.positions[a] + g.positions[b]) * 0.5f));
        const uint32_t index = uint32_t(g.positions.size() - 1);
        middles.emplace(key, index);
        return index;
    };
    // The number of indices must be a multiple of three, as each step reads three.
    for (size_t i = 0; i < source.indices.size(); i += 3)
    {
        const uint32_t a = source.indices[i], b = source.indices[i + 1], c = source.indices[i + 2];
        const uint32_t ab = middle(a, b), bc = middle(b, c), ca = middle(c, a);
        // Three corner triangles and the middle one, each in the direction of the source triangle,
        // so the facing is kept.
        g.indices.insert(g.indices.end(), {a, ab, ca, b, bc, ab, c, ca, bc, ab, bc, ca});
    }
    return g;
}

// Apex at the light, base at z 1 spanning -1..1: scaled by the range over the spot cotangent.
VolumeGeometry Pyramid()
{
    VolumeGeometry g;
    g.positions = {Vector3f(0, 0, 0), Vector3f(-1, -1, 1), Vector3f(1, -1, 1), Vector3f(1, 1, 1), Vector3f(-1, 1, 1)};
    g.indices = {0, 2, 1, 0, 3, 2, 0, 4, 3, 0, 1, 4, 1, 2, 3, 1, 3, 4};
    return g;
}

// The bits of a corner's number choose its side: bit 0 for x, bit 1 for y, bit 2 for z. Corner 5
// is (0.5, -0.5, 0.5). The triangles are wound so that the cross product of their first two edges
// points outward: 0, 2, 1 gives -z.
VolumeGeometry Cube()
{
    VolumeGeometry g;
    for (int i = 0; i < 8; ++i)
        g.positions.push_back(Vector3f(i & 1 ? 0.5f : -0.5f, i & 2 ? 0.5f : -0.5f, i & 4 ? 0.5f : -0.5f));
    g.indices = {0, 2, 1, 1, 2, 3, 4, 5, 6, 5, 7, 6, 0, 1, 4, 1, 5, 4, 2, 6, 3, 3, 6, 7, 0, 4, 2, 2, 4, 6, 1, 3, 5, 3, 7, 5};
    return g;
}

// The path IDs of the player's built-in resource table.
struct VolumeMeshRow
{
    const char* name;
    int64_t pathID;
    VolumeGeometry (*build)();
};
// Gives 42 corners and 80 triangles; the wrapper gives the table a function without parameters.
VolumeGeometry Icosphere()
{
    return Subdivide(Icosahedron());
}
const VolumeMeshRow kVolumeMeshes[] = {{"Cube.fbx", 10202, &Cube},
                                       {"icosphere.fbx", 10211, &Icosphere},
                                       {"icosahedron.fbx", 10212, &Icosahedron},
                                       {"pyramid.fbx", 10213, &Pyramid}};
} // namespace

bool AddDeferredShaders(const ProduceBuilderShader& produceShader, ScriptMapper& mapper, GraphicsSettings& settings,
                        AssetFileWriter& writer, std::string& error)
{
    // Runs in step with texts below: the shader at index i goes to the settings slot at index i.
    // The null marks a shader that is written and mapped but has no slot in the settings.
    BuiltinShaderSettings* slots[] = {&settings.m_Deferred, &settings.m_DeferredReflections,
                                      &settings.m_LegacyDeferred, nullptr};
    const char* texts[] = {GetDeferredShadingShaderText(), GetDeferredReflectionsShaderText(),
                           GetLegacyDeferredShaderText(), GetCombineDepthNormalsShaderText()};
    for (size_t i = 0; i < 4; ++i)
    {
        Shader* shader = produceShader(texts[i], error);
        if (shader == nullptr)
            return false;
        writer.AddObject(*shader);
        mapper.AddShader(shader, shader->GetName());
        // The settings hold the shader's instance ID, not a pointer, so the slot can be filled
        // only after the shader has been produced.
        if (slots[i] != nullptr)
            slots[i]->m_Shader.instanceID = shader->GetInstanceID();
    }
    return true;
}

bool AddLightVolumeMeshes(const ProduceBuiltinObject& produce, AssetFileWriter& writer, std::string& error)
{
    for (const VolumeMeshRow& row : kVolumeMeshes)
    {
        Mesh* mesh = static_cast<Mesh*>(produce(kClassMesh));
        const VolumeGeometry geometry = row.build();
        // The positions serve as normals too: on the unit sphere of the icosahedron and the
        // icosphere, a corner's position is its outward direction. Vertices are set before the
        // triangles, whose indices refer to them.
        if (mesh == nullptr || !mesh->SetVertices(geometry.positions.data(), uint32_t(geometry.positions.size())) ||
            !mesh->SetNormals(geometry.positions.data(), uint32_t(geometry.positions.size())) ||
            !mesh->SetTrianglesChecked(geometry.indices.data(), uint32_t(geometry.indices.size()), 0,
                                       kPrimitiveTriangles))
        {
            error = std::string("the light volume mesh ") + row.name + " cannot be built";
            return false;
        }
        mesh->SetName(row.name);
        if (!writer.AddObjectWithPathID(*mesh, row.pathID))
        {
            error = std::string("the light volume mesh ") + row.name + " cannot be placed";
            return false;
        }
    }
    return true;
}

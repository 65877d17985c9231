/*
 * Generates a physics test scene in code. AddPhysicsPileScene drives it: it poses the camera,
 * builds the floor, stone and capsule meshes and two recoloured materials, then adds the static
 * floor and stones, the dropped bodies, the compound body and last the concave one. PileBuilder
 * carries the producer, writer and error string that the object-building steps share. A null or
 * false result travels up to the caller, and whatever was added before it stays in the writer.
 */
#include "Tools/DataBuilder/SamplePhysicsPileScene.h"

#include <algorithm>
#include <vector>

#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/MeshFilter.h"
#include "Runtime/Meshes/MeshRenderer.h"
#include "Runtime/Objects/ClassTable.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Physics/BoxCollider.h"
#include "Runtime/Physics/CapsuleCollider.h"
#include "Runtime/Physics/MeshCollider.h"
#include "Runtime/Physics/Rigidbody.h"
#include "Runtime/Shaders/Material.h"
#include "Tools/AssetFileWriter/AssetFileWriter.h"

namespace
{
// Pitched 36 degrees down from 3.4 m up, the view axis meets y = 0 after 3.4 / tan(36°) = 4.7 m,
// at z of about 4.5, close to the floor's centre at z = 5. Changing the height or the pitch alone
// moves that point.
const Vector3f kPileCameraPosition(0.0f, 3.4f, -0.2f);
const Vector3f kPileCameraEuler(36.0f, 0.0f, 0.0f);
const ColorRGBA kPileFloorColor(0.45f, 0.55f, 0.4f, 1.0f);
const ColorRGBA kPileRockColor(0.5f, 0.5f, 0.55f, 1.0f);
// Cells per side, so one vertex more per side: 25 x 25 = 625 vertices and 24 x 24 x 2 = 1152
// triangles.
constexpr int kPileFloorCells = 24;
constexpr float kPileCapsuleRadius = 0.25f;
constexpr float kPileCapsuleHeight = 1.2f;
constexpr float kPileCapsuleAngularDrag = 1.0f;

// One dropped body. Its kind selects the mesh, the material and the collider in AddPileBody.
struct PileBody
{
    const char* name;
    enum Kind
    {
        kBox,
        kCapsule,
        kRock
    } kind;
    // The start pose is a world pose, because these objects are created without a parent.
    Vector3f position;
    Vector3f euler;
    bool interpolate;
};
// The start heights are staggered from 2 to 5.5, so the bodies do not all land at once. Several
// entries share a name, so a name alone does not identify a body.
const PileBody kPileBodies[] = {
    {"Box", PileBody::kBox, Vector3f(-1.6f, 2.0f, 4.0f), Vector3f(0, 20, 0), false},
    {"Box", PileBody::kBox, Vector3f(1.2f, 3.0f, 5.5f), Vector3f(10, 45, 5), false},
    {"Box", PileBody::kBox, Vector3f(-2.4f, 3.5f, 4.2f), Vector3f(0, 0, 15), false},
    {"Interpolated Box", PileBody::kBox, Vector3f(0.3f, 4.5f, 4.0f), Vector3f(30, 10, 0), true},
    {"Capsule", PileBody::kCapsule, Vector3f(-0.5f, 2.5f, 6.5f), Vector3f(0, 30, 90), false},
    {"Capsule", PileBody::kCapsule, Vector3f(2.6f, 4.0f, 3.5f), Vector3f(80, 0, 0), false},
    {"Falling Rock", PileBody::kRock, Vector3f(-0.8f, 5.5f, 5.0f), Vector3f(15, 40, 0), false},
};

// Static rocks, each sitting in a hollow of the floor.
struct PileRock
{
    // The height of the stone's centre, not of its base: the mesh reaches 0.3 below its origin at
    // scale 1. At (-2.6, 4.2) the floor's height is about 0, so the first stone spans y = -0.35 to
    // 0.25 and is partly sunk in.
    Vector3f position;
    float scale;
};
const PileRock kPileRocks[] = {
    {Vector3f(-2.6f, -0.05f, 4.2f), 1.0f},
    {Vector3f(2.5f, 0.0f, 6.3f), 1.3f},
};

// Adds a triangle wound so that its face points away from inside (front faces have Cross(b - a, c - a)
// pointing out).
void AddPileTriangle(const std::vector<Vector3f>& positions, const Vector3f& inside, uint32_t a, uint32_t b, uint32_t c,
                     std::vector<uint32_t>& indices)
{
    // The centroid minus inside serves as the outward direction. When the face vector opposes it,
    // swapping two corners reverses the cross product, so callers may pass corners in either
    // order. Only the by-value copies are swapped, and a triangle without area gives 0 and keeps
    // its order. The point inside must lie behind the triangle's plane, or the face ends up
    // pointing inwards.
    const Vector3f face = Cross(positions[b] - positions[a], positions[c] - positions[a]);
    if (Dot(face, (positions[a] + positions[b] + positions[c]) * (1.0f / 3.0f) - inside) < 0.0f)
        std::swap(b, c);
    indices.insert(indices.end(), {a, b, c});
}

// Shared last step of the three mesh builders, which supply one normal per position. The mesh
// reaches the writer only once its vertices, normals and triangles have all been accepted.
Mesh* StorePileMesh(const ProduceBuiltinObject& produce, AssetFileWriter& writer, const char* name,
                    const std::vector<Vector3f>& positions, const std::vector<Vector3f>& normals,
                    const std::vector<uint32_t>& indices, std::string& error)
{
    // The chain stops at the first refusal, so triangles are not set on a mesh whose vertices were
    // turned down.
    auto* mesh = static_cast<Mesh*>(produce(kClassMesh));
    if (mesh == nullptr || !mesh->SetVertices(positions.data(), uint32_t(positions.size())) ||
        !mesh->SetNormals(normals.data(), uint32_t(normals.size())) ||
        !mesh->SetTrianglesChecked(indices.data(), uint32_t(indices.size()), 0, kPrimitiveTriangles))
    {
        error = std::string("the mesh ") + name + " cannot be built";
        return nullptr;
    }
    mesh->SetName(name);
    writer.AddObject(*mesh);
    return mesh;
}

} // namespace

// The floor in world units around its object's origin (which sits at (0, 0, kPileFloorCenterZ)).
Mesh* BuildPileFloorMesh(const ProduceBuiltinObject& produce, AssetFileWriter& writer, std::string& error)
{
    std::vector<Vector3f> positions, normals;
    std::vector<uint32_t> indices;
    const float cell = 2.0f * kPileFloorHalfSide / kPileFloorCells;
    for (int row = 0; row <= kPileFloorCells; ++row)
        for (int column = 0; column <= kPileFloorCells; ++column)
        {
            // Vertices are local to the floor object, while PileFloorHeight takes a world z, so
            // the centre offset goes into the height only. Row 0 has z = -6 and worldZ = -1.
            // Storing worldZ in the vertex would shift the floor twice, since the object itself
            // sits at z = 5.
            const float x = column * cell - kPileFloorHalfSide, z = row * cell - kPileFloorHalfSide;
            const float worldZ = z + kPileFloorCenterZ;
            positions.push_back(Vector3f(x, PileFloorHeight(x, worldZ), z));
            // The height's slopes along x and z give the normal (-dh/dx, 1, -dh/dz).
            const float dx = 0.36f * std::cos(1.2f * x) * std::cos(1.1f * z);
            // Both slopes are derivatives of 0.3 sin(1.2 x) cos(1.1 z) in local z: 0.3 * 1.2 =
            // 0.36 and 0.3 * 1.1 = 0.33, with the minus sign from the cosine. A change to
            // PileFloorHeight has to be repeated here, or the shading no longer fits the surface.
            const float dz = -0.33f * std::sin(1.2f * x) * std::sin(1.1f * z);
            normals.push_back(Normalize(Vector3f(-dx, 1.0f, -dz)));
        }
    const int side = kPileFloorCells + 1;
    for (int row = 0; row < kPileFloorCells; ++row)
        for (int column = 0; column < kPileFloorCells; ++column)
        {
            // Corners of one cell, with c and d in the next row. Row 1, column 2 gives a = 27, b =
            // 28, c = 52 and d = 53.
            const uint32_t a = uint32_t(row * side + column), b = a + 1, c = a + side, d = c + 1;
            // A point 10 m under the cell makes "away from inside" mean up, since the bumps are
            // only 0.3 m high.
            const Vector3f below = positions[a] - Vector3f(0, 10, 0);
            AddPileTriangle(positions, below, a, c, d, indices);
            AddPileTriangle(positions, below, a, d, b, indices);
        }
    return StorePileMesh(produce, writer, "Bumpy Floor", positions, normals, indices, error);
}

// A lumpy convex stone about 0.9 m across: a coarse sphere squashed and pushed out unevenly.
Mesh* BuildPileRockMesh(const ProduceBuiltinObject& produce, AssetFileWriter& writer, std::string& error)
{
    // Four steps from pole to pole leave three vertex rings between the poles: 1 + 3 * 7 + 1 = 23
    // vertices and 42 triangles.
    constexpr int kRings = 4, kSegments = 7;
    std::vector<Vector3f> positions, normals;
    std::vector<uint32_t> indices;
    positions.push_back(Vector3f(0, 0.3f, 0));
    for (int ring = 1; ring < kRings; ++ring)
    {
        const float theta = float(M_PI) * ring / kRings;
        for (int segment = 0; segment < kSegments; ++segment)
        {
            // Each ring is turned a further 0.4 radians, so the corners do not line up in columns.
            // The lump radius runs from 0.4 to 0.64: segment 2 of ring 1 gives (6 + 1) % 4 = 3,
            // hence 0.64. No random numbers are involved, so repeated builds give the same stone.
            const float phi = 2.0f * float(M_PI) * segment / kSegments + 0.4f * ring;
            const float lump = 0.4f + 0.08f * float((segment * 3 + ring) % 4);
            positions.push_back(Vector3f(lump * std::sin(theta) * std::cos(phi), 0.3f * std::cos(theta),
                                         lump * 0.85f * std::sin(theta) * std::sin(phi)));
        }
    }
    positions.push_back(Vector3f(0, -0.3f, 0));
    // The direction from the centre stands in for the true surface normal. One normal per shared
    // vertex shades the stone smoothly, and no vertex lies at the origin, where there would be no
    // direction.
    for (const Vector3f& p : positions)
        normals.push_back(Normalize(p));
    const Vector3f centre(0, 0, 0);
    const uint32_t last = uint32_t(positions.size() - 1);
    for (int segment = 0; segment < kSegments; ++segment)
    {
        // The last segment wraps round to 0, closing each ring on its own first vertex without a
        // duplicate.
        const uint32_t next = uint32_t((segment + 1) % kSegments);
        AddPileTriangle(positions, centre, 0, 1 + segment, 1 + next, indices);
        for (int ring = 1; ring + 1 < kRings; ++ring)
        {
            // Index 0 is the top pole, so ring r starts at 1 + (r - 1) * 7, and adding kSegments
            // steps to the ring below.
            const uint32_t a = uint32_t(1 + (ring - 1) * kSegments + segment),
                           b = uint32_t(1 + (ring - 1) * kSegments + next);
            const uint32_t c = a + kSegments, d = b + kSegments;
            AddPileTriangle(positions, centre, a, c, d, indices);
            AddPileTriangle(positions, centre, a, d, b, indices);
        }
        // First vertex of the ring next to the bottom pole: 1 + 2 * 7 = 15, with the pole itself
        // at index 22.
        const uint32_t lowest = uint32_t(1 + (kRings - 2) * kSegments);
        AddPileTriangle(positions, centre, last, lowest + segment, lowest + next, indices);
    }
    return StorePileMesh(produce, writer, "Pile Rock", positions, normals, indices, error);
}

// A capsule along y of kPileCapsuleHeight and kPileCapsuleRadius: a sphere split at its equator.
Mesh* BuildPileCapsuleMesh(const ProduceBuiltinObject& produce, AssetFileWriter& writer, std::string& error)
{
    constexpr int kRings = 8, kSegments = 16;
    const float halfCore = kPileCapsuleHeight * 0.5f - kPileCapsuleRadius;
    std::vector<Vector3f> positions, normals;
    std::vector<uint32_t> indices;
    // The equator appears twice, once per half, so the side is a ring of quads between them.
    for (int ring = 0; ring <= kRings + 1; ++ring)
    {
        // Rings 0 to 4 are the upper half. Ring 5 repeats sphere ring 4, but shifted down instead
        // of up, so the equator lies once at y = 0.35 and once at y = -0.35. Later rings stay one
        // behind, ending at sphere ring 8, the bottom pole.
        const int sphereRing = ring <= kRings / 2 ? ring : ring - 1;
        const float theta = float(M_PI) * sphereRing / kRings;
        const float shift = ring <= kRings / 2 ? halfCore : -halfCore;
        // Runs one past the last segment, so each ring has 17 vertices and its last lies on its
        // first. The index stride below is kSegments + 1 for that reason.
        for (int segment = 0; segment <= kSegments; ++segment)
        {
            const float phi = 2.0f * float(M_PI) * segment / kSegments;
            const Vector3f n(std::sin(theta) * std::cos(phi), std::cos(theta), std::sin(theta) * std::sin(phi));
            positions.push_back(n * kPileCapsuleRadius + Vector3f(0, shift, 0));
            normals.push_back(n);
        }
    }
    for (int ring = 0; ring <= kRings; ++ring)
        for (int segment = 0; segment < kSegments; ++segment)
        {
            const uint32_t a = uint32_t(ring * (kSegments + 1) + segment), b = a + 1;
            const uint32_t c = a + kSegments + 1, d = c + 1;
            // The centre of the quad's half (or of the core for the side).
            const Vector3f inside(0, std::clamp((positions[a].y + positions[c].y) * 0.5f, -halfCore, halfCore), 0);
            // At the top pole a and b coincide, and at the bottom pole c and d do, so one triangle
            // of each quad there would have no area and is left out. That leaves 9 * 16 * 2 - 32 =
            // 256 triangles.
            if (ring > 0)
                AddPileTriangle(positions, inside, a, b, d, indices);
            if (ring < kRings)
                AddPileTriangle(positions, inside, a, d, c, indices);
        }
    return StorePileMesh(produce, writer, "Pile Capsule", positions, normals, indices, error);
}

namespace
{
// Creates objects and components and hands each to the writer as it is made. It keeps references
// only, so the producer, the writer and the error string must outlive it.
class PileBuilder
{
public:
    PileBuilder(const ProduceBuiltinObject& produce, AssetFileWriter& writer, std::string& error)
        : m_Produce(produce), m_Writer(writer), m_Error(error)
    {
    }

    GameObject* AddObject(const char* name, const Vector3f& position, const Vector3f& euler, const Vector3f& scale,
                          Transform* parent = nullptr)
    {
        auto* gameObject = static_cast<GameObject*>(m_Produce(kClassGameObject));
        auto* transform = static_cast<Transform*>(m_Produce(kClassTransform));
        if (gameObject == nullptr || transform == nullptr)
            return Fail("the game object and transform classes cannot be produced");
        gameObject->SetName(name);
        gameObject->AddComponentInternal(transform);
        if (parent != nullptr)
            transform->SetParent(parent, Transform::kWorldPositionStays);
        // The local pose is set after the parenting, so it replaces whatever SetParent left there.
        // For a child, position, euler and scale are therefore relative to the parent.
        transform->SetLocalPosition(position);
        transform->SetLocalEulerAngles(euler);
        transform->SetLocalScale(scale);
        m_Writer.AddObject(*gameObject);
        m_Writer.AddObject(*transform);
        // Stored active, so that the bodies fall from the first frame.
        gameObject->SetActiveFlagRecursively(true);
        return gameObject;
    }

    // T must be the class that classID produces, as the cast is unchecked. The component is
    // already attached and handed to the writer on return; callers set its values afterwards.
    template <class T> T* Add(GameObject& gameObject, int classID)
    {
        auto* component = static_cast<T*>(m_Produce(classID));
        if (component == nullptr)
        {
            Fail("a component class of the physics pile cannot be produced");
            return nullptr;
        }
        gameObject.AddComponentInternal(component);
        m_Writer.AddObject(*component);
        return component;
    }

    bool AddRenderer(GameObject& gameObject, Mesh& mesh, Material& material)
    {
        auto* filter = Add<MeshFilter>(gameObject, kClassMeshFilter);
        auto* renderer = Add<MeshRenderer>(gameObject, kClassMeshRenderer);
        if (filter == nullptr || renderer == nullptr)
            return false;
        filter->SetMesh(&mesh);
        // The count comes first, so that slot 0 exists when the material is put in it.
        renderer->SetMaterialCount(1);
        renderer->SetMaterialAt(material.GetInstanceID(), 0);
        return true;
    }

    // Stones pass convex as true, whether still or falling; the floor and the concave body pass
    // false.
    bool AddMeshCollider(GameObject& gameObject, Mesh& mesh, bool convex)
    {
        auto* collider = Add<MeshCollider>(gameObject, kClassMeshCollider);
        if (collider == nullptr)
            return false;
        collider->SetConvex(convex);
        collider->SetSharedMesh(mesh.GetInstanceID());
        return true;
    }

    Rigidbody* AddBody(GameObject& gameObject, bool interpolate)
    {
        auto* body = Add<Rigidbody>(gameObject, kClassRigidbody);
        if (body != nullptr && interpolate)
            body->SetInterpolation(Rigidbody::kInterpolate);
        return body;
    }

private:
    // Returns a null GameObject pointer so that AddObject can fail in one statement. Add has
    // another return type and returns its own null.
    GameObject* Fail(const char* why)
    {
        m_Error = why;
        return nullptr;
    }

    const ProduceBuiltinObject& m_Produce;
    AssetFileWriter& m_Writer;
    std::string& m_Error;
};

struct PileMeshes
{
    Mesh* box;
    Mesh* floor;
    Mesh* rock;
    Mesh* capsule;
};

bool AddPileBody(PileBuilder& pile, const PileBody& shape, const PileMeshes& meshes, Material& material,
                 Material& rockMaterial)
{
    GameObject* gameObject = pile.AddObject(shape.name, shape.position, shape.euler, Vector3f(1, 1, 1));
    // The body is added before the kinds part ways, because the capsule case also adjusts its
    // drag.
    Rigidbody* body = gameObject != nullptr ? pile.AddBody(*gameObject, shape.interpolate) : nullptr;
    if (body == nullptr)
        return false;
    switch (shape.kind)
    {
    case PileBody::kBox:
        // The collider keeps the size it was produced with, and the object's scale is 1.
        return pile.AddRenderer(*gameObject, *meshes.box, material) &&
               pile.Add<BoxCollider>(*gameObject, kClassBoxCollider) != nullptr;
    case PileBody::kCapsule:
    {
        auto* collider = pile.Add<CapsuleCollider>(*gameObject, kClassCapsuleCollider);
        if (collider == nullptr)
            return false;
        collider->SetRadius(kPileCapsuleRadius);
        collider->SetHeight(kPileCapsuleHeight);
        // Axis 1 is y, the axis the capsule mesh is built along. Another value would turn the
        // collider away from the drawn shape.
        collider->SetDirection(1);
        // A capsule on its side rolls along the bumps for a long time without some drag.
        body->SetAngularDrag(kPileCapsuleAngularDrag);
        return pile.AddRenderer(*gameObject, *meshes.capsule, material);
    }
    case PileBody::kRock:
        return pile.AddRenderer(*gameObject, *meshes.rock, rockMaterial) &&
               pile.AddMeshCollider(*gameObject, *meshes.rock, true);
    }
    // Each case returns, so only a kind outside the enum gets here.
    return false;
}

// An L of two boxes under one body whose own object has no collider.
bool AddCompoundBody(PileBuilder& pile, const PileMeshes& meshes, Material& material)
{
    GameObject* parent =
        pile.AddObject("Compound Body", Vector3f(1.0f, 2.5f, 3.2f), Vector3f(0, -30, 0), Vector3f(1, 1, 1));
    if (parent == nullptr || pile.AddBody(*parent, false) == nullptr)
        return false;
    struct Part
    {
        Vector3f position, scale;
    };
    // Positions and scales are in the parent's space. For a unit box centred on its origin, the
    // bar spans x = -0.6 to 0.6 and y = -0.15 to 0.15, and the upright spans x = 0.3 to 0.6 and y
    // = 0.15 to 0.75, so it stands flush on the bar's right end.
    const Part parts[] = {{Vector3f(0, 0, 0), Vector3f(1.2f, 0.3f, 0.3f)},
                          {Vector3f(0.45f, 0.45f, 0), Vector3f(0.3f, 0.6f, 0.3f)}};
    for (const Part& part : parts)
    {
        // The children get colliders but no body of their own, which leaves them to the parent's
        // body.
        GameObject* child =
            pile.AddObject("Compound Part", part.position, Vector3f(0, 0, 0), part.scale, &parent->GetTransform());
        if (child == nullptr || !pile.AddRenderer(*child, *meshes.box, material) ||
            pile.Add<BoxCollider>(*child, kClassBoxCollider) == nullptr)
            return false;
    }
    return true;
}

// A material of the lit material's shader and values in another colour.
Material* AddPileMaterial(const ProduceBuiltinObject& produce, AssetFileWriter& writer, const Material& lit,
                          const char* name, const ColorRGBA& colorValue)
{
    // A null result sets no error text here; AddPhysicsPileScene supplies it.
    auto* material = static_cast<Material*>(produce(kClassMaterial));
    if (material == nullptr)
        return nullptr;
    material->SetName(name);
    material->SetShader(lit.GetShader());
    // The copy has to come before the colour is written, or it would overwrite the new _Color with
    // the lit one.
    material->GetSavedProperties() = lit.GetSavedProperties();
    FastPropertyName color;
    color.Init("_Color");
    material->GetSavedProperties().m_Colors[color] = colorValue;
    writer.AddObject(*material);
    return material;
}
} // namespace

// The box mesh and the lit material come from the caller and are used as they are; the other
// meshes and materials are made here. Returns false with the reason in error.
bool AddPhysicsPileScene(const ProduceBuiltinObject& produce, AssetFileWriter& writer, Transform& camera, Mesh& box,
                         Material& material, std::string& error)
{
    camera.SetLocalPosition(kPileCameraPosition);
    camera.SetLocalEulerAngles(kPileCameraEuler);
    // Braced initialisers run from left to right, so the meshes reach the writer in a fixed order:
    // floor, rock, capsule. All three are tried even if one fails, and the check for null follows
    // below.
    PileMeshes meshes{&box, BuildPileFloorMesh(produce, writer, error), BuildPileRockMesh(produce, writer, error),
                      BuildPileCapsuleMesh(produce, writer, error)};
    Material* floorMaterial = AddPileMaterial(produce, writer, material, "Pile Floor", kPileFloorColor);
    Material* rockMaterial = AddPileMaterial(produce, writer, material, "Pile Rock", kPileRockColor);
    if (meshes.floor == nullptr || meshes.rock == nullptr || meshes.capsule == nullptr || floorMaterial == nullptr ||
        rockMaterial == nullptr)
    {
        // A failed mesh has already written its reason, which is kept. An empty error means that a
        // material failed.
        error = error.empty() ? "the floor and rock materials cannot be produced" : error;
        return false;
    }
    PileBuilder pile(produce, writer, error);
    GameObject* floor =
        pile.AddObject("Bumpy Floor", Vector3f(0, 0, kPileFloorCenterZ), Vector3f(0, 0, 0), Vector3f(1, 1, 1));
    if (floor == nullptr || !pile.AddRenderer(*floor, *meshes.floor, *floorMaterial) ||
        !pile.AddMeshCollider(*floor, *meshes.floor, false))
        return false;
    for (const PileRock& rock : kPileRocks)
    {
        GameObject* stone =
            pile.AddObject("Rock", rock.position, Vector3f(0, 0, 0), Vector3f(rock.scale, rock.scale, rock.scale));
        if (stone == nullptr || !pile.AddRenderer(*stone, *meshes.rock, *rockMaterial) ||
            !pile.AddMeshCollider(*stone, *meshes.rock, true))
            return false;
    }
    for (const PileBody& body : kPileBodies)
        if (!AddPileBody(pile, body, meshes, material, *rockMaterial))
            return false;
    if (!AddCompoundBody(pile, meshes, material))
        return false;
    GameObject* concave =
        pile.AddObject("Concave Under Body", Vector3f(0, 3.0f, 9.0f), Vector3f(0, 0, 0), Vector3f(1, 1, 1));
    Rigidbody* body = concave != nullptr ? pile.AddBody(*concave, false) : nullptr;
    if (body == nullptr || !pile.AddMeshCollider(*concave, *meshes.rock, false))
        return false;
    // The collider gets no shape, so nothing would stop this body at the floor. Without gravity it
    // stays where it was placed.
    body->SetUseGravity(false);
    return true;
}

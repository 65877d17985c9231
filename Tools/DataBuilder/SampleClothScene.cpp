/*
 * Builds a bone-weighted square grid and a sphere, gives each a game object with a renderer, and
 * hands everything to the asset writer after placing the camera it was given. The two mesh
 * builders make vertices and indices and send each triangle through one winding helper; the two
 * adders then join mesh, components and material. Objects come from the caller's producer, whose
 * owner deletes them, so the early returns free nothing. Any failure ends in false with a message
 * in error.
 */
#include "Tools/DataBuilder/SampleClothScene.h"

#include <cmath>
#include <vector>

#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/MeshFilter.h"
#include "Runtime/Meshes/MeshRenderer.h"
#include "Runtime/Meshes/SkinnedMeshRenderer.h"
#include "Runtime/Objects/ClassTable.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Physics/SphereCollider.h"
#include "Runtime/Shaders/Material.h"
#include "Tools/AssetFileWriter/AssetFileWriter.h"
#include "Tools/DataBuilder/SampleGameObject.h"

namespace
{
const Vector3f kCameraPosition(0.0f, 1.6f, 3.2f);
// The pitch lies between the directions to the two objects: from y 1.6, z 3.2 the cloth's centre
// (y 0, z 5) is atan(1.6 / 1.8), about 42°, below level and the ball's (y -0.8, z 5.2) atan(2.4 /
// 2.0), about 50°.
const Vector3f kCameraEuler(46.0f, 0.0f, 0.0f);
const Vector3f kClothPosition(0.0f, 0.0f, 5.0f);
constexpr int kBallRings = 12;
constexpr int kBallSegments = 24;

// Adds the triangle wound so that its face points away from inside (the engine's front faces have
// Cross(b - a, c - a) pointing out).
void AddOutwardTriangle(const std::vector<Vector3f>& positions, const Vector3f& inside, uint32_t a, uint32_t b,
                        uint32_t c, std::vector<uint32_t>& indices)
{
    // The cross product is the side the face looks to; the dot product compares it with the way
    // from inside to the triangle's centroid. Below zero the face looks back at inside, and
    // exchanging two corners turns it round. A triangle without area gives zero and is added as it
    // came.
    const Vector3f face = Cross(positions[b] - positions[a], positions[c] - positions[a]);
    if (Dot(face, (positions[a] + positions[b] + positions[c]) * (1.0f / 3.0f) - inside) < 0.0f)
        std::swap(b, c);
    indices.insert(indices.end(), {a, b, c});
}

Mesh* BuildGridMesh(const ProduceBuiltinObject& produce, std::string& error)
{
    // A null from the producer leaves error empty; AddCloth then supplies the message.
    auto* mesh = static_cast<Mesh*>(produce(kClassMesh));
    if (mesh == nullptr)
        return nullptr;
    mesh->SetName("Cloth Grid");
    // 32 vertices have 31 gaps: 31 × 0.08 × 0.5 = 1.24, so both axes run from -1.24 to 1.24 and
    // the origin is the middle of the central cell.
    const float half = (kClothGridSide - 1) * kClothGridSpacing * 0.5f;
    std::vector<Vector3f> positions, normals;
    std::vector<float> uv;
    std::vector<BoneInfluence> weights;
    std::vector<uint32_t> indices;
    for (int row = 0; row < kClothGridSide; ++row)
        for (int column = 0; column < kClothGridSide; ++column)
        {
            positions.push_back(Vector3f(column * kClothGridSpacing - half, 0.0f, row * kClothGridSpacing - half));
            normals.push_back(Vector3f(0, 1, 0));
            // Divided by 31, not 32, so that the last column and row reach exactly 1.
            uv.insert(uv.end(), {column / float(kClothGridSide - 1), row / float(kClothGridSide - 1)});
            weights.push_back(BoneInfluence{{1.0f, 0.0f, 0.0f, 0.0f}, {0, 0, 0, 0}});
        }
    // A flat sheet has no inside, so a point one unit under the cell's first corner serves as one:
    // both triangles then face up, as the normals do.
    const Vector3f below(0.0f, -1.0f, 0.0f);
    for (int row = 0; row + 1 < kClothGridSide; ++row)
        for (int column = 0; column + 1 < kClothGridSide; ++column)
        {
            // Corners a and b are on this row, c and d on the next; the cell is split along a-d.
            // Cell (0, 0) has a = 0, b = 1, c = 32, d = 33. The loops stop one short so that these
            // neighbours exist.
            const uint32_t a = uint32_t(row * kClothGridSide + column), b = a + 1, c = a + kClothGridSide, d = c + 1;
            AddOutwardTriangle(positions, positions[a] + below, a, c, d, indices);
            AddOutwardTriangle(positions, positions[a] + below, a, d, b, indices);
        }
    const Matrix4x4f identity = Matrix4x4f::identity;
    // The UV count is in vertices (1024), although uv holds two floats for each.
    if (!mesh->SetVertices(positions.data(), uint32_t(positions.size())) ||
        !mesh->SetNormals(normals.data(), uint32_t(normals.size())) ||
        !mesh->SetUV(0, uv.data(), uint32_t(positions.size())) ||
        !mesh->SetTrianglesChecked(indices.data(), uint32_t(indices.size()), 0, kPrimitiveTriangles))
    {
        error = "the cloth grid mesh cannot be built";
        return nullptr;
    }
    // One influence per vertex, in vertex order. Identity serves as bind pose because AddCloth
    // makes the renderer's own transform bone 0, so mesh space and bone space are the same;
    // another bone would need its own matrix here.
    mesh->SetBoneWeights(weights.data(), uint32_t(weights.size()));
    mesh->SetBindPoses(&identity, 1);
    return mesh;
}

// A unit-radius sphere of rings and segments, each vertex's normal its direction.
Mesh* BuildBallMesh(const ProduceBuiltinObject& produce, std::string& error)
{
    auto* mesh = static_cast<Mesh*>(produce(kClassMesh));
    if (mesh == nullptr)
        return nullptr;
    mesh->SetName("Ball Sphere");
    std::vector<Vector3f> positions;
    std::vector<uint32_t> indices;
    for (int ring = 0; ring <= kBallRings; ++ring)
    {
        const float theta = float(M_PI) * ring / kBallRings;
        // The last segment repeats the place of the first, so a ring has 25 vertices and the
        // indices below need no wrap-round at the seam.
        for (int segment = 0; segment <= kBallSegments; ++segment)
        {
            const float phi = 2.0f * float(M_PI) * segment / kBallSegments;
            positions.push_back(
                Vector3f(std::sin(theta) * std::cos(phi), std::cos(theta), std::sin(theta) * std::sin(phi)));
        }
    }
    const Vector3f centre(0, 0, 0);
    for (int ring = 0; ring < kBallRings; ++ring)
        for (int segment = 0; segment < kBallSegments; ++segment)
        {
            // Rings are 25 indices apart: ring 1, segment 0 gives a = 25, b = 26, c = 50, d = 51.
            const uint32_t a = uint32_t(ring * (kBallSegments + 1) + segment), b = a + 1;
            const uint32_t c = a + kBallSegments + 1, d = c + 1;
            // In ring 0 both a and b lie at the top pole, in the last ring c and d at the bottom
            // one, so one of the two triangles would have no area and is left out. That makes 24
            // triangles in each polar ring and 48 in the ten between, 528 in all.
            if (ring > 0)
                AddOutwardTriangle(positions, centre, a, b, d, indices);
            if (ring + 1 < kBallRings)
                AddOutwardTriangle(positions, centre, a, d, c, indices);
        }
    // On a unit sphere around the origin a position is also its normal, so the same array serves
    // for both.
    if (!mesh->SetVertices(positions.data(), uint32_t(positions.size())) ||
        !mesh->SetNormals(positions.data(), uint32_t(positions.size())) ||
        !mesh->SetTrianglesChecked(indices.data(), uint32_t(indices.size()), 0, kPrimitiveTriangles))
    {
        error = "the ball mesh cannot be built";
        return nullptr;
    }
    return mesh;
}

GameObject* AddGameObject(const ProduceBuiltinObject& produce, AssetFileWriter& writer, const char* name,
                          const Vector3f& position, float scale)
{
    return AddSampleGameObject(produce, writer, name, {position, Vector3f(0, 0, 0), Vector3f(scale, scale, scale)});
}

bool AddCloth(const ProduceBuiltinObject& produce, AssetFileWriter& writer, Material& material, std::string& error)
{
    Mesh* grid = BuildGridMesh(produce, error);
    GameObject* cloth = AddGameObject(produce, writer, "Cloth", kClothPosition, 1.0f);
    auto* renderer = static_cast<SkinnedMeshRenderer*>(produce(kClassSkinnedMeshRenderer));
    if (grid == nullptr || cloth == nullptr || renderer == nullptr)
    {
        // A message from the mesh builder is more exact and is kept; the general one fills in only
        // when error is still empty.
        error = error.empty() ? "the cloth's mesh, game object or skinned mesh renderer cannot be made" : error;
        return false;
    }
    writer.AddObject(*grid);
    cloth->AddComponentInternal(renderer);
    renderer->SetMesh(grid);
    // The cloth's own transform is both the only bone and the root bone, matching the index 0 in
    // the weights and the single bind pose.
    Transform& bone = cloth->GetTransform();
    dynamic_array<PPtr<Transform>> bones(kMemTempAlloc);
    bones.push_back(PPtr<Transform>(bone.GetInstanceID()));
    renderer->SetBones(bones);
    renderer->SetRootBone(&bone);
    renderer->SetMaterialCount(1);
    renderer->SetMaterialAt(material.GetInstanceID(), 0);
    writer.AddObject(*renderer);
    return true;
}

// With centre y -0.8 and radius 0.5 the ball's top is at y -0.3, 0.3 below the flat cloth, and its
// z of 5.2 lies well within the cloth's 3.76 to 6.24.
bool AddBall(const ProduceBuiltinObject& produce, AssetFileWriter& writer, Material& material, std::string& error)
{
    Mesh* sphere = BuildBallMesh(produce, error);
    GameObject* ball = AddGameObject(produce, writer, "Ball", kClothBallCenter, kClothBallRadius);
    auto* filter = static_cast<MeshFilter*>(produce(kClassMeshFilter));
    auto* renderer = static_cast<MeshRenderer*>(produce(kClassMeshRenderer));
    auto* collider = static_cast<SphereCollider*>(produce(kClassSphereCollider));
    if (sphere == nullptr || ball == nullptr || filter == nullptr || renderer == nullptr || collider == nullptr)
    {
        error = error.empty() ? "the ball's mesh, game object, renderer or sphere collider cannot be made" : error;
        return false;
    }
    writer.AddObject(*sphere);
    ball->AddComponentInternal(filter);
    ball->AddComponentInternal(renderer);
    ball->AddComponentInternal(collider);
    filter->SetMesh(sphere);
    renderer->SetMaterialCount(1);
    renderer->SetMaterialAt(material.GetInstanceID(), 0);
    // The unit sphere mesh scaled by the radius: the collider's radius 1 matches what is drawn.
    collider->SetRadius(1.0f);
    writer.AddObject(*filter);
    writer.AddObject(*renderer);
    writer.AddObject(*collider);
    return true;
}
} // namespace

bool AddClothScene(const ProduceBuiltinObject& produce, AssetFileWriter& writer, Transform& camera,
                   Material& material, std::string& error)
{
    camera.SetLocalPosition(kCameraPosition);
    camera.SetLocalEulerAngles(kCameraEuler);
    return AddCloth(produce, writer, material, error) && AddBall(produce, writer, material, error);
}

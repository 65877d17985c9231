/*
 * Builds two bars that share one procedurally made mesh but differ in pose and blend shape weight.
 * The geometry is made first, and the bone weights, bind poses and blend shape are all derived
 * from its unbent positions. Each bar then gets a root, two bones in a chain and a renderer on the
 * root. Bone 0 is the lower and bone 1 the upper one throughout: the weights, the bind poses and
 * each renderer's bone list must keep that order.
 */
#include "Tools/DataBuilder/SampleSkinnedScene.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Core/Utilities/Hashes.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/SkinnedMeshRenderer.h"
#include "Runtime/Objects/ClassTable.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Shaders/Material.h"
#include "Tools/AssetFileWriter/AssetFileWriter.h"

namespace
{
constexpr float kBarHalfWidth = 0.25f;
// The falloff in AddBulgeShape, 1 - y * y, reaches zero at the bar's ends only while this is 1.
constexpr float kBarHalfHeight = 1.0f;
// Gives eleven rows of vertices 0.2 m apart, so the rows at -0.2, 0 and 0.2 lie inside the blend
// zone and the bend is spread over them.
constexpr int kBarSegments = 10;
// Within this distance of the middle a vertex follows both bones.
constexpr float kBarBlendHalfLength = 0.3f;
constexpr float kBulgeFullWeight = 100.0f;
// At the middle the cross-section grows by this share of itself.
constexpr float kBulgeGrowth = 0.6f;
const char* const kBulgeName = "Bulge";

// What sets one bar apart from the other; mesh, material and bone layout are common to both.
struct SkinnedBar
{
    const char* name;
    Vector3f position;
    float bendDegrees;
    float bulgeWeight;
};
const SkinnedBar kSkinnedBars[] = {
    {"Bent Bar", Vector3f(-1.0f, 0.0f, 5.0f), kSkinnedBendDegrees, 0.0f},
    {"Bulged Bar", Vector3f(1.0f, 0.0f, 5.0f), -kSkinnedBendDegrees, kBulgeFullWeight},
};

// Vertices and triangles gathered before they go into a Mesh. Positions and normals run in
// parallel, which holds as long as vertices are added through AddVertex.
struct BarGeometry
{
    std::vector<Vector3f> positions, normals;
    std::vector<uint32_t> indices;

    uint32_t AddVertex(const Vector3f& position, const Vector3f& normal)
    {
        positions.push_back(position);
        normals.push_back(normal);
        return uint32_t(positions.size() - 1);
    }
    // Wound so that the face points along outward (the engine's front faces have Cross(b - a, c - a)
    // pointing out).
    void AddFacingTriangle(const Vector3f& outward, uint32_t a, uint32_t b, uint32_t c)
    {
        // Callers need not care about the winding. The top cap's first triangle, for example,
        // comes in with a cross product of (0, -0.25, 0) against an outward (0, 1, 0), so b and c
        // are swapped.
        if (Dot(Cross(positions[b] - positions[a], positions[c] - positions[a]), outward) < 0.0f)
            std::swap(b, c);
        indices.insert(indices.end(), {a, b, c});
    }
    void AddQuad(const Vector3f& outward, uint32_t a, uint32_t b, uint32_t c, uint32_t d)
    {
        // a to b is one edge and c to d the opposite edge in the same direction, so the two
        // triangles share the diagonal from a to d. Corners passed in order around the quad would
        // give overlapping triangles.
        AddFacingTriangle(outward, a, b, d);
        AddFacingTriangle(outward, a, d, c);
    }
};

// Four flat sides of kBarSegments rows each (every side its own vertices, so each keeps its normal),
// closed by a cap at either end.
BarGeometry BuildBarGeometry()
{
    // The result has 4 * 11 * 2 + 2 * 4 = 96 vertices and 4 * 10 * 2 + 2 * 2 = 84 triangles.
    BarGeometry bar;
    const Vector3f up(0.0f, 1.0f, 0.0f);
    const Vector3f sides[4] = {Vector3f(1, 0, 0), Vector3f(0, 0, 1), Vector3f(-1, 0, 0), Vector3f(0, 0, -1)};
    for (const Vector3f& side : sides)
    {
        // Half the side's width, along the side: for the +x side it is (0, 0, -0.25), so left lies
        // at z = 0.25 and its partner at z = -0.25.
        const Vector3f across = Cross(up, side) * kBarHalfWidth;
        const Vector3f centre = side * kBarHalfWidth;
        for (int row = 0; row <= kBarSegments; ++row)
        {
            const float y = -kBarHalfHeight + 2.0f * kBarHalfHeight * float(row) / kBarSegments;
            const uint32_t left = bar.AddVertex(centre - across + up * y, side);
            bar.AddVertex(centre + across + up * y, side);
            // Each row adds two vertices in succession, so left - 2 and left - 1 are the pair of
            // the row below. Row 0 has no row below to join to.
            if (row > 0)
                bar.AddQuad(side, left - 2, left - 1, left, left + 1);
        }
    }
    for (float end : {-1.0f, 1.0f})
    {
        const Vector3f normal = up * end;
        uint32_t corners[4];
        // Bit 0 of i picks the sign of x and bit 1 that of z, which yields the corner order
        // AddQuad expects.
        for (int i = 0; i < 4; ++i)
            corners[i] = bar.AddVertex(Vector3f(i & 1 ? kBarHalfWidth : -kBarHalfWidth, end * kBarHalfHeight,
                                                i & 2 ? kBarHalfWidth : -kBarHalfWidth),
                                       normal);
        bar.AddQuad(normal, corners[0], corners[1], corners[2], corners[3]);
    }
    return bar;
}

// Bone 0 below the blend zone, bone 1 above it, a linear blend across it; the heavier bone first.
BoneInfluence BarInfluence(float y)
{
    // The upper bone's share: y = 0.2 gives 0.5 / 0.6 = 0.83, y = -0.2 gives 0.17, and beyond 0.3
    // from the middle the clamp leaves exactly 0 or 1. At y = 0 both get 0.5 and bone 1 is listed
    // first.
    const float upper = std::clamp((y + kBarBlendHalfLength) / (2.0f * kBarBlendHalfLength), 0.0f, 1.0f);
    if (upper >= 0.5f)
        return BoneInfluence{{upper, 1.0f - upper, 0.0f, 0.0f}, {1, 0, 0, 0}};
    return BoneInfluence{{1.0f - upper, upper, 0.0f, 0.0f}, {0, 1, 0, 0}};
}

// One channel of one frame: every vertex between the ends moves away from the bar's axis, most at
// the middle.
void AddBulgeShape(const BarGeometry& bar, BlendShapeData& shapes)
{
    for (uint32_t i = 0; i < bar.positions.size(); ++i)
    {
        const Vector3f& p = bar.positions[i];
        // At y = 0 this is 0.6, which moves a side 0.25 m from the axis out by 0.15 m; at y = 0.6
        // it is 0.384. The end rows and the caps get zero and are left out, so the shape stores 72
        // of the 96 vertices.
        const float grow = kBulgeGrowth * (1.0f - p.y * p.y);
        if (grow > 0.0f)
            shapes.vertices.push_back(BlendShapeVertex{Vector3f(p.x, 0.0f, p.z) * grow, Vector3f(), Vector3f(), i});
    }
    // The count is that of the whole vertex list, so the list has to be empty on entry. The two
    // false flags go with the zero normal and tangent offsets stored above.
    shapes.shapes.push_back(MeshBlendShape{0, uint32_t(shapes.vertices.size()), false, false});
    shapes.fullWeights.push_back(kBulgeFullWeight);
    const uint32_t hash = Crc32Finish(Crc32Update(Crc32Begin(), kBulgeName, std::strlen(kBulgeName)));
    shapes.channels.push_back(MeshBlendShapeChannel{EngineString(kBulgeName), hash, 0, 1});
}

// Returns null on failure. When the mesh object itself cannot be produced, error is left untouched
// and AddSkinnedScene supplies the text.
Mesh* BuildSkinnedBarMesh(const ProduceBuiltinObject& produce, std::string& error)
{
    auto* mesh = static_cast<Mesh*>(produce(kClassMesh));
    if (mesh == nullptr)
        return nullptr;
    mesh->SetName("Skinned Bar");
    const BarGeometry bar = BuildBarGeometry();
    const uint32_t count = uint32_t(bar.positions.size());
    if (!mesh->SetVertices(bar.positions.data(), count) || !mesh->SetNormals(bar.normals.data(), count) ||
        !mesh->SetTrianglesChecked(bar.indices.data(), uint32_t(bar.indices.size()), 0, kPrimitiveTriangles))
    {
        error = "the skinned bar mesh cannot be built";
        return nullptr;
    }
    std::vector<BoneInfluence> weights;
    for (const Vector3f& p : bar.positions)
        weights.push_back(BarInfluence(p.y));
    mesh->SetBoneWeights(weights.data(), count);
    // Bind poses from root space into each bone's space, the bones unturned: the lower bone sits at the
    // bar's foot, the upper one at its middle.
    Matrix4x4f poses[2];
    // Each pose is the inverse of the bone's unbent place in the root. The lower bone stands at y
    // = -1, so its pose adds 1 and takes the bar's foot to 0; the upper one stands at -1 + 1 = 0,
    // which gives the identity. Moving the bones in AddSkinnedBar requires changing these too.
    poses[0].SetTranslate(Vector3f(0.0f, kBarHalfHeight, 0.0f));
    poses[1].SetIdentity();
    mesh->SetBindPoses(poses, 2);
    AddBulgeShape(bar, mesh->GetBlendShapeData());
    return mesh;
}

// Makes a game object with its transform and hands both to the writer; a null parent makes it a
// root. Returns null if either object cannot be produced.
Transform* AddBarObject(const ProduceBuiltinObject& produce, AssetFileWriter& writer, const char* name,
                        Transform* parent, const Vector3f& localPosition)
{
    auto* gameObject = static_cast<GameObject*>(produce(kClassGameObject));
    auto* transform = static_cast<Transform*>(produce(kClassTransform));
    if (gameObject == nullptr || transform == nullptr)
        return nullptr;
    gameObject->SetName(name);
    gameObject->AddComponentInternal(transform);
    if (parent != nullptr)
        transform->SetParent(parent, Transform::kWorldPositionStays);
    // Set after SetParent, because keeping the world position there recomputes the local one.
    transform->SetLocalPosition(localPosition);
    gameObject->SetActiveFlagRecursively(true);
    // The objects are not final yet: AddSkinnedBar still attaches children, turns the upper bone
    // and adds the renderer to the root.
    writer.AddObject(*gameObject);
    writer.AddObject(*transform);
    return transform;
}

bool AddSkinnedBar(const ProduceBuiltinObject& produce, AssetFileWriter& writer, Mesh& mesh, Material& material,
                   const SkinnedBar& shape, std::string& error)
{
    // A null result passes down the chain, so the one test of upper below covers all three
    // objects.
    Transform* root = AddBarObject(produce, writer, shape.name, nullptr, shape.position);
    Transform* lower = root != nullptr ? AddBarObject(produce, writer, "Lower Bone", root, Vector3f(0, -kBarHalfHeight, 0))
                                       : nullptr;
    Transform* upper = lower != nullptr ? AddBarObject(produce, writer, "Upper Bone", lower, Vector3f(0, kBarHalfHeight, 0))
                                        : nullptr;
    auto* renderer = static_cast<SkinnedMeshRenderer*>(produce(kClassSkinnedMeshRenderer));
    if (upper == nullptr || renderer == nullptr)
    {
        error = "a skinned bar's game objects or skinned mesh renderer cannot be made";
        return false;
    }
    // The turn comes on top of the bind pose, in which both bones are unturned, and so it is what
    // bends the mesh.
    upper->SetLocalEulerAngles(Vector3f(0.0f, 0.0f, shape.bendDegrees));
    root->GetGameObject().AddComponentInternal(renderer);
    dynamic_array<PPtr<Transform>> bones(kMemTempAlloc);
    // The position in this list is the bone index used by BarInfluence and the bind poses.
    bones.push_back(PPtr<Transform>(lower->GetInstanceID()));
    bones.push_back(PPtr<Transform>(upper->GetInstanceID()));
    renderer->SetBones(bones);
    renderer->SetQuality(2);
    renderer->SetMesh(&mesh);
    // Channel 0 is the single channel made by AddBulgeShape. The bent bar has weight 0 and skips
    // the call.
    if (shape.bulgeWeight != 0.0f)
        renderer->SetBlendShapeWeight(0, shape.bulgeWeight);
    renderer->SetMaterialCount(1);
    renderer->SetMaterialAt(material.GetInstanceID(), 0);
    writer.AddObject(*renderer);
    return true;
}
} // namespace

// Returns false with a text in error at the first failure; objects handed to the writer before
// that are not taken back.
bool AddSkinnedScene(const ProduceBuiltinObject& produce, AssetFileWriter& writer, Material& material,
                     std::string& error)
{
    Mesh* mesh = BuildSkinnedBarMesh(produce, error);
    if (mesh == nullptr)
    {
        error = error.empty() ? "the mesh class cannot be produced" : error;
        return false;
    }
    // Written once, since both renderers refer to this same mesh.
    writer.AddObject(*mesh);
    for (const SkinnedBar& shape : kSkinnedBars)
        if (!AddSkinnedBar(produce, writer, *mesh, material, shape, error))
            return false;
    return true;
}

/*
 * Runs skinned mesh renderers from their inputs (bones, bind poses, influences, blend shapes) to
 * the vertices that reach the device. The fixture builds small meshes whose skinned positions can
 * be worked out by hand. Tests then drive a render or cloth pass, or skin on demand, and read the
 * bytes back from the recording device once the job has ended. GPU skinning, cloth and the
 * animator's skeleton are replaced by small fakes installed through global hooks, which a test has
 * to remove again before it ends.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "Runtime/Core/Threads/JobQueue.h"
#include "Runtime/GfxDevice/VertexChannelBindings.h"
#include "Runtime/Core/Utilities/Hashes.h"
#include "Runtime/Meshes/BlendshapePropertyBinding.h"
#include "Runtime/Meshes/SkinnedMeshClothHooks.h"
#include "Runtime/Meshes/SkinnedMeshRenderer.h"
#include "Runtime/Meshes/SkinnedMeshSkeleton.h"
#include "Runtime/Meshes/SkinningJob.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/ManagerSlots.h"
#include "Runtime/Objects/ObjectRegistry.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Player/IAnimation.h"
#include "Runtime/Player/ModuleInterfaces.h"
#include "Runtime/Player/PlayerSettings.h"
#include "Runtime/GfxDevice/GPUSkinPoseBuffer.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Player/QualitySettings.h"
#include "Runtime/Serialization/BlockMemoryCacheWriter.h"
#include "Tests/Runtime/Meshes/MeshesTestSupport.h"
#include "Tests/Runtime/Serialization/SerializationTestSupport.h"

namespace
{
// Four weights come first, then four bone indices. Slots of weight 0 contribute nothing, whatever
// their index.
const BoneInfluence kBone0{{1, 0, 0, 0}, {0, 0, 0, 0}};
const BoneInfluence kBone1{{1, 0, 0, 0}, {1, 0, 0, 0}};
const BoneInfluence kHalfHalf{{0.5f, 0.5f, 0, 0}, {0, 1, 0, 0}};

// Holds what a test makes and deletes it in TearDown. That runs before the members are destroyed,
// so the device is still installed while renderers and meshes give back their buffers.
class SkinnedMeshRendererTest : public testing::Test
{
protected:
    void TearDown() override
    {
        // Going backwards deletes a component before the game object it was added to. The meshes
        // follow last, when no renderer uses them any more.
        for (auto it = m_Made.rbegin(); it != m_Made.rend(); ++it)
            DeleteObject(*it);
        for (Mesh* mesh : m_Meshes)
            DeleteObject(mesh);
    }
    GameObject& NewGameObject(const char* name = "Object")
    {
        auto* gameObject =
            static_cast<GameObject*>(ProduceObject(kClassGameObject, 0, kMemBaseObject, kCreateObjectDefault));
        gameObject->Reset();
        gameObject->SetName(name);
        // Recorded before its transform, so that the reverse order in TearDown reaches the
        // transform first.
        m_Made.push_back(gameObject);
        Object* transform = ProduceObject(kClassTransform, 0, kMemBaseObject, kCreateObjectDefault);
        gameObject->AddComponentInternal(static_cast<Component*>(transform));
        m_Made.push_back(transform);
        return *gameObject;
    }
    // Three vertices (positions and normals) on the axes, one triangle; vertex 0 follows bone 0,
    // vertex 1 bone 1, vertex 2 both halves. Bind poses are the identity.
    Mesh* NewSkinnedMesh(int channels = 0)
    {
        Mesh* mesh = NewMesh();
        m_Meshes.push_back(mesh);
        const Vector3f positions[3] = {Vector3f(1, 0, 0), Vector3f(0, 1, 0), Vector3f(0, 0, 1)};
        const Vector3f normals[3] = {Vector3f(0, 0, 1), Vector3f(0, 0, 1), Vector3f(0, 0, 1)};
        EXPECT_TRUE(mesh->SetVertices(positions, 3));
        EXPECT_TRUE(mesh->SetNormals(normals, 3));
        const uint32_t triangle[3] = {0, 1, 2};
        EXPECT_TRUE(mesh->SetTrianglesChecked(triangle, 3, 0, kPrimitiveTriangles));
        const Matrix4x4f poses[2] = {Matrix4x4f::identity, Matrix4x4f::identity};
        mesh->SetBindPoses(poses, 2);
        // These are the two hashes that the fake skeleton below knows.
        const uint32_t hashes[2] = {101, 102};
        mesh->SetBoneNameHashes(hashes, 2);
        const BoneInfluence weights[3] = {kBone0, kBone1, kHalfHalf};
        mesh->SetBoneWeights(weights, 3);
        BlendShapeData& shapes = mesh->GetBlendShapeData();
        // Each channel has one shape with a single vertex: channel c moves vertex 0 by c + 1 in x
        // at the full weight of 100. The channel's name hash is simply c and not a hash of its
        // name.
        for (int c = 0; c < channels; ++c)
        {
            shapes.vertices.push_back(BlendShapeVertex{Vector3f(float(c + 1), 0, 0), Vector3f(), Vector3f(), 0});
            shapes.shapes.push_back(MeshBlendShape{uint32_t(c), 1, false, false});
            shapes.fullWeights.push_back(100);
            shapes.channels.push_back(
                MeshBlendShapeChannel{EngineString(("shape" + std::to_string(c)).c_str()), uint32_t(c), c, 1});
        }
        return mesh;
    }
    // A renderer on its own game object with two bone transforms: bone 1 raised by 5 in y.
    SkinnedMeshRenderer& NewRenderer(Mesh* mesh, bool withBones = true)
    {
        GameObject& gameObject = NewGameObject();
        auto* renderer = static_cast<SkinnedMeshRenderer*>(
            ProduceObject(kClassSkinnedMeshRenderer, 0, kMemBaseObject, kCreateObjectDefault));
        renderer->Reset();
        // An explicit quality keeps the tests independent of the quality settings, which count
        // only when it is 0.
        renderer->SetQuality(4);
        gameObject.AddComponentInternal(renderer);
        m_Made.push_back(renderer);
        if (withBones)
        {
            dynamic_array<PPtr<Transform>> bones;
            for (int b = 0; b < 2; ++b)
            {
                // The bones are game objects without a parent, so moving the renderer's own object
                // does not move them.
                Transform& bone = NewGameObject("Bone").GetTransform();
                bone.SetPosition(Vector3f(0, 5.0f * float(b), 0));
                bones.push_back(PPtr<Transform>(&bone));
            }
            renderer->SetBones(bones);
        }
        renderer->SetMesh(mesh);
        // Activation comes last, when the component, the bones and the mesh are in place.
        gameObject.Activate();
        return *renderer;
    }
    // Reads the skinned positions back from the device's copy of the vertex buffer. The result is
    // empty when the renderer has no such buffer.
    std::vector<Vector3f> SkinnedPositions(SkinnedMeshRenderer& renderer)
    {
        // Skinning may still be running in a job that writes this buffer, so the bytes count only
        // after the wait.
        renderer.WaitForSkinningJob();
        std::vector<Vector3f> out;
        if (renderer.GetSkinnedVertexBuffer() == nullptr)
            return out;
        const std::vector<uint8_t>& bytes = RecordingDevice::Of(renderer.GetSkinnedVertexBuffer()).bytes;
        // A vertex is 24 bytes: a position and a normal of three floats each. The bound stops
        // before an incomplete last vertex.
        for (size_t at = 0; at + 24 <= bytes.size(); at += 24)
        {
            Vector3f p;
            std::memcpy(&p, bytes.data() + at, sizeof(p));
            out.push_back(p);
        }
        return out;
    }

    ScopedRecordingDevice m_Device;
    std::vector<Object*> m_Made;
    std::vector<Mesh*> m_Meshes;
};

// Bone 1 sits at y = 5. Vertex 0 follows bone 0 and stays, vertex 1 goes from y = 1 to 6, and
// vertex 2 gets half of the lift, 0.5 x 5 = 2.5.
const std::vector<Vector3f> kSkinnedByBones = {Vector3f(1, 0, 0), Vector3f(0, 6, 0), Vector3f(0, 2.5f, 1)};
} // namespace

TEST_F(SkinnedMeshRendererTest, BlendShapeWeightsGrowToTheChannelCountAndRefuseOthers)
{
    SkinnedMeshRenderer& renderer = NewRenderer(NewSkinnedMesh(5));
    LogCapture log;
    // Five channels allow the indices 0 to 4. The message reports the size of the weight array,
    // which is still 0 because nothing has been stored.
    renderer.SetBlendShapeWeight(5, 1.0f);
    ASSERT_EQ(log.Messages().size(), 1u);
    EXPECT_EQ(log.Messages()[0], "Array index (5) is out of bounds (size=0)");
    EXPECT_TRUE(renderer.GetBlendShapeWeights().empty());
    // The first accepted weight grows the array to all five channels at once, with 0 for the
    // others.
    renderer.SetBlendShapeWeight(3, 40.0f);
    ASSERT_EQ(renderer.GetBlendShapeWeights().size(), 5u);
    EXPECT_EQ(renderer.GetBlendShapeWeights()[0], 0.0f);
    EXPECT_EQ(renderer.GetBlendShapeWeight(3), 40.0f);
    // Reading past the end gives 0, so callers need not check the range.
    EXPECT_EQ(renderer.GetBlendShapeWeight(7), 0.0f);
    // The index is unsigned but printed as signed, hence -1. The size in the message is now 5.
    renderer.SetBlendShapeWeight(uint32_t(-1), 1.0f);
    EXPECT_EQ(log.Messages().back(), "Array index (-1) is out of bounds (size=5)");
}

TEST_F(SkinnedMeshRendererTest, AnimationCurvesBindToBlendShapeChannelsByName)
{
    SkinnedMeshRenderer& renderer = NewRenderer(NewSkinnedMesh(3));
    BlendshapePropertyBinding binding;
    uint32_t key = 0;
    // The same path is refused with the flag set, and so is a path that does not start with the
    // blend shape prefix.
    EXPECT_FALSE(binding.GenerateBinding("blendShape.shape2", true, key));
    EXPECT_FALSE(binding.GenerateBinding("material.shape2", false, key));
    ASSERT_TRUE(binding.GenerateBinding("blendShape.shape2", false, key));
    // The key is the CRC-32 of the channel name alone, the six characters after "blendShape.".
    EXPECT_EQ(key, Crc32Finish(Crc32Update(Crc32Begin(), "shape2", 6)));
    // The test mesh's channel name hashes are their indices: channel 2 answers to hash 2.
    BoundCurve bound{&renderer, 0};
    // No channel of the test mesh carries the real CRC as its hash, so nothing is bound and the
    // result is 0.
    EXPECT_EQ(binding.BindValue(key, bound), 0);
    ASSERT_EQ(binding.BindValue(2, bound), 100002);
    // A successful bind stores the channel index, which the calls that set and get the value use
    // from then on.
    EXPECT_EQ(bound.attribute, 2u);
    binding.SetFloatValue(bound, 30.0f);
    EXPECT_EQ(renderer.GetBlendShapeWeight(2), 30.0f);
    EXPECT_EQ(binding.GetFloatValue(bound), 30.0f);

    EXPECT_EQ(BlendshapePropertyBinding::SerializedPathToCurveAttribute(renderer, "m_BlendShapeWeights.Array.data[1]"),
              "blendShape.shape1");
    // Three channels end at index 2, so index 3 gives an empty path, as does a property that is
    // not a blend shape weight.
    EXPECT_EQ(BlendshapePropertyBinding::SerializedPathToCurveAttribute(renderer, "m_BlendShapeWeights.Array.data[3]"),
              "");
    EXPECT_EQ(BlendshapePropertyBinding::SerializedPathToCurveAttribute(renderer, "m_Enabled"), "");
    // The way back needs only the bound curve: attribute 2 becomes array element 2.
    EXPECT_EQ(BlendshapePropertyBinding::CurveAttributeToSerializedPath(bound), "m_BlendShapeWeights.Array.data[2]");
}

TEST_F(SkinnedMeshRendererTest, StreamedFormKeepsEveryField)
{
    Mesh* mesh = NewSkinnedMesh(2);
    SkinnedMeshRenderer& source = NewRenderer(mesh);
    source.SetQuality(2);
    source.SetUpdateWhenOffscreen(true);
    // Setting channel 1 grows the array to both channels, so {0, 25} is what gets written.
    source.SetBlendShapeWeight(1, 25.0f);
    source.SetRootBone(source.GetBones()[1].Dereference());
    const std::vector<uint8_t> bytes =
        StreamedBytes([&](StreamedWriter& w) { source.TransferStreamedWrite(w); }, kNoTransferFlags);

    // The copy starts without mesh or bones, so what is found in it later must have come from the
    // stream.
    SkinnedMeshRenderer& copy = NewRenderer(nullptr, false);
    ByteVectorCacher cacher(bytes);
    StreamedReader reader(kNoTransferFlags, kMemBaseObject);
    reader.GetCachedReader().InitRead(cacher, 0, bytes.size());
    copy.TransferStreamedRead(reader);
    EXPECT_FALSE(reader.GetCachedReader().HasFailed());
    // Ending exactly at the last byte shows that reading and writing agree on the fields and their
    // sizes. A field missing on one side would shift the end.
    EXPECT_EQ(reader.GetCachedReader().EndRead(), bytes.size());
    EXPECT_EQ(copy.GetQuality(), 2);
    EXPECT_EQ(copy.GetMesh(), mesh);
    ASSERT_EQ(copy.GetBones().size(), 2u);
    // Bones are streamed as references: the copy points at the same transforms and does not get
    // its own.
    EXPECT_EQ(copy.GetBones()[1].GetInstanceID(), source.GetBones()[1].GetInstanceID());
    EXPECT_EQ(std::vector<float>(copy.GetBlendShapeWeights().begin(), copy.GetBlendShapeWeights().end()),
              (std::vector<float>{0.0f, 25.0f}));
    EXPECT_EQ(&copy.GetRootBoneTransform(), source.GetBones()[1].Dereference());
}

TEST_F(SkinnedMeshRendererTest, TransformTypeGainsNonUniformScaleUnlessOneBonePerVertex)
{
    SkinnedMeshRenderer& renderer = NewRenderer(NewSkinnedMesh());
    QualitySettings* quality =
        static_cast<QualitySettings*>(ProduceClassInstance<QualitySettings>(kMemBaseObject, kCreateObjectDefault));
    quality->Reset();
    // The renderer finds the settings through this manager slot, so they must be in place before
    // UpdateTransformInfo is called.
    SetManagerInSlot(kQualitySettingsSlot, quality);
    struct Case
    {
        int quality;
        int levelBlendWeights;
        // With one bone per vertex the type stays 0, otherwise it is 2. Quality 1 to 4 decides by
        // itself, so {2, 1} gives 2 although the level says 1. Quality 0 takes the level's value,
        // so {0, 1} gives 0 and {0, 2} gives 2.
        uint32_t expectedType;
    } cases[] = {{1, 4, 0}, {2, 1, 2}, {4, 1, 2}, {0, 1, 0}, {0, 2, 2}, {0, 4, 2}};
    for (const Case& c : cases)
    {
        // The current level is edited directly, because that is the one a renderer of quality 0
        // looks at.
        quality->GetQualitySettingsForEditing()[size_t(quality->GetCurrentIndex())].blendWeights = c.levelBlendWeights;
        renderer.SetQuality(c.quality);
        renderer.UpdateTransformInfo();
        EXPECT_EQ(renderer.GetTransformInfo().transformType, c.expectedType)
            << "quality " << c.quality << ", level " << c.levelBlendWeights;
    }
    // The slot is emptied before the object is deleted, so that it does not keep a dangling
    // pointer.
    SetManagerInSlot(kQualitySettingsSlot, nullptr);
    DeleteObject(quality);
}

TEST_F(SkinnedMeshRendererTest, BoundsUniteTheBoneBoxesInTheRootSpace)
{
    SkinnedMeshRenderer& renderer = NewRenderer(NewSkinnedMesh());
    // No root bone is set, so the renderer's own transform is the root. The bones do not hang
    // below it and stay where they are.
    renderer.GetGameObject().GetTransform().SetPosition(Vector3f(10, 0, 0));
    renderer.UpdateTransformInfo();
    // Bone 0 holds vertices 0 and 2 where they are; bone 1 holds 1 and 2 raised by 5. The root sits
    // at x = 10, so in its space everything is 10 to the left.
    const AABB& local = renderer.GetLocalBounds();
    // In the world, bone 0's box runs from (0, 0, 0) to (1, 0, 1) and bone 1's from (0, 5, 0) to
    // (0, 6, 1). Together they span (0, 0, 0) to (1, 6, 1), and subtracting the root's x = 10
    // gives these corners.
    EXPECT_EQ(local.GetMin(), Vector3f(-10, 0, 0));
    EXPECT_EQ(local.GetMax(), Vector3f(-9, 6, 1));
    // Going back through the root adds the 10 again, which gives the box the bones really occupy.
    EXPECT_EQ(renderer.GetTransformInfo().worldAABB.GetMin(), Vector3f(0, 0, 0));
    EXPECT_EQ(renderer.GetTransformInfo().worldAABB.GetMax(), Vector3f(1, 6, 1));
}

TEST_F(SkinnedMeshRendererTest, BlendShapeOnlyMeshUnderAScaledRootUsesTheFullMatrix)
{
    Mesh* mesh = NewSkinnedMesh(1);
    // A null array of length 0 removes the influences, so the blend shape is the one thing left to
    // deform the mesh.
    mesh->SetBoneWeights(nullptr, 0);
    SkinnedMeshRenderer& renderer = NewRenderer(mesh, false);
    // Quality 1 adds no scale type for a boned mesh, so the types seen below come from the root's
    // scale.
    renderer.SetQuality(1);
    Transform& root = renderer.GetGameObject().GetTransform();
    root.SetLocalScale(Vector3f(2, 2, 2));
    renderer.UpdateTransformInfo();
    EXPECT_EQ(renderer.GetTransformInfo().worldMatrix.m_Data[0], 2.0f);
    EXPECT_EQ(renderer.GetTransformInfo().transformType, 1u); // uniform scale
    // The axes now differ, so the type must change from uniform to non-uniform scale.
    root.SetLocalScale(Vector3f(1, 3, 1));
    renderer.UpdateTransformInfo();
    EXPECT_EQ(renderer.GetTransformInfo().transformType, 2u);
}

TEST_F(SkinnedMeshRendererTest, RenderPassSkinsVisibleRenderersIntoTheirVertexBuffers)
{
    SkinnedMeshRenderer& renderer = NewRenderer(NewSkinnedMesh());
    // This one is set up the same way but never becomes visible, so the pass must leave it without
    // a buffer.
    SkinnedMeshRenderer& hidden = NewRenderer(NewSkinnedMesh());
    renderer.BecameVisible();
    EXPECT_TRUE(renderer.IsInSkinningList());
    EXPECT_FALSE(hidden.IsInSkinningList());
    SkinnedMeshRenderer::UpdateAllSkinning(SkinnedMeshRenderer::kRenderPass, nullptr);
    // The pass clears the mark when it hands the work out. The vertices themselves are read below,
    // after waiting for the job.
    EXPECT_FALSE(renderer.NeedsSkinning());
    EXPECT_EQ(SkinnedPositions(renderer), kSkinnedByBones);
    EXPECT_EQ(hidden.GetSkinnedVertexBuffer(), nullptr);
    renderer.BecameInvisible();
    EXPECT_FALSE(renderer.IsInSkinningList());
}

// Each renderer keeps its own geometry-job entry, so a pass of any size keeps them alive until the jobs
// end; 30 is past what a pass could keep on its stack.
TEST_F(SkinnedMeshRendererTest, PassOfManyRenderersSkinsEveryOne)
{
    std::vector<SkinnedMeshRenderer*> renderers;
    // The 30 renderers share this mesh and its influences, but each has its own bones and its own
    // output buffer.
    Mesh* mesh = NewSkinnedMesh();
    for (int i = 0; i < 30; ++i)
    {
        renderers.push_back(&NewRenderer(mesh));
        renderers.back()->BecameVisible();
    }
    dynamic_array<SkinnedMeshRenderer*> skinned;
    SkinnedMeshRenderer::UpdateAllSkinning(SkinnedMeshRenderer::kRenderPass, &skinned);
    // The pass lists what it skinned, so an equal size means that no visible renderer was left
    // out.
    EXPECT_EQ(skinned.size(), renderers.size());
    for (SkinnedMeshRenderer* renderer : renderers)
        EXPECT_EQ(SkinnedPositions(*renderer), kSkinnedByBones);
}

TEST_F(SkinnedMeshRendererTest, RendererVisibleAfterThePassIsSkinnedWhenDrawn)
{
    SkinnedMeshRenderer& renderer = NewRenderer(NewSkinnedMesh());
    SkinnedMeshRenderer::UpdateAllSkinning(SkinnedMeshRenderer::kRenderPass, nullptr);
    EXPECT_EQ(renderer.GetSkinnedVertexBuffer(), nullptr);
    renderer.BecameVisible(); // culling after the pass
    VertexChannelBindings channels;
    // Position and normal are requested, which matches the 24 bytes of a skinned vertex.
    channels.sourceMask = kShaderChannelVertexMask | kShaderChannelNormalMask;
    // There is no skinned buffer yet, so Render has to do the skinning itself before it draws.
    renderer.Render(0, channels);
    EXPECT_FALSE(renderer.NeedsSkinning());
    ASSERT_EQ(m_Device.Get().draws.size(), 1u);
    std::vector<uint8_t> drawn = m_Device.Get().draws[0].vertices;
    // Three vertices of 24 bytes make 72.
    ASSERT_GE(drawn.size(), 72u);
    Vector3f second;
    // Byte 24 is where vertex 1 starts, the one that bone 1 lifts from y = 1 to 6.
    std::memcpy(&second, drawn.data() + 24, sizeof(second));
    EXPECT_EQ(second, Vector3f(0, 6, 0));
}

TEST_F(SkinnedMeshRendererTest, ActiveBlendShapesApplyBeforeTheBones)
{
    SkinnedMeshRenderer& renderer = NewRenderer(NewSkinnedMesh(3));
    renderer.SetBlendShapeWeight(1, 50.0f); // channel 1 moves vertex 0 by 2 x 0.5 in x
    renderer.BecameVisible();
    SkinnedMeshRenderer::UpdateAllSkinning(SkinnedMeshRenderer::kRenderPass, nullptr);
    const std::vector<Vector3f> positions = SkinnedPositions(renderer);
    ASSERT_EQ(positions.size(), 3u);
    // The shape moves vertex 0 from x = 1 to 1 + 2 x 0.5 = 2. Bone 0 is at the origin and adds
    // nothing.
    EXPECT_EQ(positions[0], Vector3f(2, 0, 0));
}

TEST_F(SkinnedMeshRendererTest, BadBoneIndicesLogAndProduceNoRecord)
{
    Mesh* mesh = NewSkinnedMesh();
    // The renderer has two bones, so index 2 is the first one out of range. One bad vertex is
    // enough to refuse the whole mesh.
    const BoneInfluence weights[3] = {kBone0, BoneInfluence{{1, 0, 0, 0}, {2, 0, 0, 0}}, kBone0};
    mesh->SetBoneWeights(weights, 3);
    SkinnedMeshRenderer& renderer = NewRenderer(mesh);
    LogCapture log;
    // The null comes with exactly one message, and callers must expect it in place of a record.
    EXPECT_EQ(renderer.PrepareSkinningRecord(0), nullptr);
    ASSERT_EQ(log.Messages().size(), 1u);
    EXPECT_EQ(log.Messages()[0], "Bone influences do not match bones.");
}

TEST_F(SkinnedMeshRendererTest, MeshWithoutCPUVerticesGivesNoRecord)
{
    Mesh* mesh = NewSkinnedMesh();
    SkinnedMeshRenderer& renderer = NewRenderer(mesh);
    mesh->ReleaseCPUVertices();
    // Skinning on the CPU reads the mesh's vertices from memory, so without them there is nothing
    // to prepare.
    EXPECT_EQ(renderer.PrepareSkinningRecord(0), nullptr);
}

TEST_F(SkinnedMeshRendererTest, ClothRenderersAreSkinnedOnlyByTheClothPass)
{
    // The hooks are plain function pointers and their lambdas capture nothing, so what they see
    // goes through a static. It is cleared first, because it outlives a single run of the test.
    static std::vector<int> s_Handed;
    static const SkinnedMeshClothHooks kHooks{
        [](Object&, const void* positions, const void* normals, const void*, int stride, bool immediate) {
            Vector3f p;
            // One stride into the positions is vertex 1, whose y shows whether the bones were
            // already applied.
            std::memcpy(&p, static_cast<const uint8_t*>(positions) + stride, sizeof(p));
            s_Handed.push_back(int(p.y));
            EXPECT_NE(normals, nullptr);
            EXPECT_FALSE(immediate);
        },
        nullptr};
    s_Handed.clear();
    SetSkinnedMeshClothHooks(&kHooks);
    Mesh* mesh = NewSkinnedMesh();
    SkinnedMeshRenderer& plain = NewRenderer(mesh);
    SkinnedMeshRenderer& clothed = NewRenderer(mesh);
    clothed.SetCloth(&clothed.GetGameObject()); // any object stands for the cloth here
    plain.BecameVisible();
    clothed.BecameVisible();

    dynamic_array<SkinnedMeshRenderer*> skinned;
    SkinnedMeshRenderer::UpdateAllSkinning(SkinnedMeshRenderer::kRenderPass, &skinned);
    ASSERT_EQ(skinned.size(), 1u);
    EXPECT_EQ(skinned[0], &plain);
    // The render pass skips the clothed renderer although it is visible, and so does not call the
    // hook.
    EXPECT_TRUE(s_Handed.empty());

    SkinnedMeshRenderer::UpdateAllSkinning(SkinnedMeshRenderer::kClothPass, &skinned);
    // The same array is passed again and holds one entry afterwards, so a pass replaces the list
    // and does not append to it.
    ASSERT_EQ(skinned.size(), 1u);
    EXPECT_EQ(skinned[0], &clothed);
    // A y of 6 is 1 + 5: the cloth receives positions after bone skinning, not the mesh's own.
    EXPECT_EQ(s_Handed, std::vector<int>{6});
    // Filling the vertex buffers of cloth renderers is a separate step after the cloth pass, fed
    // with the list that pass returned.
    SkinnedMeshRenderer::WriteVerticesToBuffers(skinned);
    EXPECT_EQ(SkinnedPositions(clothed), kSkinnedByBones);
    // The hooks are global, so they are removed before other tests run.
    SetSkinnedMeshClothHooks(nullptr);
}

namespace
{
// A device that skins on the GPU: it hands out pose buffers and records each SkinOnGPU request's
// flush flag and the usage each vertex buffer is made for.
class GPUSkinningDevice : public RecordingDevice
{
public:
    // Uses the same settings as ScopedRecordingDevice, since this device takes the place of the
    // fixture's.
    GPUSkinningDevice()
    {
        fakeDeclarations = true;
        releaseSharedData = true;
    }
    GPUSkinPoseBuffer* CreateGPUSkinPoseBuffer() override { return new GPUSkinPoseBuffer(); }
    void DeleteGPUSkinPoseBuffer(GPUSkinPoseBuffer* buffer) override
    {
        ++deletedPoses;
        delete buffer;
    }
    void UpdateVertexBuffer(VertexBuffer* buffer, const VertexBufferData& data) override
    {
        // The last usage given for a buffer wins, so a test can see it change when a renderer
        // moves between GPU and CPU skinning.
        usages[buffer] = data.usage;
        RecordingDevice::UpdateVertexBuffer(buffer, data);
    }
    void SkinOnGPU(const VertexStreamSource&, VertexBuffer*, GPUSkinPoseBuffer*, VertexBuffer*, int, int, uint32_t,
                   bool flush) override
    {
        // Nothing is really skinned here, so tests on this device check requests and buffers but
        // not positions.
        flushes.push_back(flush);
    }
    std::vector<bool> flushes;
    std::map<VertexBuffer*, GfxBufferUsage> usages;
    int deletedPoses = 0;
};

// Installs a GPUSkinningDevice (in place of the fixture's, which the fixture's clean-up then ends),
// the capability and the player setting that GPU skinning needs, for the scope's lifetime.
class ScopedGPUSkinning
{
public:
    ScopedGPUSkinning() : device(new GPUSkinningDevice()), m_SavedCaps(GetGraphicsCaps().hasGPUSkinning)
    {
        SetGfxDevice(device);
        GetGraphicsCaps().hasGPUSkinning = true;
        m_Settings = GetPlayerSettingsPtr();
        // A test run may have no player settings. In that case one is made and put into the slot,
        // and m_OwnSettings remembers that it has to be deleted later.
        if (m_Settings == nullptr)
        {
            m_OwnSettings =
                static_cast<PlayerSettings*>(ProduceClassInstance<PlayerSettings>(kMemBaseObject, kCreateObjectDefault));
            SetManagerInSlot(kPlayerSettingsSlot, m_OwnSettings);
            m_Settings = m_OwnSettings;
        }
        m_SavedGPUSkinning = m_Settings->gpuSkinning;
        m_Settings->gpuSkinning = true;
    }
    ~ScopedGPUSkinning()
    {
        // The flag goes back before the clean-up below, because m_Settings may point at the very
        // object that is deleted there.
        m_Settings->gpuSkinning = m_SavedGPUSkinning;
        if (m_OwnSettings != nullptr)
        {
            SetManagerInSlot(kPlayerSettingsSlot, nullptr);
            DeleteObject(m_OwnSettings);
        }
        GetGraphicsCaps().hasGPUSkinning = m_SavedCaps;
    }
    GPUSkinningDevice* device;

private:
    bool m_SavedCaps;
    PlayerSettings* m_Settings = nullptr;
    PlayerSettings* m_OwnSettings = nullptr;
    bool m_SavedGPUSkinning = false;
};
} // namespace

TEST_F(SkinnedMeshRendererTest, GPUSkinningOnlyInThePassAndWithoutActiveBlendShapes)
{
    ScopedGPUSkinning gpu;
    SkinnedMeshRenderer& renderer = NewRenderer(NewSkinnedMesh(2));
    renderer.Awake(kAwakeAddedFromCode);
    // GPU skinning needs the flag from the caller in addition to the device capability and the
    // player setting.
    SkinningJob* record = renderer.PrepareSkinningRecord(SkinnedMeshRenderer::kAllowGPUSkinning);
    ASSERT_NE(record, nullptr);
    EXPECT_TRUE(record->gpu);
    // A prepared record belongs to the caller. None of the three here is run, so each is freed by
    // hand.
    SkinningJob::Free(record);
    record = renderer.PrepareSkinningRecord(0); // on demand in Render
    ASSERT_NE(record, nullptr);
    EXPECT_FALSE(record->gpu);
    SkinningJob::Free(record);
    // Even a weight of 0.001 makes the channel active, and a mesh with an active blend shape is
    // skinned on the CPU.
    renderer.SetBlendShapeWeight(1, 0.001f);
    record = renderer.PrepareSkinningRecord(SkinnedMeshRenderer::kAllowGPUSkinning);
    ASSERT_NE(record, nullptr);
    EXPECT_FALSE(record->gpu);
    SkinningJob::Free(record);

    // Two GPU renderers in a pass: only the last request flushes; the frame counts their vertices.
    renderer.SetBlendShapeWeight(1, 0.0f);
    SkinnedMeshRenderer& second = NewRenderer(NewSkinnedMesh());
    second.Awake(kAwakeAddedFromCode);
    renderer.BecameVisible();
    second.BecameVisible();
    // The counters start at zero here, so the sum below covers this pass alone: 3 + 3 = 6
    // vertices.
    gpu.device->ResetFrameStats();
    SkinnedMeshRenderer::UpdateAllSkinning(SkinnedMeshRenderer::kRenderPass, nullptr);
    // There are just two entries although three records were prepared before: preparing a record
    // sends no request to the device, running the pass does.
    EXPECT_EQ(gpu.device->flushes, (std::vector<bool>{false, true}));
    EXPECT_EQ(gpu.device->GetFrameStats().GetCounters().gpuSkinnedVertices, 6u);
}

// The device writes a GPU-skinned buffer itself, frame after frame: made as a static buffer, the GL
// device gave it no storage once the previous frame's draw still held it, and the next skinning wrote
// through nothing. A CPU-skinned buffer is rewritten by the CPU every frame.
TEST_F(SkinnedMeshRendererTest, SkinnedVertexBuffersAreMadeForWhoWritesThem)
{
    ScopedGPUSkinning gpu;
    SkinnedMeshRenderer& renderer = NewRenderer(NewSkinnedMesh(1));
    renderer.Awake(kAwakeAddedFromCode);
    // Preparing the record already makes the vertex buffer, so the record can be freed at once and
    // the buffer inspected.
    SkinningJob::Free(renderer.PrepareSkinningRecord(SkinnedMeshRenderer::kAllowGPUSkinning));
    ASSERT_NE(renderer.GetSkinnedVertexBuffer(), nullptr);
    EXPECT_EQ(gpu.device->usages[renderer.GetSkinnedVertexBuffer()], kGfxBufferGPUWritten);
    // The active shape moves the renderer to the CPU, and the next preparation has to give its
    // buffer the matching usage.
    renderer.SetBlendShapeWeight(0, 50.0f);
    SkinningJob::Free(renderer.PrepareSkinningRecord(SkinnedMeshRenderer::kAllowGPUSkinning));
    EXPECT_EQ(gpu.device->usages[renderer.GetSkinnedVertexBuffer()], kGfxBufferDynamic);
}

TEST_F(SkinnedMeshRendererTest, ReleasingDeviceResourcesDeletesBothBuffersAndTheNextSkinningRemakesThem)
{
    ScopedGPUSkinning gpu;
    SkinnedMeshRenderer& renderer = NewRenderer(NewSkinnedMesh());
    renderer.Awake(kAwakeAddedFromCode);
    renderer.BecameVisible();
    SkinnedMeshRenderer::UpdateAllSkinning(SkinnedMeshRenderer::kRenderPass, nullptr);
    ASSERT_NE(renderer.GetPoseBuffer(), nullptr);
    ASSERT_NE(renderer.GetSkinnedVertexBuffer(), nullptr);
    // Taken after the first skinning, so that only the buffers deleted by the release are counted.
    const int deletedBuffers = gpu.device->deletedBuffers;

    renderer.InvalidateCachedGraphicsData();
    EXPECT_EQ(renderer.GetPoseBuffer(), nullptr);
    EXPECT_EQ(renderer.GetSkinnedVertexBuffer(), nullptr);
    EXPECT_EQ(gpu.device->deletedPoses, 1);
    // Exactly one more: the renderer gives up its own vertex buffer and leaves the mesh's alone.
    EXPECT_EQ(gpu.device->deletedBuffers, deletedBuffers + 1);

    // Still skinned on the GPU afterwards, into fresh buffers.
    SkinnedMeshRenderer::UpdateAllSkinning(SkinnedMeshRenderer::kRenderPass, nullptr);
    EXPECT_NE(renderer.GetPoseBuffer(), nullptr);
    EXPECT_NE(renderer.GetSkinnedVertexBuffer(), nullptr);
    // Each pass had a single GPU renderer, whose request was therefore also the last one and
    // flushed.
    EXPECT_EQ(gpu.device->flushes, (std::vector<bool>{true, true}));
}

TEST_F(SkinnedMeshRendererTest, ReleasingDeviceResourcesWaitsForTheCPUJobAndRenderSkinsAgain)
{
    SkinnedMeshRenderer& renderer = NewRenderer(NewSkinnedMesh());
    renderer.Awake(kAwakeAddedFromCode);
    // This starts a CPU job that writes into the vertex buffer.
    ASSERT_TRUE(renderer.SkinForRender());
    // The buffer may go only after that job has ended, otherwise the job would write into memory
    // already given back.
    renderer.InvalidateCachedGraphicsData();
    EXPECT_EQ(renderer.GetSkinnedVertexBuffer(), nullptr);
    // The renderer did not move in between, yet it must skin again, because the result went away
    // with the buffer.
    ASSERT_TRUE(renderer.SkinForRender());
    EXPECT_EQ(SkinnedPositions(renderer), kSkinnedByBones);
}

TEST_F(SkinnedMeshRendererTest, ClothSkinnedImmediatelyAndItsBoundsTakenAfterTheSimulation)
{
    static std::vector<bool> s_Immediate;
    static const SkinnedMeshClothHooks kHooks{
        [](Object&, const void*, const void*, const void*, int, bool immediate) { s_Immediate.push_back(immediate); },
        [](Object&, MinMaxAABB& bounds) {
            // The box is in world space. With the root at x = 10 it becomes 10 - 10 = 0 to 12 - 10
            // = 2 in the renderer's local bounds.
            bounds = MinMaxAABB(Vector3f(10, 0, 0), Vector3f(12, 2, 2));
            return true;
        }};
    s_Immediate.clear();
    SetSkinnedMeshClothHooks(&kHooks);
    SkinnedMeshRenderer& renderer = NewRenderer(NewSkinnedMesh());
    renderer.GetGameObject().GetTransform().SetPosition(Vector3f(10, 0, 0));
    renderer.SetCloth(&renderer.GetGameObject());
    // Works without a pass and without the renderer being visible, and tells the hook that it is
    // immediate.
    renderer.SkinImmediately();
    EXPECT_EQ(s_Immediate, std::vector<bool>{true});
    EXPECT_EQ(renderer.GetSkinnedVertexBuffer(), nullptr); // the buffer is left alone

    renderer.BecameVisible();
    dynamic_array<SkinnedMeshRenderer*> skinned;
    SkinnedMeshRenderer::UpdateAllSkinning(SkinnedMeshRenderer::kClothPass, &skinned);
    SkinnedMeshRenderer::WriteVerticesToBuffers(skinned);
    // The bounds are the simulated ones from the hook and not the united bone boxes, which would
    // start at x = -10.
    EXPECT_EQ(renderer.GetLocalBounds().GetMin(), Vector3f(0, 0, 0));
    EXPECT_EQ(renderer.GetLocalBounds().GetMax(), Vector3f(2, 2, 2));
    SetSkinnedMeshClothHooks(nullptr);
}

// ---- skeleton seam ----------------------------------------------------------------------------------

namespace
{
// Stand-in for the animation library: the animator is the renderers' parent game object; bone hashes
// 101 and 102 are skeleton bones 0 and 1, whose pose puts bone i at y = 5 i. The matrix job checks
// that no other matrix job of the same animator runs at the same time.
struct FakeAnimation : IAnimation
{
};
FakeAnimation s_FakeAnimation;
Object* s_Animator = nullptr;
// One fence for the animator, shared by every renderer bound to it. Through it their matrix jobs
// are put in sequence.
JobFence s_PoseFence;
// Written by worker threads and read by the test, hence atomic.
std::atomic<int> s_MatrixJobsRunning{0};
std::atomic<int> s_MatrixJobsOverlapped{0};
std::atomic<int> s_MatrixJobs{0};

// In order: find the animator of a game object, map bone name hashes to skeleton indices, give the
// animator's fence, and run the matrix job.
const SkinnedMeshSkeletonServices kFakeSkeleton{
    [](GameObject&) { return s_Animator; },
    [](Object&, const uint32_t* hashes, int count, uint16_t* indices) {
        for (int i = 0; i < count; ++i)
        {
            // One unknown hash fails the whole mapping, so no renderer is bound to half a
            // skeleton.
            if (hashes[i] != 101 && hashes[i] != 102)
                return false;
            // The known hashes are consecutive, so 101 becomes index 0 and 102 index 1.
            indices[i] = uint16_t(hashes[i] - 101);
        }
        return true;
    },
    [](Object&) -> JobFence& { return s_PoseFence; },
    [](void* userData) {
        auto* data = static_cast<SkeletonSkinningJobData*>(userData);
        // fetch_add returns the value before the addition, so anything but 0 means that another
        // matrix job is still inside.
        if (s_MatrixJobsRunning.fetch_add(1) != 0)
            s_MatrixJobsOverlapped.fetch_add(1);
        for (int i = 0; i < data->boneCount; ++i)
        {
            Matrix4x4f pose = Matrix4x4f::identity;
            // Element 13 of the column-major matrix is the y translation: bone 1 ends up at y = 5,
            // the same pose the fixture's bone transforms give.
            pose.m_Data[13] = 5.0f * float(data->skeletonIndices[i]);
            data->output[i] = pose; // identity bind poses
        }
        // Long enough that a second job started alongside would be seen.
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        s_MatrixJobs.fetch_add(1);
        s_MatrixJobsRunning.fetch_sub(1);
        // The job owns its data and frees it at its end, so nothing may read data after this.
        FreeSkeletonSkinningJobData(data);
    }};
} // namespace

TEST_F(SkinnedMeshRendererTest, RenderersOfOneAnimatorComputeTheirMatricesOneAfterAnother)
{
    // Several workers are needed, since jobs could not overlap on a single one and the test would
    // prove nothing.
    CreateJobQueue(4);
    SetAnimationInterface(&s_FakeAnimation);
    SetSkinnedMeshSkeletonServices(&kFakeSkeleton);
    GameObject& animatorObject = NewGameObject("Animator");
    s_Animator = &animatorObject.GetTransform();
    // The counters are statics, so they are set back before the jobs start.
    s_MatrixJobs = 0;
    s_MatrixJobsOverlapped = 0;
    std::vector<SkinnedMeshRenderer*> renderers;
    Mesh* mesh = NewSkinnedMesh();
    mesh->SetRootBoneNameHash(101);
    for (int i = 0; i < 6; ++i)
    {
        // No bone transforms are given, so the matrices have to come from the skeleton.
        renderers.push_back(&NewRenderer(mesh, false));
        renderers.back()->BecameVisible();
    }
    for (int frame = 0; frame < 3; ++frame)
    {
        // Repeated over three frames so that jobs of one frame are also checked against those of
        // the next.
        SkinnedMeshRenderer::UpdateAllSkinning(SkinnedMeshRenderer::kRenderPass, nullptr);
        for (SkinnedMeshRenderer* renderer : renderers)
        {
            EXPECT_TRUE(renderer->HasSkeletonBinding());
            // Equal positions show that the matrices were finished before the skinning job used
            // them.
            EXPECT_EQ(SkinnedPositions(*renderer), kSkinnedByBones);
        }
    }
    // The last matrix jobs may still be finishing, so the counters are read only after the fence.
    SyncFence(s_PoseFence);
    // Six renderers in three frames, with one matrix job each: 6 x 3 = 18.
    EXPECT_EQ(s_MatrixJobs.load(), 18);
    EXPECT_EQ(s_MatrixJobsOverlapped.load(), 0);
    // The bindings go while the skeleton services are still installed. The services, the animation
    // interface and the queue follow in that order.
    for (SkinnedMeshRenderer* renderer : renderers)
        renderer->ReleaseSkeletonBinding();
    SetSkinnedMeshSkeletonServices(nullptr);
    SetAnimationInterface(nullptr);
    DestroyJobQueue();
}

TEST_F(SkinnedMeshRendererTest, BonesThatDoNotMatchTheBindPosesSkinWithoutBones)
{
    SetAnimationInterface(&s_FakeAnimation);
    SetSkinnedMeshSkeletonServices(&kFakeSkeleton);
    s_Animator = &NewGameObject("Animator").GetTransform();
    Mesh* mesh = NewSkinnedMesh();
    // One hash now stands against two bind poses, so the two counts no longer match.
    const uint32_t oneHash = 101;
    mesh->SetBoneNameHashes(&oneHash, 1);
    SkinnedMeshRenderer& renderer = NewRenderer(mesh, false);
    LogCapture log;
    SkinningJob* record = renderer.PrepareSkinningRecord(0);
    // The mismatch does not stop the skinning: a record is still made, with a bone count of 0 and
    // a logged message.
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->boneCount, 0);
    SkinningJob::Free(record);
    ASSERT_FALSE(log.Messages().empty());
    EXPECT_EQ(log.Messages()[0], "Bones do not match bindpose.");
    SetSkinnedMeshSkeletonServices(nullptr);
    SetAnimationInterface(nullptr);
}

namespace
{
// Notes, as each geometry job is ended, how many blend-shape vertices the watched mesh still holds: a
// skinning job reads them until it is ended.
class ShapeWatchingDevice : public RecordingDevice
{
public:
    ShapeWatchingDevice()
    {
        fakeDeclarations = true;
        releaseSharedData = true;
    }
    void EndGeometryJob(GeometryJobFence fence) override
    {
        // A fence of 0 stands for no job. The count is taken before the base class ends the job,
        // when the shape data must still be there.
        if (fence != 0 && watched != nullptr)
            shapeVerticesAtEnd.push_back(watched->GetBlendShapeData().vertices.size());
        RecordingDevice::EndGeometryJob(fence);
    }
    // Not owned. While it is null nothing is noted, so a test decides which job ends it wants to
    // see.
    const Mesh* watched = nullptr;
    std::vector<size_t> shapeVerticesAtEnd;
};
} // namespace

// The job runs on a worker, so that ThreadSanitizer sees a clear that does not wait for it.
TEST_F(SkinnedMeshRendererTest, ClearingTheMeshEndsItsRenderersSkinningJobsBeforeTheShapesGo)
{
    CreateJobQueue(2);
    auto* device = ZentuNew<ShapeWatchingDevice>(kMemGfxDevice);
    // Takes the place of the fixture's device before the mesh and the renderer exist, so their
    // buffers are made on this one.
    SetGfxDevice(device);
    Mesh* mesh = NewSkinnedMesh(2);
    SkinnedMeshRenderer& renderer = NewRenderer(mesh);
    renderer.Awake(kAwakeAddedFromCode);
    renderer.SetBlendShapeWeight(0, 100.0f);
    ASSERT_TRUE(renderer.SkinForRender());
    // Set only after the job has started, so that the single noted end is the one caused by Clear.
    device->watched = mesh;
    mesh->Clear(false);
    // One entry means one job was ended, and its value of 2 means both channels' vertices were
    // still there. Had the shapes been cleared first, it would be 0.
    EXPECT_EQ(device->shapeVerticesAtEnd, std::vector<size_t>{2});
    EXPECT_TRUE(mesh->GetBlendShapeData().vertices.empty());
    // Stops the noting, so that the wait below adds no further entry.
    device->watched = nullptr;
    renderer.WaitForSkinningJob();
    DestroyJobQueue();
}

// After a context loss the device has every object drop what it keeps on the device.
TEST_F(SkinnedMeshRendererTest, DeviceReloadReleasesTheSkinnedBuffers)
{
    SkinnedMeshRenderer& renderer = NewRenderer(NewSkinnedMesh());
    renderer.Awake(kAwakeAddedFromCode);
    ASSERT_TRUE(renderer.SkinForRender());
    ASSERT_NE(renderer.GetSkinnedVertexBuffer(), nullptr);
    // The renderer is not told directly: the global call has to reach it by itself.
    InvalidateAllCachedGraphicsData();
    EXPECT_EQ(renderer.GetSkinnedVertexBuffer(), nullptr);
    // Skinning on demand must then build a new buffer with the same result as before.
    ASSERT_TRUE(renderer.SkinForRender());
    EXPECT_EQ(SkinnedPositions(renderer), kSkinnedByBones);
}

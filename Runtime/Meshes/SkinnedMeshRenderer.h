#pragma once
// SkinnedMeshRenderer (class ID 137, renderer type 2): draws a Mesh deformed by bone transforms (or an
// Animator's skeleton) and weighted blend shapes. Once per frame the skinning pass (UpdateAllSkinning)
// turns every visible renderer into a skinning record and has it skinned on the GPU or by a device
// geometry job straight into the renderer's own vertex buffer; Render waits for that job and draws the
// mesh with the buffer in place of stream 0, skinning on demand when the renderer missed the pass.
//
// Main thread; the skinning work runs on workers behind the renderer's fences. Serialized (type
// "SkinnedMeshRenderer"): Renderer's fields, m_Quality, m_UpdateWhenOffscreen, m_Mesh, m_Bones,
// m_BlendShapeWeights, m_RootBone, m_AABB, m_DirtyAABB.
#include <cstdint>

#include "Runtime/Core/Math/AABB.h"
#include "Runtime/Core/Memory/dynamic_array.h"
#include "Runtime/Core/Threads/JobQueue.h"
#include "Runtime/Core/Utilities/IntrusiveList.h"
#include "Runtime/GfxDevice/GeometryJobs.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Objects/ObjectUserList.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Objects/Renderer/Renderer.h"

class Transform;
struct SkinningJob;

class SkinnedMeshRenderer : public Renderer
{
    ZENTU_DECLARE_OBJECT_TRANSFERS(SkinnedMeshRenderer, Renderer)

public:
    // Flags of record preparation.
    enum PrepareFlags
    {
        kLeaveVertexBuffer = 1, // the vertex buffer is neither created nor resized
        kWriteToCPUArray = 2,   // destination is the CPU vertex array (for a cloth)
        kAllowGPUSkinning = 8
    };
    enum SkinningPass
    {
        kClothPass = 0,
        kRenderPass = 1
    };

    SkinnedMeshRenderer(MemoryLabel label, ObjectCreationMode mode);
    ~SkinnedMeshRenderer() override;
    int GetClassIDVirtual() const override { return kClassSkinnedMeshRenderer; }
    void CleanupBeforeDelete() override;
    // Releases the device's resources: waits for the skinning job, deletes the vertex and pose buffers
    // (both are made again by the next skinning that needs them).
    void InvalidateCachedGraphicsData() override;
    void Awake(AwakeMode mode) override;
    void Reset() override;
    void Deactivate(int mode) override;
    void UpdateRenderer() override;
    void UpdateTransformInfo() override;
    void Render(int subsetIndex, const VertexChannelBindings& channels) override;
    int GetMeshKey() const override { return m_CachedMesh != nullptr ? int(m_CachedMesh->GetMeshID()) : 0; }

    // ---- Serialized state ------------------------------------------------------------------------------
    Mesh* GetMesh() const { return m_Mesh.Dereference(); }
    void SetMesh(Mesh* mesh);
    // m_RootBone when loaded, else the renderer's own (or its batch root's) transform.
    Transform& GetRootBoneTransform();
    Transform& GetActualRootBone() { return GetRootBoneTransform(); }
    void SetRootBone(Transform* root);
    void SetBones(const dynamic_array<PPtr<Transform>>& bones) { m_Bones = bones; }
    const dynamic_array<PPtr<Transform>>& GetBones() const { return m_Bones; }
    int GetQuality() const { return m_Quality; }
    void SetQuality(int quality);
    void SetUpdateWhenOffscreen(bool update);
    const AABB& GetLocalBounds() const { return m_AABB; }
    // Bones per vertex: m_Quality, or the current quality level's blendWeights when it is 0.
    int GetBonesPerVertex() const;

    // Index below the mesh's channel count, else the error "Array index (%d) is out of bounds
    // (size=%d)" and nothing stored; the weight array grows (zeros) to the channel count first.
    void SetBlendShapeWeight(uint32_t index, float weight);
    // 0 outside the stored weights or the channels.
    float GetBlendShapeWeight(uint32_t index) const;
    const dynamic_array<float>& GetBlendShapeWeights() const { return m_BlendShapeWeights; }

    // ---- Visibility --------------------------------------------------------------------------------------
    void OnBecameVisible();
    void OnBecameInvisible();
    void OnMeshDeleted();
    bool IsInSkinningList() const { return m_SkinNode.IsInList(); }
    bool NeedsSkinning() const { return m_NeedsSkinning; }

    // ---- Skinning ----------------------------------------------------------------------------------------
    // The per-frame pass: kRenderPass skins renderers without a cloth, kClothPass those with one and
    // lists them in skinned (when given).
    static void UpdateAllSkinning(int pass, dynamic_array<SkinnedMeshRenderer*>* skinned);
    // The record of this frame's skinning, or null (no mesh, no sub-mesh, bad bone indices, failed
    // matrices).
    SkinningJob* PrepareSkinningRecord(uint32_t flags);
    // Hands a record to the GPU, or fills this renderer's geometry-job entry and schedules it. The entry
    // lives in the renderer because the device's job reads it until the job's fence is ended, which
    // the renderer always does before the entry is reused or goes away.
    void DispatchSkinning(SkinningJob* record, bool lastGPURecord, GfxDevice& device);
    // Skinning on demand for Render: a CPU record scheduled at once; false when none could be made.
    bool SkinForRender();
    void WaitForSkinningJob();
    bool CalculateBoneWorldMatrices(Matrix4x4f* out, int count);
    bool CalculateSkinningMatrices(const Matrix4x4f& rootWorldToLocal, Matrix4x4f* out, int count);
    void CreateSkeletonBinding();
    void ReleaseSkeletonBinding();
    bool HasSkeletonBinding() const { return m_SkeletonAnimator != nullptr; }
    const JobFence& GetSkeletonMatrixFence() const { return m_SkeletonMatrixFence; }

    // ---- Cloth -------------------------------------------------------------------------------------------
    // After the simulation: each listed renderer's CPU vertices go to its vertex buffer and its bounds
    // become the cloth's.
    static void WriteVerticesToBuffers(const dynamic_array<SkinnedMeshRenderer*>& renderers);
    // Skins on this thread into the CPU array and hands the vertices to the cloth (immediate).
    void SkinImmediately();
    void HandVerticesToCloth(const SkinningJob& record, bool immediate);
    // Set by the physics integration while a cloth simulates this renderer.
    void SetCloth(Object* cloth) { m_Cloth = cloth; }
    Object* GetCloth() const { return m_Cloth; }
    const dynamic_array<uint8_t>& GetCPUVertices() const { return m_CPUVertices; }
    VertexBuffer* GetSkinnedVertexBuffer() const { return m_VertexBuffer; }
    GPUSkinPoseBuffer* GetPoseBuffer() const { return m_PoseBuffer; }
    // Refreshes the cached mesh and channel count, releasing the skeleton binding.
    void RefreshCachedMesh();

private:
    void UpdateSkinListMembership(bool activeInHierarchy);
    bool PrepareBones(SkinningJob& record, Mesh& mesh, int boneCount);
    void PrepareVertexBuffer(bool gpu, uint32_t size);
    void ReleaseDeviceBuffers();
    bool UsesBones(const Mesh& mesh) const { return !mesh.GetBoneWeights().empty(); }

    int32_t m_Quality = 0;
    bool m_UpdateWhenOffscreen = false;
    PPtr<Mesh> m_Mesh;
    dynamic_array<PPtr<Transform>> m_Bones;
    dynamic_array<float> m_BlendShapeWeights;
    PPtr<Transform> m_RootBone;
    AABB m_AABB = AABB(Vector3f::zero, Vector3f::zero);
    bool m_DirtyAABB = true;

    JobFence m_SkeletonMatrixFence;
    GeometryJobFence m_GeometryJobFence = 0;
    Mesh* m_CachedMesh = nullptr;
    dynamic_array<uint16_t> m_SkeletonIndices;
    int32_t m_SkeletonRootIndex = 0;
    Object* m_SkeletonAnimator = nullptr;
    uint32_t m_ChannelCount = 0;
    bool m_Visible = false;
    VertexBuffer* m_VertexBuffer = nullptr;
    uint32_t m_VertexBufferSize = 0;
    bool m_VertexBufferForGPU = false;
    dynamic_array<uint8_t> m_CPUVertices;
    bool m_NeedsSkinning = false;
    Object* m_Cloth = nullptr;
    GPUSkinPoseBuffer* m_PoseBuffer = nullptr;
    ObjectUserNode m_MeshUserNode;
    IntrusiveListNode<SkinnedMeshRenderer> m_SkinNode;
    GeometryJobData m_GeometryJobEntry = {};
};

ZENTU_OBJECT_CLASS_TRAITS(SkinnedMeshRenderer)

void AttachSkinnedMeshRendererClass();
// Skinned renderers in this frame's skinning list (tests).
int CountSkinnedMeshRenderersToSkin();

/*
 * Deforms a mesh by bones and blend shapes and draws the result from a vertex buffer the renderer
 * owns. Visible, active, enabled renderers sit in one list; UpdateAllSkinning walks it,
 * PrepareSkinningRecord builds a SkinningJob for each, and DispatchSkinning runs it on the GPU or
 * as a geometry job. Renderers with a cloth take a separate pass into m_CPUVertices, which
 * WriteVerticesToBuffers uploads later. Bone matrices come from m_Bones or, when that is empty,
 * from a binding to an animator's skeleton. Two fences track the running jobs and are waited on
 * before buffers or bindings change.
 */
#include "Runtime/Meshes/SkinnedMeshRenderer.h"

#include <algorithm>
#include <cstring>

#include "Runtime/Core/Math/VectorKernels.h"
#include "Runtime/Core/Utilities/Hashes.h"
#include "Runtime/Core/Utilities/Logging.h"
#include "Runtime/Core/Utilities/StringUtilities.h"
#include "Runtime/GfxDevice/GfxBufferData.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/MeshDrawing.h"
#include "Runtime/GfxDevice/VertexChannelBindings.h"
#include "Runtime/Meshes/BlendShapeDeltas.h"
#include "Runtime/Meshes/BlendshapePropertyBinding.h"
#include "Runtime/Meshes/MeshSerializeTraits.h"
#include "Runtime/Meshes/SkinnedMeshBlendShapeAccess.h"
#include "Runtime/Meshes/SkinnedMeshClothHooks.h"
#include "Runtime/Meshes/SkinnedMeshSkeleton.h"
#include "Runtime/Meshes/SkinningJob.h"
#include "Runtime/Objects/ClassTable.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/MessageData.h"
#include "Runtime/Objects/Messages.h"
#include "Runtime/Objects/ObjectRegistry.h"
#include "Runtime/Objects/ObjectTransfer.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Player/ModuleInterfaces.h"
#include "Runtime/Player/PlayerSettings.h"
#include "Runtime/Player/QualitySettings.h"
#include "Runtime/Serialization/FieldRenameTable.h"
#include "Runtime/Shaders/ShaderPropertyBlock.h"

namespace
{
constexpr TransferMetaFlags kQualityMetaFlags = 0x800;
constexpr uint32_t kSkinStreamChannels = kShaderChannelVertexMask | kShaderChannelNormalMask | kShaderChannelTangentMask;
// Bone matrices for this many bones live on the stack while bounds are computed.
constexpr int kStackBoneMatrices = 31;
constexpr int kNoScaleTransformType = 0;
constexpr uint32_t kOddNegativeScaleBit = 4;
constexpr uint32_t kNonUniformScaleBit = 2;

IntrusiveList<SkinnedMeshRenderer>& SkinningList()
{
    // A function-local static is built on first use, so the list exists whatever the order in
    // which other static objects are initialised.
    static IntrusiveList<SkinnedMeshRenderer> list;
    return list;
}

// Both pointers are null until the owner of the operations installs them, so the code that uses
// them tests for null first.
const SkinnedMeshSkeletonServices* s_SkeletonServices = nullptr;
const SkinnedMeshClothHooks* s_ClothHooks = nullptr;

bool IsActiveInHierarchy(const Component& component)
{
    GameObject* gameObject = component.GetGameObjectPtr();
    return gameObject != nullptr && gameObject->IsActiveInHierarchy();
}

// The skinning kernels read stream 0 as packed float position, normal and tangent; any other layout
// (a mesh read from a file that kept another layout) is not skinned.
bool HasSkinStream(const VertexData& data)
{
    const StreamInfo& stream = data.GetStream(0);
    if ((stream.channelMask & ~kSkinStreamChannels) != 0 || (stream.channelMask & kShaderChannelVertexMask) == 0)
        return false;
    const ChannelInfo& position = data.GetChannel(kShaderChannelVertex);
    if (position.format != kChannelFormatFloat || position.dimension != 3 || position.offset != 0)
        return false;
    // The running stride is also the offset the next channel must have. With normals and tangents
    // the offsets are 12 and 24 and the stride is 40; without normals the tangent moves to 12 and
    // the stride is 28. PrepareSkinningRecord sets its normal and tangent offsets from the same
    // layout, so change both together.
    uint32_t stride = 12;
    if (stream.channelMask & kShaderChannelNormalMask)
    {
        const ChannelInfo& normal = data.GetChannel(kShaderChannelNormal);
        if (normal.format != kChannelFormatFloat || normal.dimension != 3 || normal.offset != stride)
            return false;
        stride += 12;
    }
    if (stream.channelMask & kShaderChannelTangentMask)
    {
        const ChannelInfo& tangent = data.GetChannel(kShaderChannelTangent);
        if (tangent.format != kChannelFormatFloat || tangent.dimension != 4 || tangent.offset != stride)
            return false;
        stride += 16;
    }
    return stream.stride == stride;
}

void HandleBecameVisible(void* receiver, int, MessageData&)
{
    static_cast<SkinnedMeshRenderer*>(receiver)->OnBecameVisible();
}

void HandleBecameInvisible(void* receiver, int, MessageData&)
{
    static_cast<SkinnedMeshRenderer*>(receiver)->OnBecameInvisible();
}

void HandleMeshDeleted(void* receiver, int, MessageData&)
{
    static_cast<SkinnedMeshRenderer*>(receiver)->OnMeshDeleted();
}

void HandleMeshModified(void*, int, MessageData&) {}

// Animator events: kind 3 (its bindings were cleared or rebuilt) drops the binding; so does the
// animator's deletion, after which the binding would point at nothing.
void HandleAnimatorEvent(void* userData, Object*, int kind)
{
    if (kind == kObjectAnimationEvent || kind == kObjectWillDelete)
        static_cast<SkinnedMeshRenderer*>(userData)->ReleaseSkeletonBinding();
}

int FindBlendShapeChannel(Object& renderer, const char* name)
{
    Mesh* mesh = static_cast<SkinnedMeshRenderer&>(renderer).GetMesh();
    return mesh != nullptr ? mesh->FindBlendShapeChannelIndex(name) : -1;
}

void SetBlendShapeChannelWeight(Object& renderer, int channel, float weight)
{
    // Channel -1, the answer for an unknown name, becomes 4294967295 here and SetBlendShapeWeight
    // refuses it as out of bounds.
    static_cast<SkinnedMeshRenderer&>(renderer).SetBlendShapeWeight(uint32_t(channel), weight);
}

const SkinnedMeshBlendShapeAccess kBlendShapeAccess{&FindBlendShapeChannel, &SetBlendShapeChannelWeight};

void InitializeSkinnedMeshRendererClass()
{
    RegisterMessageHandler(kClassSkinnedMeshRenderer, kOnBecameVisible, &HandleBecameVisible, 0);
    RegisterMessageHandler(kClassSkinnedMeshRenderer, kOnBecameInvisible, &HandleBecameInvisible, 0);
    RegisterMessageHandler(kClassSkinnedMeshRenderer, kOnDidModifyMeshDelete, &HandleMeshDeleted, 0);
    RegisterMessageHandler(kClassSkinnedMeshRenderer, kOnDidModifyMesh, &HandleMeshModified, 0);
    RegisterRenamedField("SkinnedMeshRenderer", "m_LodMesh", "m_Mesh");
    RegisterRenamedField("SkinnedMeshRenderer", "m_Animation", "m_DisableAnimationWhenOffscreen");
    SetSkinnedMeshBlendShapeAccess(&kBlendShapeAccess);
    RegisterBlendshapePropertyBinding();
}

void CleanupSkinnedMeshRendererClass()
{
    // Undoes the last two steps of InitializeSkinnedMeshRendererClass in reverse order.
    UnregisterBlendshapePropertyBinding();
    SetSkinnedMeshBlendShapeAccess(nullptr);
}

// The transform path from the animator's transform down to the renderer's (names joined by "/").
EngineString TransformPathBelow(const Transform& top, Transform& bottom)
{
    EngineString path;
    // Walks upwards and puts each name in front, leaving out top itself: a renderer on Body under
    // Spine under the animator's object gives "Spine/Body". The path is empty when both are the
    // same transform, and runs up to the scene root when top is not an ancestor.
    for (Transform* t = &bottom; t != nullptr && t != &top; t = t->GetParent())
    {
        const char* name = t->GetGameObjectPtr() != nullptr ? t->GetGameObject().GetName() : "";
        path = path.empty() ? EngineString(name) : EngineString(name) + "/" + path;
    }
    return path;
}
} // namespace

void SetSkinnedMeshSkeletonServices(const SkinnedMeshSkeletonServices* services)
{
    s_SkeletonServices = services;
}

const SkinnedMeshSkeletonServices* GetSkinnedMeshSkeletonServices()
{
    return s_SkeletonServices;
}

SkeletonSkinningJobData* NewSkeletonSkinningJobData(int boneCount)
{
    // One block holds the record and, right behind it, boneCount 16-bit indices, so 20 bones add
    // 40 bytes and a single free releases both. The indices are left unset for the caller to fill.
    // Both callers in this code pass the record on to skinningMatrices and do not free it
    // themselves.
    const size_t size = sizeof(SkeletonSkinningJobData) + size_t(boneCount) * sizeof(uint16_t);
    void* block = ZENTU_MALLOC(kMemSkinning, size);
    SkeletonSkinningJobData* data = new (block) SkeletonSkinningJobData{};
    data->boneCount = boneCount;
    data->skeletonIndices = reinterpret_cast<const uint16_t*>(data + 1);
    return data;
}

void FreeSkeletonSkinningJobData(SkeletonSkinningJobData* data)
{
    // PrepareBones stores a mesh reference here, while CalculateBoneWorldMatrices leaves it null.
    if (data->sharedData != nullptr)
        data->sharedData->Release(kMemVertexData);
    ZENTU_FREE(kMemSkinning, data);
}

void SetSkinnedMeshClothHooks(const SkinnedMeshClothHooks* hooks)
{
    s_ClothHooks = hooks;
}

const SkinnedMeshClothHooks* GetSkinnedMeshClothHooks()
{
    return s_ClothHooks;
}

int CountSkinnedMeshRenderersToSkin()
{
    return SkinningList().Count();
}

// ---- component ----------------------------------------------------------------------------------------

SkinnedMeshRenderer::SkinnedMeshRenderer(MemoryLabel label, ObjectCreationMode mode)
    : Renderer(kRendererTypeSkinnedMesh, label, mode), m_Bones(kMemRenderer), m_BlendShapeWeights(kMemRenderer),
      m_SkeletonIndices(kMemSkinning), m_CPUVertices(kMemSkinning), m_MeshUserNode(this), m_SkinNode(this)
{
}

SkinnedMeshRenderer::~SkinnedMeshRenderer()
{
    SyncFence(m_SkeletonMatrixFence);
}

template <class TransferFunction> void SkinnedMeshRenderer::Transfer(TransferFunction& transfer)
{
    // The order of these calls and of the Align calls is the serialised layout, so moving one
    // changes where the later fields are read.
    Super::Transfer(transfer);
    transfer.Transfer(m_Quality, "m_Quality", kQualityMetaFlags);
    transfer.Transfer(m_UpdateWhenOffscreen, "m_UpdateWhenOffscreen", kQualityMetaFlags);
    transfer.Align();
    transfer.Transfer(m_Mesh, "m_Mesh", kNoTransferMetaFlags);
    transfer.Transfer(m_Bones, "m_Bones", kMetaHidden);
    transfer.Align();
    transfer.Transfer(m_BlendShapeWeights, "m_BlendShapeWeights", kNoTransferMetaFlags);
    transfer.Transfer(m_RootBone, "m_RootBone", kNoTransferMetaFlags);
    transfer.Transfer(m_AABB, "m_AABB", kNoTransferMetaFlags);
    transfer.Transfer(m_DirtyAABB, "m_DirtyAABB", kMetaHidden);
    transfer.Align();
}

ZENTU_IMPLEMENT_OBJECT_TRANSFERS(SkinnedMeshRenderer)

void SkinnedMeshRenderer::Reset()
{
    Super::Reset();
    m_AABB = AABB(Vector3f::zero, Vector3f::zero);
    m_Quality = 0;
    m_UpdateWhenOffscreen = false;
}

void SkinnedMeshRenderer::Awake(AwakeMode mode)
{
    GfxDevice* device = PeekGfxDevice();
    // Without a device the pose buffer stays null; PrepareSkinningRecord tries again once GPU
    // skinning is possible.
    if (m_PoseBuffer == nullptr && device != nullptr)
        m_PoseBuffer = device->CreateGPUSkinPoseBuffer();
    Super::Awake(mode);
    RefreshCachedMesh();
    UpdateSkinListMembership(IsActiveInHierarchy(*this));
    MarkTransformDirty();
}

void SkinnedMeshRenderer::CleanupBeforeDelete()
{
    // Leaving both lists first means that neither the mesh nor UpdateAllSkinning can reach this
    // renderer any more. The binding goes next, because the animator holds a callback with this
    // object's address.
    m_MeshUserNode.Unlink();
    m_SkinNode.Unlink();
    ReleaseSkeletonBinding();
    ReleaseDeviceBuffers();
    m_CachedMesh = nullptr;
    Super::CleanupBeforeDelete();
}

void SkinnedMeshRenderer::InvalidateCachedGraphicsData()
{
    ReleaseDeviceBuffers();
}

void SkinnedMeshRenderer::ReleaseDeviceBuffers()
{
    // The wait must come before the deletes, since a running job may still be writing into
    // m_VertexBuffer.
    WaitForSkinningJob();
    GfxDevice* device = PeekGfxDevice();
    if (device != nullptr)
    {
        if (m_PoseBuffer != nullptr)
            device->DeleteGPUSkinPoseBuffer(m_PoseBuffer);
        if (m_VertexBuffer != nullptr)
            device->DeleteVertexBuffer(m_VertexBuffer);
    }
    m_PoseBuffer = nullptr;
    m_VertexBuffer = nullptr;
    // With the size back at 0, the next PrepareVertexBuffer sees a mismatch and allocates storage
    // again instead of keeping what it believes is there.
    m_VertexBufferSize = 0;
    m_VertexBufferForGPU = false;
}

void SkinnedMeshRenderer::Deactivate(int mode)
{
    Super::Deactivate(mode);
    // Leaves the skinning list whatever m_Visible says. The binding is built again by
    // PrepareSkinningRecord when it is next needed.
    m_SkinNode.Unlink();
    ReleaseSkeletonBinding();
}

void SkinnedMeshRenderer::UpdateRenderer()
{
    const bool active = IsActiveInHierarchy(*this);
    // With a root bone or off-screen updates the bounds can move while this object's own transform
    // stands still, so the transform info is marked dirty on each such call. The root bone is
    // tested by its ID, without looking the object up.
    if (GetEnabled() && active && (m_UpdateWhenOffscreen || m_RootBone.GetInstanceID() != 0))
    {
        SetInGlobalRendererList(true);
        MarkTransformDirty();
    }
    UpdateSkinListMembership(active);
    Super::UpdateRenderer();
}

void SkinnedMeshRenderer::SetMesh(Mesh* mesh)
{
    m_Mesh = PPtr<Mesh>(mesh);
    RefreshCachedMesh();
}

void SkinnedMeshRenderer::RefreshCachedMesh()
{
    Mesh* mesh = m_Mesh.Dereference();
    if (mesh != m_CachedMesh)
    {
        // Set before SkinImmediately below, which skins whatever m_CachedMesh points to.
        m_CachedMesh = mesh;
        MarkBoundsDirty();
        MarkTransformDirty();
        m_MeshUserNode.Unlink();
        if (mesh != nullptr)
            m_MeshUserNode.LinkTo(mesh->GetUsers());
        if (m_Cloth != nullptr)
            SkinImmediately();
    }
    // Done even when the pointer is unchanged: the same mesh may have other blend shapes or bones
    // by now. The skeleton indices were looked up from the mesh's bone name hashes, so they are
    // dropped and looked up again on demand.
    m_ChannelCount = mesh != nullptr ? mesh->GetBlendShapeChannelCount() : 0;
    ReleaseSkeletonBinding();
}

void SkinnedMeshRenderer::OnMeshDeleted()
{
    // A running job reads the blend shapes, which live in the mesh rather than in its shared data.
    WaitForSkinningJob();
    m_CachedMesh = nullptr;
    // From here on SetBlendShapeWeight refuses each index and GetBlendShapeWeight returns 0. The
    // weights themselves are kept.
    m_ChannelCount = 0;
}

Transform& SkinnedMeshRenderer::GetRootBoneTransform()
{
    Transform* root = static_cast<Transform*>(FindObjectInMap(m_RootBone.GetInstanceID()));
    // The stored ID may name an object of another class, so the cast pointer is returned only
    // after the class check. Otherwise the batch root or the renderer's own transform serves as
    // root.
    if (root != nullptr && root->IsDerivedFrom(kClassTransform))
        return *root;
    return GetBatchRootOrOwnTransform();
}

void SkinnedMeshRenderer::SetRootBone(Transform* root)
{
    m_RootBone = PPtr<Transform>(root);
    // m_AABB is expressed in the root bone's space, so a new root makes the stored box meaningless
    // until UpdateTransformInfo computes it again.
    m_DirtyAABB = true;
    MarkTransformDirty();
}

void SkinnedMeshRenderer::SetQuality(int quality)
{
    m_Quality = quality;
    // UpdateTransformInfo derives a scale flag from the number of bones per vertex, so that flag
    // has to be worked out again.
    MarkTransformDirty();
}

void SkinnedMeshRenderer::SetUpdateWhenOffscreen(bool update)
{
    m_UpdateWhenOffscreen = update;
    UpdateRenderer();
}

int SkinnedMeshRenderer::GetBonesPerVertex() const
{
    // Quality 0 means the project-wide quality setting decides; without settings the count is 4.
    if (m_Quality != 0)
        return m_Quality;
    const QualitySettings* settings = GetQualitySettingsOrNull();
    return settings != nullptr ? settings->GetCurrent().blendWeights : 4;
}

void SkinnedMeshRenderer::SetBlendShapeWeight(uint32_t index, float weight)
{
    if (index >= m_ChannelCount)
    {
        ErrorString(FormatString("Array index (%d) is out of bounds (size=%d)", int(index),
                                 int(m_BlendShapeWeights.size()))
                        .c_str());
        return;
    }
    // Weights are allocated at the first write to a channel without an entry. With 5 channels and
    // an empty array, setting index 2 creates five zeros and then fills the third. The bounds
    // check above guarantees that the new size covers the index.
    if (index >= m_BlendShapeWeights.size())
        m_BlendShapeWeights.ResizeWithValue(m_ChannelCount, 0.0f);
    m_BlendShapeWeights[index] = weight;
}

float SkinnedMeshRenderer::GetBlendShapeWeight(uint32_t index) const
{
    // The second test hides weights left over from a mesh that had more channels than the present
    // one.
    return index < m_BlendShapeWeights.size() && index < m_ChannelCount ? m_BlendShapeWeights[index] : 0.0f;
}

// ---- visibility -----------------------------------------------------------------------------------------

void SkinnedMeshRenderer::UpdateSkinListMembership(bool activeInHierarchy)
{
    // Can be called repeatedly with the same state: a listed renderer is not added twice. A change
    // to visibility, to the enabled flag or to the hierarchy state has to be followed by this
    // call, or the renderer is skinned needlessly or not at all.
    if (m_Visible && activeInHierarchy && GetEnabled())
    {
        if (!m_SkinNode.IsInList())
            SkinningList().PushBack(m_SkinNode);
    }
    else
        m_SkinNode.Unlink();
}

void SkinnedMeshRenderer::OnBecameVisible()
{
    m_Visible = true;
    if (m_UpdateWhenOffscreen || m_RootBone.GetInstanceID() != 0)
        MarkTransformDirty();
    UpdateSkinListMembership(IsActiveInHierarchy(*this));
    // The renderer may become visible after this frame's skinning pass has run. The flag makes
    // Render skin on the spot instead of drawing the pose of an earlier frame;
    // PrepareSkinningRecord clears it.
    m_NeedsSkinning = true;
}

void SkinnedMeshRenderer::OnBecameInvisible()
{
    m_Visible = false;
    UpdateSkinListMembership(IsActiveInHierarchy(*this));
}

// ---- transform and bounds -------------------------------------------------------------------------------

void SkinnedMeshRenderer::UpdateTransformInfo()
{
    // Fills the world matrix, the scale flags and the bounds. The bounds come from the current
    // bone poses when off-screen updating is on, otherwise from m_AABB, which is computed again
    // first when it is dirty.
    Transform& root = GetRootBoneTransform();
    Matrix4x4f rootMatrix;
    const int rootType = root.GetLocalToWorldMatrix(rootMatrix);
    const Matrix4x4f rootTR = root.GetLocalToWorldMatrixNoScale();
    // A missing mesh counts as bone mode. This keeps the branch below that dereferences
    // m_CachedMesh without a test for renderers that have a mesh.
    const bool boneMode = m_CachedMesh == nullptr || UsesBones(*m_CachedMesh);
    TransformInfo& info = m_TransformInfo;
    if (boneMode || rootType == kNoScaleTransformType || m_Cloth != nullptr)
    {
        // Skinned vertices already carry the scale: the bones' world matrices contain it, and they
        // are taken into root space with an inverse that has none. With a root scale of 2 the
        // vertices come out at double size, so a scaled world matrix would enlarge them a second
        // time. Only the flag for mirroring is kept.
        info.worldMatrix = rootTR;
        info.transformType = uint32_t(rootType) & kOddNegativeScaleBit;
    }
    else
    {
        info.worldMatrix = rootMatrix;
        info.transformType = uint32_t(ClassifyMatrixScale(rootMatrix, 1e-5f));
    }
    if (GetBonesPerVertex() != 1)
        info.transformType |= kNonUniformScaleBit;

    const Matrix4x4f inverseTR = root.GetWorldToLocalMatrixNoScale();
    if (m_UpdateWhenOffscreen && boneMode && m_CachedMesh != nullptr)
    {
        const dynamic_array<MinMaxAABB>& boxes = m_CachedMesh->GetCachedBoneBounds();
        const int count = int(boxes.size());
        Matrix4x4f stackMatrices[kStackBoneMatrices];
        dynamic_array<Matrix4x4f> heapMatrices(kMemTempAlloc);
        Matrix4x4f* matrices = stackMatrices;
        if (count > kStackBoneMatrices)
        {
            heapMatrices.resize_uninitialized(size_t(count));
            matrices = heapMatrices.data();
        }
        if (count > 0 && CalculateBoneWorldMatrices(matrices, count))
        {
            MinMaxAABB world = MinMaxAABB::Empty();
            bool any = false;
            for (int i = 0; i < count; ++i)
            {
                // A minimum above the maximum marks a box that holds nothing, so that bone adds
                // nothing to the bounds.
                if (boxes[i].m_Min.x > boxes[i].m_Max.x)
                    continue;
                const AABB box = TransformAABB(AABB(boxes[i].GetCenter(), boxes[i].GetExtent()), matrices[i]);
                world.Encapsulate(box.GetMin());
                world.Encapsulate(box.GetMax());
                any = true;
            }
            if (any)
            {
                info.worldAABB = AABB(world.GetCenter(), world.GetExtent());
                // The return that follows leaves m_AABB and m_DirtyAABB alone, so the stored box
                // is still there if off-screen updating is switched off.
                info.localAABB = TransformAABB(info.worldAABB, inverseTR);
                return;
            }
        }
    }
    if (m_DirtyAABB)
    {
        if (boneMode)
        {
            // Includes the root's scale, unlike inverseTR, because m_AABB is multiplied by the
            // full root matrix further down.
            const Matrix4x4f rootWorldToLocal = root.GetWorldToLocalMatrix();
            MinMaxAABB local = MinMaxAABB::Empty();
            bool any = false;
            if (m_CachedMesh != nullptr)
            {
                const dynamic_array<MinMaxAABB>& boxes = m_CachedMesh->GetCachedBoneBounds();
                dynamic_array<Matrix4x4f> matrices(kMemTempAlloc);
                matrices.resize_uninitialized(boxes.size());
                if (!boxes.empty() && CalculateBoneWorldMatrices(matrices.data(), int(boxes.size())))
                {
                    for (size_t i = 0; i < boxes.size(); ++i)
                    {
                        if (boxes[i].m_Min.x > boxes[i].m_Max.x)
                            continue;
                        Matrix4x4f toRoot;
                        MultiplyMatrices4x4(&rootWorldToLocal, &matrices[i], &toRoot);
                        const AABB box = TransformAABB(AABB(boxes[i].GetCenter(), boxes[i].GetExtent()), toRoot);
                        local.Encapsulate(box.GetMin());
                        local.Encapsulate(box.GetMax());
                        any = true;
                    }
                }
            }
            m_AABB = any ? AABB(local.GetCenter(), local.GetExtent()) : AABB(Vector3f::zero, Vector3f::zero);
            // When no bone gave a box, for example because no skeleton could be bound yet, the box
            // is zero for now and stays dirty, so the next call tries again.
            m_DirtyAABB = !any;
        }
        else
        {
            m_AABB = m_CachedMesh->GetLocalAABB();
            m_DirtyAABB = false;
        }
    }
    if (rootType != kNoScaleTransformType)
    {
        info.worldAABB = TransformAABB(m_AABB, rootMatrix);
        Matrix4x4f toTR;
        // Root matrix with its position and rotation taken out again, which leaves the scale: a
        // root scale of 2 turns an extent of 1 in m_AABB into 2 in localAABB.
        MultiplyMatrices4x4(&inverseTR, &rootMatrix, &toTR);
        info.localAABB = TransformAABB(m_AABB, toTR);
    }
    else
    {
        info.localAABB = m_AABB;
        info.worldAABB = TransformAABB(m_AABB, rootTR);
    }
}

// ---- drawing ----------------------------------------------------------------------------------------------

void SkinnedMeshRenderer::Render(int subsetIndex, const VertexChannelBindings& channels)
{
    if (m_CachedMesh == nullptr)
        return;
    // Covers a renderer that the skinning pass did not reach, or whose buffer was released in the
    // meantime.
    if ((m_NeedsSkinning || m_VertexBuffer == nullptr) && !SkinForRender())
        return;
    if (m_VertexBuffer == nullptr)
        return;
    GfxDevice& device = *GetGfxDevice();
    if (m_CustomProperties != nullptr)
        device.SetShaderPropertyBlock(m_CustomProperties);
    // The job writes into the vertex buffer, so it must be finished before the draw below uses
    // that buffer.
    WaitForSkinningJob();
    MeshBuffers buffers;
    if (!m_CachedMesh->PrepareVertexStreams(buffers, channels.sourceMask))
        return;
    // Stream 0 of the mesh holds the undeformed positions, normals and tangents and is replaced by
    // the skinned buffer. The other streams are drawn from the mesh's own buffers.
    buffers.streams[0].buffer = m_VertexBuffer;
    DrawPreparedSubMesh(device, buffers, m_CachedMesh->GetDrawable(), channels, subsetIndex);
}

// ---- skinning -------------------------------------------------------------------------------------------------

void SkinnedMeshRenderer::CreateSkeletonBinding()
{
    // Looks up the skeleton index of each mesh bone in the animator and stores it for later
    // skinning. Where this fails it leaves m_SkeletonAnimator null, which the callers read as
    // having no binding.
    ReleaseSkeletonBinding();
    Mesh* mesh = m_CachedMesh;
    if (mesh == nullptr)
        return;
    const dynamic_array<uint32_t>& hashes = mesh->GetBoneNameHashes();
    // Index i must mean the same bone in both arrays, since each skeleton matrix is paired with
    // the bind pose at its position.
    if (hashes.size() != mesh->GetBindPoses().size())
    {
        ErrorString("Bones do not match bindpose.", mesh->GetInstanceID());
        return;
    }
    GameObject* gameObject = GetGameObjectPtr();
    const SkinnedMeshSkeletonServices* services = s_SkeletonServices;
    if (gameObject == nullptr || services == nullptr || GetAnimationInterface() == nullptr)
        return;
    Object* animatorObject = services->findAnimator(*gameObject);
    if (animatorObject == nullptr || !animatorObject->IsDerivedFrom(kClassComponent))
        return;
    Component* animator = static_cast<Component*>(animatorObject);
    SyncFence(m_SkeletonMatrixFence);
    int32_t rootIndex = 0;
    // On the animator's own object the root index stays 0. Elsewhere the root is found by a name
    // hash, from the mesh if it has one, otherwise from the CRC-32 of the path below the animator:
    // a renderer on a child named Body hashes "Body".
    if (animator->GetGameObjectPtr() != gameObject)
    {
        uint32_t rootHash = mesh->GetRootBoneNameHash();
        if (rootHash == 0)
        {
            const EngineString path = TransformPathBelow(animator->GetGameObject().GetTransform(), gameObject->GetTransform());
            rootHash = Crc32Finish(Crc32Update(Crc32Begin(), path.data(), path.size()));
        }
        uint16_t index = 0;
        if (rootHash == 0 || !services->findSkeletonIndices(*animator, &rootHash, 1, &index))
            return;
        rootIndex = index;
    }
    m_SkeletonIndices.resize_uninitialized(hashes.size());
    // The lookup succeeds or fails as a whole; after a failure the partly filled array is not
    // kept.
    if (!services->findSkeletonIndices(*animator, hashes.data(), int(hashes.size()), m_SkeletonIndices.data()))
    {
        m_SkeletonIndices.ClearAndDeallocate();
        return;
    }
    // The members are set only after both lookups succeeded. The callback comes with them, so that
    // a rebuilt or deleted animator drops the binding.
    m_SkeletonRootIndex = rootIndex;
    m_SkeletonAnimator = animator;
    animator->AddEventCallback(&HandleAnimatorEvent, this);
}

void SkinnedMeshRenderer::ReleaseSkeletonBinding()
{
    // Can be called without a binding. The callback is removed with the same function and pointer
    // it was added with, and the wait lets a scheduled matrix job finish before the binding goes.
    if (m_SkeletonAnimator != nullptr)
        m_SkeletonAnimator->RemoveEventCallback(&HandleAnimatorEvent, this);
    SyncFence(m_SkeletonMatrixFence);
    m_SkeletonIndices.ClearAndDeallocate();
    m_SkeletonAnimator = nullptr;
}

bool SkinnedMeshRenderer::CalculateBoneWorldMatrices(Matrix4x4f* out, int count)
{
    // Transforms listed in m_Bones take precedence over the animator's skeleton. A missing bone
    // gets the identity matrix, and the call fails when the list is shorter than count or none of
    // its bones can be found.
    if (!m_Bones.empty())
    {
        if (count <= 0 || size_t(count) > m_Bones.size())
            return false;
        bool any = false;
        for (int i = 0; i < count; ++i)
        {
            Transform* bone = m_Bones[size_t(i)].Dereference();
            if (bone != nullptr)
            {
                bone->GetLocalToWorldMatrix(out[i]);
                any = true;
            }
            else
                out[i] = Matrix4x4f::identity;
        }
        return any;
    }
    if (m_CachedMesh == nullptr || m_CachedMesh->GetBindPoses().empty())
        return false;
    if (m_SkeletonAnimator == nullptr)
        CreateSkeletonBinding();
    const SkinnedMeshSkeletonServices* services = s_SkeletonServices;
    if (m_SkeletonAnimator == nullptr || services == nullptr || services->skinningMatrices == nullptr ||
        size_t(count) > m_SkeletonIndices.size())
        return false;
    SkeletonSkinningJobData* data = NewSkeletonSkinningJobData(count);
    data->animator = m_SkeletonAnimator;
    std::memcpy(const_cast<uint16_t*>(data->skeletonIndices), m_SkeletonIndices.data(), size_t(count) * sizeof(uint16_t));
    data->rootIndex = m_SkeletonRootIndex;
    data->output = out;
    // Called directly rather than scheduled, so out is filled on return. sharedData is left null
    // here and the output is used as bone world matrices; PrepareBones sets it and takes the
    // output as finished skinning matrices.
    services->skinningMatrices(data);
    return true;
}

bool SkinnedMeshRenderer::CalculateSkinningMatrices(const Matrix4x4f& rootWorldToLocal, Matrix4x4f* out, int count)
{
    if (m_CachedMesh == nullptr || size_t(count) > m_CachedMesh->GetBindPoses().size() ||
        !CalculateBoneWorldMatrices(out, count))
        return false;
    // Combines three steps in place: the bind pose takes a vertex from mesh space to bone space,
    // the bone's matrix takes it to the world, and rootWorldToLocal takes it to the root. The
    // count check above keeps the bind pose array from being read past its end.
    MultiplyMatrixArrayWithBase4x4(&rootWorldToLocal, out, m_CachedMesh->GetBindPoses().data(), out, size_t(count));
    return true;
}

bool SkinnedMeshRenderer::PrepareBones(SkinningJob& record, Mesh& mesh, int boneCount)
{
    record.bonesPerVertex = GetBonesPerVertex();
    record.influences = mesh.GetBoneWeights(record.bonesPerVertex);
    if (record.influences == nullptr)
        return false;
    const SkinnedMeshSkeletonServices* services = s_SkeletonServices;
    // Without a skeleton binding the matrices are computed here and now, and record.inputFence is
    // left as allocated because no job has to finish first.
    if (!m_Bones.empty() || mesh.GetBindPoses().empty() || m_SkeletonAnimator == nullptr || services == nullptr ||
        services->skinningMatrices == nullptr)
        return CalculateSkinningMatrices(GetRootBoneTransform().GetWorldToLocalMatrixNoScale(), record.matrices,
                                         boneCount);
    // The skeleton's matrices come from a job after the animator's poses; the next job that waits on
    // those poses (the next renderer of this animator included) waits for this one too.
    SkeletonSkinningJobData* data = NewSkeletonSkinningJobData(boneCount);
    data->animator = m_SkeletonAnimator;
    std::memcpy(const_cast<uint16_t*>(data->skeletonIndices), m_SkeletonIndices.data(),
                size_t(std::min<size_t>(size_t(boneCount), m_SkeletonIndices.size())) * sizeof(uint16_t));
    data->rootIndex = m_SkeletonRootIndex;
    // The reference keeps the mesh data unchanged while the job runs, even if the mesh is edited;
    // FreeSkeletonSkinningJobData drops it.
    data->sharedData = mesh.AcquireSharedMeshData();
    data->output = record.matrices;
    JobFence& poseFence = services->poseFence(*m_SkeletonAnimator);
    ScheduleJobDepends(m_SkeletonMatrixFence, services->skinningMatrices, data, poseFence);
    // Tells whoever uses record.matrices to wait for the skeleton job first, as DispatchSkinning
    // does before it uploads a pose.
    record.inputFence = m_SkeletonMatrixFence;
    poseFence = m_SkeletonMatrixFence;
    return true;
}

void SkinnedMeshRenderer::PrepareVertexBuffer(bool gpu, uint32_t size)
{
    GfxDevice* device = PeekGfxDevice();
    if (device == nullptr)
        return;
    if (m_VertexBuffer == nullptr)
        m_VertexBuffer = device->CreateVertexBuffer();
    // Storage is allocated again only when the size or the kind of use changes, so a renderer with
    // a steady mesh keeps its buffer from frame to frame.
    if (gpu == m_VertexBufferForGPU && size == m_VertexBufferSize)
        return;
    // The buffer may still be mapped by last frame's job.
    WaitForSkinningJob();
    const uint32_t stride = m_CachedMesh->GetVertexData().GetStream(0).stride;
    // Passes no contents, just the size and use, since skinning fills the buffer. For 1000
    // vertices at a stride of 40, size is 40000 and the vertex count works out as 1000 again.
    const VertexBufferData data{nullptr, size, stride != 0 ? size / stride : 0, stride,
                                gpu ? kGfxBufferGPUWritten : kGfxBufferDynamic};
    device->UpdateVertexBuffer(m_VertexBuffer, data);
    m_VertexBufferForGPU = gpu;
    m_VertexBufferSize = size;
}

SkinningJob* SkinnedMeshRenderer::PrepareSkinningRecord(uint32_t flags)
{
    // Cleared before the checks, so it is reset even when null is returned. A returned record
    // belongs to the caller, who must dispatch or free it.
    m_NeedsSkinning = false;
    Mesh* mesh = m_CachedMesh;
    // Without CPU vertices there is nothing to skin from.
    if (mesh == nullptr || mesh->GetSubMeshCount() == 0 || !mesh->HasCPUVertices() ||
        !HasSkinStream(mesh->GetVertexData()))
        return nullptr;
    const int activeShapes = CountActiveBlendShapes(m_BlendShapeWeights.data(), m_BlendShapeWeights.size(),
                                                    mesh->GetBlendShapeChannelCount());
    int boneCount = int(mesh->GetBindPoses().size());
    // The influences' bone indices select entries of the matrix array, so an index outside it must
    // be refused before the record is built.
    if (boneCount >= 1 && !mesh->CheckBoneIndices(boneCount))
    {
        ErrorString("Bone influences do not match bones.", GetInstanceID());
        return nullptr;
    }
    const uint32_t vertexCount = mesh->GetVertexCount();
    // With fewer weights than vertices the bones are ignored and the mesh is deformed by its blend
    // shapes alone.
    if (!UsesBones(*mesh) || mesh->GetBoneWeights().size() < vertexCount)
        boneCount = 0;
    if (boneCount != 0 && m_Bones.empty() && m_SkeletonAnimator == nullptr)
    {
        CreateSkeletonBinding();
        // If no skeleton can be bound, the mesh is still processed, without its bones.
        if (m_SkeletonAnimator == nullptr)
            boneCount = 0;
    }
    GfxDevice* device = PeekGfxDevice();
    const PlayerSettings* playerSettings = GetPlayerSettingsPtr();
    // Blend shapes and cloth rule out the GPU path: that path uploads a pose but no shape weights,
    // and a cloth needs the vertices in CPU memory.
    const bool gpuAllowed = boneCount != 0 && (flags & kAllowGPUSkinning) != 0 && activeShapes == 0 &&
                            m_Cloth == nullptr && playerSettings != nullptr && playerSettings->gpuSkinning &&
                            device != nullptr && GetGraphicsCaps().hasGPUSkinning;
    // A pose buffer released with the device's resources comes back here rather than only at Awake.
    if (gpuAllowed && m_PoseBuffer == nullptr)
        m_PoseBuffer = device->CreateGPUSkinPoseBuffer();
    const bool gpu = gpuAllowed && m_PoseBuffer != nullptr;

    SkinningJob* record = SkinningJob::Allocate(boneCount, activeShapes);
    record->vertexCount = int32_t(vertexCount);
    if (boneCount != 0)
    {
        if (!PrepareBones(*record, *mesh, boneCount))
        {
            SkinningJob::Free(record);
            return nullptr;
        }
    }
    else if (m_Cloth != nullptr && record->matrices != nullptr)
    {
        // A cloth on a mesh without bones still gets its vertices turned and scaled as the root
        // is. Elements 12 to 14 are the translation and are cleared, so the root's position does
        // not enter.
        Matrix4x4f orientation = GetRootBoneTransform().GetLocalToWorldMatrix();
        orientation.m_Data[12] = orientation.m_Data[13] = orientation.m_Data[14] = 0.0f;
        *record->matrices = orientation;
    }
    else
        record->matrices = nullptr;
    if (activeShapes != 0)
    {
        // activeShapes is used as the length of a run from channel 0: the first activeShapes
        // weights are copied, so the job does not depend on later changes to m_BlendShapeWeights.
        std::memcpy(record->weights, m_BlendShapeWeights.data(), size_t(activeShapes) * sizeof(float));
        record->blendShapes = &mesh->GetBlendShapeData();
    }
    const VertexData& data = mesh->GetVertexData();
    const StreamInfo& stream = data.GetStream(0);
    record->source = data.GetDataPtr() + stream.offset;
    record->sourceStride = record->destinationStride = stream.stride;
    // record->source points into this shared data. Holding a reference makes the mesh copy its
    // data before an edit, so the pointer stays valid while the job reads.
    record->sharedData = mesh->AcquireSharedMeshData();
    // SkinImmediately sets this flag because its result goes to the CPU array and not to the
    // device.
    if ((flags & kLeaveVertexBuffer) == 0)
        PrepareVertexBuffer(gpu, uint32_t(stream.stride) * vertexCount);
    if (gpu)
    {
        record->gpu = true;
        record->gpuBoneWeights = mesh->GetSkinBuffer(record->bonesPerVertex);
        return record;
    }
    record->hasNormals = (stream.channelMask & kShaderChannelNormalMask) != 0;
    record->hasTangents = (stream.channelMask & kShaderChannelTangentMask) != 0;
    record->normalOffset = 12;
    // The tangent follows the normal, or directly follows the 12-byte position when there is no
    // normal.
    record->tangentOffset = record->hasNormals ? 24 : 12;
    if (flags & kWriteToCPUArray)
    {
        // The record keeps a pointer into this array, so it must be used up before the array is
        // resized again. Without this flag no destination is set here, and DispatchSkinning passes
        // the vertex buffer to the geometry job instead.
        m_CPUVertices.resize_uninitialized(size_t(stream.stride) * vertexCount);
        record->destination = m_CPUVertices.data();
    }
    return record;
}

void SkinnedMeshRenderer::WaitForSkinningJob()
{
    // Fence 0 means that no job is pending, so repeated calls cost nothing.
    if (m_GeometryJobFence == 0)
        return;
    GfxDevice* device = PeekGfxDevice();
    if (device != nullptr)
        device->EndGeometryJob(m_GeometryJobFence);
    m_GeometryJobFence = 0;
}

void SkinnedMeshRenderer::DispatchSkinning(SkinningJob* record, bool lastGPURecord, GfxDevice& device)
{
    // The previous job must end first: it may still be writing to m_VertexBuffer, and the members
    // m_GeometryJobFence and m_GeometryJobEntry are reused below.
    WaitForSkinningJob();
    if (record->gpu)
    {
        // The pose is uploaded from record->matrices at once, so a skeleton job that is still
        // filling them has to finish here.
        SyncFence(record->inputFence);
        const uint32_t channelMask = m_CachedMesh->GetVertexData().GetStream(0).channelMask;
        MeshBuffers buffers;
        if (m_PoseBuffer != nullptr && record->gpuBoneWeights != nullptr &&
            m_CachedMesh->PrepareVertexStreams(buffers, channelMask))
        {
            device.UpdateSkinPoseBuffer(m_PoseBuffer, record->matrices, record->boneCount);
            device.SkinOnGPU(buffers.streams[0], record->gpuBoneWeights, m_PoseBuffer, m_VertexBuffer,
                             record->vertexCount, record->bonesPerVertex, channelMask, lastGPURecord);
            device.GetFrameStats().AddGPUSkinnedVertices(uint32_t(record->vertexCount));
        }
        // On the GPU path the record is freed here even if nothing could be drawn from it; on the
        // CPU path it goes to the job as jobData.
        SkinningJob::Free(record);
        return;
    }
    m_GeometryJobFence = device.CreateGeometryJobFence();
    m_GeometryJobEntry = GeometryJobData{};
    m_GeometryJobEntry.fence = m_GeometryJobFence;
    m_GeometryJobEntry.jobData = record;
    m_GeometryJobEntry.vertexStride = uint32_t(record->destinationStride);
    m_GeometryJobEntry.vertexBuffer = m_VertexBuffer;
    m_GeometryJobEntry.vertexSize = m_VertexBufferSize;
    device.ScheduleGeometryJobs(&SkinningJob::Execute, &m_GeometryJobEntry, 1, 0);
}

bool SkinnedMeshRenderer::SkinForRender()
{
    GfxDevice* device = PeekGfxDevice();
    if (device == nullptr)
        return false;
    // No flags are passed, so a skin requested from Render takes the CPU path and writes through a
    // geometry job.
    SkinningJob* record = PrepareSkinningRecord(0);
    if (record == nullptr)
        return false;
    DispatchSkinning(record, false, *device);
    return true;
}

void SkinnedMeshRenderer::UpdateAllSkinning(int pass, dynamic_array<SkinnedMeshRenderer*>* skinned)
{
    IntrusiveList<SkinnedMeshRenderer>& list = SkinningList();
    const int listed = list.Count();
    dynamic_array<SkinnedMeshRenderer*> renderers(kMemTempAlloc);
    dynamic_array<SkinningJob*> records(kMemTempAlloc);
    renderers.Reserve(size_t(listed));
    records.Reserve(size_t(listed));
    const bool renderPass = pass == kRenderPass;
    GfxDevice* device = PeekGfxDevice();
    // The cloth pass goes on without a device, because its output stays in CPU memory. The render
    // pass has nowhere to write and returns, leaving skinned untouched.
    if (renderPass && device == nullptr)
        return;
    SkinningJob* lastGPURecord = nullptr;
    list.ForEach([&](SkinnedMeshRenderer& renderer) {
        // Splits the list between the passes: the render pass skips renderers with a cloth, the
        // other pass skips those without one.
        if ((renderer.m_Cloth != nullptr) == renderPass)
            return;
        SkinningJob* record = renderer.PrepareSkinningRecord(renderPass ? kAllowGPUSkinning : kWriteToCPUArray);
        if (record == nullptr)
            return;
        renderers.push_back(&renderer);
        records.push_back(record);
        // Records are gathered before the first is dispatched, so that the last GPU record is
        // known and DispatchSkinning can mark it as the last for the device.
        if (record->gpu)
            lastGPURecord = record;
    });
    if (renderPass)
    {
        for (size_t i = 0; i < records.size(); ++i)
            renderers[i]->DispatchSkinning(records[i], records[i] == lastGPURecord, *device);
    }
    else
    {
        dynamic_array<JobFence> fences(kMemTempAlloc);
        // Sized up front because ScheduleJob is given a reference to an element, which growing the
        // array could move.
        fences.ResizeWithValue(records.size(), JobFence{});
        for (size_t i = 0; i < records.size(); ++i)
            ScheduleJob(fences[i], &SkinningJob::Run, records[i]);
        // The waits start after the last job is scheduled, so the jobs can run side by side. The
        // cloths then receive their vertices one after another, in list order, on this thread.
        for (size_t i = 0; i < records.size(); ++i)
        {
            SyncFence(fences[i]);
            renderers[i]->HandVerticesToCloth(*records[i], false);
            SkinningJob::Free(records[i]);
        }
    }
    if (skinned != nullptr)
        *skinned = renderers;
}

// ---- cloth ------------------------------------------------------------------------------------------------

void SkinnedMeshRenderer::HandVerticesToCloth(const SkinningJob& record, bool immediate)
{
    const SkinnedMeshClothHooks* hooks = s_ClothHooks;
    if (hooks == nullptr || hooks->updateCloth == nullptr || m_Cloth == nullptr || m_CPUVertices.empty())
        return;
    const uint8_t* vertices = m_CPUVertices.data();
    // The three pointers lead into one interleaved array and share its stride. Tangents, for
    // example, begin at byte 24 when normals are present.
    hooks->updateCloth(*m_Cloth, vertices, record.hasNormals ? vertices + record.normalOffset : nullptr,
                       record.hasTangents ? vertices + record.tangentOffset : nullptr, record.destinationStride,
                       immediate);
}

void SkinnedMeshRenderer::SkinImmediately()
{
    if (m_Cloth == nullptr)
        return;
    // Skins on the calling thread, so the cloth has its vertices on return; RefreshCachedMesh
    // relies on this when the mesh changes under a cloth.
    SkinningJob* record = PrepareSkinningRecord(kLeaveVertexBuffer | kWriteToCPUArray);
    if (record == nullptr)
        return;
    ApplyBlendShapesAndSkin(*record);
    HandVerticesToCloth(*record, true);
    SkinningJob::Free(record);
}

void SkinnedMeshRenderer::WriteVerticesToBuffers(const dynamic_array<SkinnedMeshRenderer*>& renderers)
{
    GfxDevice* device = PeekGfxDevice();
    const SkinnedMeshClothHooks* hooks = s_ClothHooks;
    for (SkinnedMeshRenderer* renderer : renderers)
    {
        if (renderer->m_CPUVertices.empty() || device == nullptr || renderer->m_VertexBuffer == nullptr)
            continue;
        renderer->WaitForSkinningJob();
        // The CPU array and the buffer may have been sized for different meshes, so the copy stops
        // at the smaller of the two.
        const size_t bytes = std::min<size_t>(renderer->m_CPUVertices.size(), renderer->m_VertexBufferSize);
        void* mapped = device->BeginVertexBufferWrite(renderer->m_VertexBuffer, 0, bytes);
        if (mapped != nullptr)
            std::memcpy(mapped, renderer->m_CPUVertices.data(), bytes);
        // The write is closed even when mapping failed, with 0 bytes to say that nothing was
        // written.
        device->EndVertexBufferWrite(renderer->m_VertexBuffer, mapped != nullptr ? bytes : 0);
        MinMaxAABB world;
        if (hooks != nullptr && hooks->getWorldBounds != nullptr && renderer->m_Cloth != nullptr &&
            hooks->getWorldBounds(*renderer->m_Cloth, world))
        {
            // The cloth reports world bounds, while m_AABB is kept in the root's space with scale.
            // Clearing the dirty flag stops UpdateTransformInfo from replacing this box with one
            // computed from the bones.
            const Matrix4x4f worldToRoot = renderer->GetRootBoneTransform().GetWorldToLocalMatrix();
            renderer->m_AABB = TransformAABB(AABB(world.GetCenter(), world.GetExtent()), worldToRoot);
            renderer->m_DirtyAABB = false;
        }
        renderer->MarkBoundsDirty();
    }
}

void AttachSkinnedMeshRendererClass()
{
    // The class table gets the factory and instance size together with the functions that install
    // and remove the message handlers' companions, the blend-shape access and property binding.
    AttachClassImplementation(kClassSkinnedMeshRenderer,
                              {&ProduceClassInstance<SkinnedMeshRenderer>, int(sizeof(SkinnedMeshRenderer)),
                               &InitializeSkinnedMeshRendererClass, nullptr, &CleanupSkinnedMeshRendererClass});
}

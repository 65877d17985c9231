#pragma once
// Mesh: the geometry asset (class ID 43). It holds vertex data, a 16-bit index buffer divided into
// sub-meshes, blend shapes, bone weights with bind poses, bounds, usage flags and the cooked
// collision meshes. Renderers, physics, text, particles and the UI read it; scripts build and edit
// it through the managed API, whose natives call the editing operations below.
//
// Data that other threads read lives in a reference-counted SharedMeshData. Every editing operation
// first makes it private (UnshareMeshData: a copy when anyone else holds it), so a job that took a
// reference with AcquireSharedMeshData keeps an unchanged snapshot.
//
// Edits only mark dirty bits; the device buffers are rebuilt from them when the mesh is uploaded.
// The users (components linked into the user list) hear "OnDidModifyMesh" when data changes,
// "OnDidModifyMeshBounds" when the bounds change and "OnDidModifyMeshDelete" when the mesh goes;
// listeners (renderers that live for a frame) hear deletion and bounds changes.
//
// Arrays handed to the operations are read for exactly count elements: count is the number of
// elements the caller's array holds, and a setter whose count is not the vertex count refuses before
// copying anything. Errors are logged (with the mesh's instance ID where the table of messages says)
// and leave the mesh unchanged.
//
// Main thread only, except AcquireSharedMeshData's reference, which any thread may release.
#include <cstdint>

#include "Runtime/Core/Math/AABB.h"
#include "Runtime/Core/Math/Color.h"
#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Core/Memory/dynamic_array.h"
#include "Runtime/GfxDevice/MeshDrawing.h"
#include "Runtime/Meshes/BlendShapeData.h"
#include "Runtime/Meshes/MeshCollisionCache.h"
#include "Runtime/Meshes/SharedMeshData.h"
#include "Runtime/Objects/NamedObject.h"
#include "Runtime/Objects/ObjectUserList.h"

class MeshVertexFormat;

// A renderer that lives for a frame and draws the mesh: told when the mesh is destroyed (after which
// it must not touch it) and when its bounds change.
class MeshListener
{
public:
    virtual void OnAssetDeleted() = 0;
    virtual void OnAssetBoundsChanged() = 0;

protected:
    ~MeshListener() = default;
};

class Mesh;

// The device-side view of a mesh that the shared draw helpers (MeshDrawing.h) use: one per mesh,
// living inside it (Mesh::GetDrawable).
class MeshDrawableAccess final : public DrawableMesh
{
public:
    explicit MeshDrawableAccess(Mesh& mesh) : m_Mesh(mesh) {}
    int GetSubMeshCount() const override;
    uint32_t GetVertexCount() const override;
    // Strips keep their topology; quads become the triangle-list copy (GetSubMeshForDraw).
    DrawBuffersRange GetSubMeshRange(int subMesh, bool asPatches) const override;
    bool PrepareBuffers(GfxDevice& device, uint32_t channels, MeshBuffers& out) override;
    uint32_t GetChannelFlags() const override;
    bool GetBatchingData(int subMesh, uint32_t channels, MeshBatchingData& out) override;

private:
    Mesh& m_Mesh;
};

class Mesh : public NamedObject
{
    ZENTU_DECLARE_OBJECT_TRANSFERS(Mesh, NamedObject)

public:
    // State bits. A new mesh has both dirty bits set.
    enum StateBits : uint8_t
    {
        kVerticesDirty = 1 << 0,
        kIndicesDirty = 1 << 1,
        kDynamic = 1 << 2,            // device buffers of the dynamic usage kind
        kSecondBufferFlag = 1 << 3,   // handed to the device with every upload
        kColorsInDeviceOrder = 1 << 4 // colour bytes are in the device's byte order
    };
    // Options of SetTriangles.
    enum SetTrianglesOptions : uint32_t
    {
        kIndices16Bit = 1,      // input is 16-bit, else 32-bit (truncated to 16)
        kResetCollision = 4,    // mark the collision cache stale
        kReserveOnly = 8,       // resize the sub-mesh's range only: no checks, no copy
        kWholeMeshRange = 16,   // sub-mesh 0 spans every vertex with the mesh's bounds
        kSkipSubMeshBounds = 32 // leave the sub-mesh bounds alone
    };
    enum
    {
        kMaxVertexCount = 65535
    };

    Mesh(MemoryLabel label, ObjectCreationMode mode);
    ~Mesh() override;

    int GetClassIDVirtual() const override { return kClassMesh; }
    // Tells the users and listeners, releases the collision meshes, device buffers, the shared data
    // and the mesh ID.
    void CleanupBeforeDelete() override;
    // Takes a mesh ID when the mesh has none, then PrepareAfterLoad.
    void Awake(AwakeMode mode) override;
    // Loading thread: cooks the collision meshes the usage flags ask for.
    void PrepareAfterRead() override;
    // Like textures: nothing a mesh references needs following when unused assets are unloaded.
    bool SkipReferencesWhenUnloading() const override { return true; }

    // ---- Vertices ----------------------------------------------------------------------------------
    // count >= 65536 is refused ("too large"); fewer vertices than an index in use is refused ("too
    // small"). A new count resizes every channel; grown vertices get white colours and zero elsewhere.
    // Bounds are recomputed only when the count changed. False when refused.
    bool SetVertices(const Vector3f* positions, uint32_t count);
    // Null or 0 removes the channel; otherwise count must equal the vertex count.
    bool SetNormals(const Vector3f* normals, uint32_t count);
    bool SetTangents(const Vector4f* tangents, uint32_t count);
    bool SetUV(int uvSet, const float* values, uint32_t count) { return SetUVWithDimension(uvSet, values, 2, count); }
    // uvSet above 3 or dimension outside 1..4 changes nothing and logs nothing; values holds count x
    // dimension floats.
    bool SetUVWithDimension(int uvSet, const float* values, int dimension, uint32_t count);
    bool SetColors32(const PackedColorRGBA* colors, uint32_t count);
    bool SetColors(const ColorRGBA* colors, uint32_t count);

    // Copy one channel of every vertex into an array of capacity elements, converted; false (and
    // nothing written) when the array is shorter than the vertex count or the mesh has no CPU copy.
    bool ExtractVertices(Vector3f* destination, uint32_t capacity) const;
    bool GetUV(int uvSet, float* destination, int dimension, uint32_t capacity) const;
    bool GetColors32(PackedColorRGBA* destination, uint32_t capacity) const;
    bool GetColors(ColorRGBA* destination, uint32_t capacity) const;

    // ---- Indices and sub-meshes --------------------------------------------------------------------
    // indices holds count 16-bit (option kIndices16Bit) or 32-bit values. False with an error when
    // refused.
    bool SetTriangles(const void* indices, uint32_t count, uint32_t subMesh, uint32_t topology, uint32_t options);
    bool SetTrianglesChecked(const uint32_t* indices, uint32_t count, uint32_t subMesh, uint32_t topology);
    bool SetTriangles16Bit(const uint16_t* indices, uint32_t count, uint32_t subMesh, uint32_t topology);
    // The sub-mesh's raw indices widened to 32 bits (replaces out's content).
    bool GetIndices(uint32_t subMesh, dynamic_array<uint32_t>& out) const;
    // Appends the sub-mesh as a triangle list: quads split, strips unrolled without degenerate
    // triangles; lines and points are refused.
    bool AppendTriangles(uint32_t subMesh, dynamic_array<uint32_t>& out) const;
    void GetTrianglesAllSubMeshes(dynamic_array<uint32_t>& out) const;
    uint32_t GetSubMeshCount() const { return uint32_t(m_SharedData->m_SubMeshes.size()); }
    void SetSubMeshCount(uint32_t count, bool recalculateBounds);
    const SubMesh& GetSubMesh(uint32_t index) const { return m_SharedData->m_SubMeshes[index]; }
    // Null when the index buffer is empty or the sub-mesh starts outside it.
    const uint16_t* GetSubMeshIndexPointer(uint32_t subMesh) const;
    // Primitives of every sub-mesh by topology (never negative for short strips).
    uint32_t GetPrimitiveCount() const;
    void SwapIndexByteOrder();

    // ---- Bounds --------------------------------------------------------------------------------------
    const AABB& GetLocalAABB() const { return m_LocalAABB; }
    void SetBounds(const AABB& bounds);
    void RecalculateBounds();

    // ---- Whole-mesh edits ----------------------------------------------------------------------------
    // Leaves one empty sub-mesh; keepVertexLayout keeps the channel set with 0 vertices.
    void Clear(bool keepVertexLayout);
    // This mesh becomes source transformed by matrix (normals by its inverse transpose).
    void CopyTransformed(const Mesh& source, const Matrix4x4f& matrix);
    void MarkDynamic() { m_StateBits |= kDynamic; }
    // Exactly channelMask at count vertices, keeping the stream layout rule and default formats.
    void ResizeVertices(uint32_t count, uint32_t channelMask);
    void SetChannelsDirty(uint32_t changedChannels, bool indicesChanged);
    // When the colour channel is in colour bytes: records the device's colour order (the bytes are
    // laid out alike in both orders).
    void ConvertColorsToDeviceOrder();
    void ConvertColorsFromDeviceOrder();

    // ---- Access ----------------------------------------------------------------------------------------
    bool IsReadable() const { return m_IsReadable; }
    // 0 stores the geometry plain; 1 to 3 compressed at that level (CompressedMesh.h) when written.
    uint8_t GetMeshCompression() const { return m_MeshCompression; }
    void SetMeshCompression(uint8_t level) { m_MeshCompression = level; }
    void SetIsReadable(bool readable) { m_IsReadable = readable; }
    // One more reference to the shared data (atomic); the holder releases it with
    // Release(kMemVertexData) from any thread.
    SharedMeshData* AcquireSharedMeshData() const;
    const SharedMeshData& GetSharedMeshData() const { return *m_SharedData; }
    const VertexData& GetVertexData() const { return m_SharedData->m_VertexData; }
    uint32_t GetVertexCount() const { return m_SharedData->m_VertexData.GetVertexCount(); }
    uint32_t GetAvailableChannels() const { return m_SharedData->m_VertexData.GetChannelMask(); }
    // False once an unreadable mesh released its CPU vertices (or when it has none).
    bool HasCPUVertices() const { return GetVertexData().GetDataPtr() != nullptr; }
    uint8_t GetStateBits() const { return m_StateBits; }
    uint32_t GetMeshID() const { return m_MeshID; }
    int GetMeshUsageFlags() const { return m_MeshUsageFlags; }
    void SetMeshUsageFlags(int flags) { m_MeshUsageFlags = flags; }
    BlendShapeData& GetBlendShapeData() { return m_Shapes; }
    const BlendShapeData& GetBlendShapeData() const { return m_Shapes; }
    uint32_t GetBlendShapeChannelCount() const { return uint32_t(m_Shapes.channels.size()); }
    // "" for an index outside the channels.
    const char* GetBlendShapeChannelName(int index) const;
    // The first channel whose name matches byte for byte (or whose name hash matches); -1 when none.
    int FindBlendShapeChannelIndex(const char* name) const;
    int FindBlendShapeChannelIndexByHash(uint32_t nameHash) const;
    const dynamic_array<BoneInfluence>& GetBoneWeights() const { return m_SharedData->m_Skin; }
    // Gives every vertex a bone influence (all zero for new ones); changes the stream layout rule.
    void SetBoneWeights(const BoneInfluence* weights, uint32_t count);
    // ---- Skinning data (MeshSkinData.cpp) ---------------------------------------------------------------
    const dynamic_array<Matrix4x4f>& GetBindPoses() const { return m_SharedData->m_BindPose; }
    void SetBindPoses(const Matrix4x4f* poses, uint32_t count);
    const dynamic_array<uint32_t>& GetBoneNameHashes() const { return m_BoneNameHashes; }
    void SetBoneNameHashes(const uint32_t* hashes, uint32_t count);
    uint32_t GetRootBoneNameHash() const { return m_RootBoneNameHash; }
    void SetRootBoneNameHash(uint32_t hash) { m_RootBoneNameHash = hash; }
    // The per-vertex influence records for 1, 2 or 4 bones (BoneInfluence1/2/4 layouts), the 1- and
    // 2-bone forms derived once and kept until the skin caches are cleared; null without bone weights
    // or for another count.
    const void* GetBoneWeights(int bonesPerVertex);
    // The device copy of GetBoneWeights(bonesPerVertex), made on first request; null without weights or
    // without a device index buffer after draw preparation.
    VertexBuffer* GetSkinBuffer(int bonesPerVertex);
    // Every bone index of every vertex lies in [0, boneCount).
    bool CheckBoneIndices(int boneCount);
    // One box per bind pose around the vertices the bone influences, in the bone's bind space; empty
    // (with an error) when a bone index is out of range.
    const dynamic_array<MinMaxAABB>& GetCachedBoneBounds();
    // Frees the CPU vertex block (what an unreadable mesh does after upload).
    void ReleaseCPUVertices();

    // The stream masks a channel-set change uses: the split layout (0x83 | 0x7C) with bone weights or
    // blend-shape channels, else the current masks with stream 0 taking every channel no stream has.
    void GetStreamLayout(uint32_t streamMasks[kMaxVertexStreams]) const;
    // Re-lays the vertices out when the rule asks for other streams than they have: after bone weights
    // or blend-shape channels appeared, stream 0 becomes the skin stream (position, normal, tangent).
    void ApplyStreamLayout();

    MeshCollisionCache& GetCollisionCache() { return m_CollisionCache; }
    PxBase* GetTriangleCollisionMesh() { return m_CollisionCache.GetTriangleMesh(*this); }
    PxBase* GetConvexCollisionMesh() { return m_CollisionCache.GetConvexMesh(*this); }

    ObjectUserList& GetUsers() { return m_Users; }
    void AddListener(MeshListener* listener);
    void RemoveListener(MeshListener* listener);

    // Deletes the device buffers the mesh holds; the next upload rebuilds them.
    void UnloadFromDevice();
    // After a context loss: a mesh that keeps its vertices and indices drops its (dead) buffers and
    // uploads again at its next draw; one that gave them up keeps its buffers until it is read again.
    void InvalidateCachedGraphicsData() override;

    // ---- Device buffers (MeshDeviceBuffers.cpp; main thread) -----------------------------------------
    // Builds or refreshes the device buffers from the dirty bits: one vertex buffer per used stream and
    // one 16-bit index buffer, holding after the mesh's indices the triangle-list copies of strip and
    // quad sub-meshes. Nothing without a device.
    void UploadToDevice();
    // Fills out for a draw reading shaderChannels (ShaderChannelMask): uploads a readable mesh when
    // dirty, then the index buffer and up to kMaxVertexStreams streams (this mesh's, an additional
    // mesh's, then default-value streams) and the declaration reading them. With options 0 the list
    // starts fresh, else it is appended to; option bit 0 leaves out the default streams and the
    // declaration. False (and an empty list) without a vertex format or vertices.
    bool PrepareVertexStreams(MeshBuffers& out, uint32_t shaderChannels, Mesh* additionalStreams = nullptr,
                              uint32_t options = 0);
    // The sub-mesh's draw range; replaceStrips turns a strip into its triangle-list copy, a clear flag
    // turns quads into theirs.
    DrawBuffersRange GetSubMeshForDraw(uint32_t subMesh, bool replaceStrips) const;
    // Awake-time preparation: upload, then an unreadable mesh without bone weights or blend shapes
    // frees its CPU vertices (unless m_KeepVertices) and indices (unless m_KeepIndices). Nothing is
    // freed when there is no device to hold the copy.
    void PrepareAfterLoad();
    // Channels the device cannot read (half floats without device support) become floats, a normal
    // with 3 components; then the colours take the device's byte order.
    void AdaptVertexFormatsToDevice();
    void SetKeepVertices(bool keep) { m_KeepVertices = keep; }
    void SetKeepIndices(bool keep) { m_KeepIndices = keep; }
    IndexBuffer* GetDeviceIndexBuffer() const { return m_IndexBuffer; }
    const VertexStreamSource& GetDeviceStream(int stream) const { return m_VertexStreams[stream]; }
    MeshVertexFormat* GetVertexFormat() const { return m_VertexFormat; }
    DrawableMesh& GetDrawable() { return m_Drawable; }

private:
    friend struct CompressedMesh;
    // Parts of the stored form (MeshTransfer.cpp).
    template <class TransferFunction>
    bool TransferVertexDataField(TransferFunction& transfer, VertexData& data);
    template <class TransferFunction>
    bool TransferOldVertexArrays(TransferFunction& transfer);
    template <class TransferFunction>
    void TransferBakedCollisionMeshes(TransferFunction& transfer);
    // After a read: checks what the stored data says against itself; a mesh that fails is logged by
    // name (unless the problem was reported already) and left empty.
    void FinishRead(bool vertexDataRejected, bool unpackFailed);
    bool ValidateAfterRead(const char*& problem) const;
    void MakeEmptyAfterCorruptRead(const char* problem);

    void UnshareMeshData();
    // Blend shapes live in the mesh, not in its shared data, so the skinning jobs of the renderers that
    // use it must end before the shapes change.
    void WaitForUsersSkinningJobs();
    void ResizeVertexData(uint32_t count, uint32_t wantedChannels, uint32_t extraChannels,
                          const ChannelFormats& extraFormats);
    // (Re)creates one channel with the given format and copies count elements from values into it.
    void SetChannelData(int channel, uint8_t format, uint8_t dimension, const void* values, uint32_t count);
    void RemoveChannel(int channel);
    bool CheckArraySize(uint32_t count, const char* arrayName) const;
    void ComputeBounds();
    void ComputeSubMeshBounds(SubMesh& subMesh) const;
    void UpdateSubMeshVertexRange(SubMesh& subMesh) const;
    void SetIndexData(uint32_t subMesh, uint32_t count, const void* indices, uint32_t topology, uint32_t options);
    void NotifyBoundsChanged();
    void ClearSkinCaches();
    void DeleteSkinBuffers();
    void ReleaseSharedData();
    // Appends the triangle lists of strip and quad sub-meshes to indices and records their ranges.
    void AppendTriangleListsForStripsAndQuads(dynamic_array<uint16_t>& indices);
    bool NeedsTriangleListCopies() const;

    IndexBuffer* m_IndexBuffer = nullptr;
    VertexStreamSource m_VertexStreams[kMaxVertexStreams] = {};
    SharedMeshData* m_SharedData;
    MeshVertexFormat* m_VertexFormat = nullptr;
    uint8_t m_MeshCompression = 0;
    bool m_IsReadable = true;
    bool m_KeepVertices = false;
    bool m_KeepIndices = false;
    uint8_t m_StateBits = kVerticesDirty | kIndicesDirty;
    AABB m_LocalAABB = AABB(Vector3f::zero, Vector3f::zero);
    BlendShapeData m_Shapes;
    dynamic_array<uint32_t> m_BoneNameHashes;
    dynamic_array<MinMaxAABB> m_CachedBonesAABB;
    uint32_t m_RootBoneNameHash = 0;
    int32_t m_LargestBoneIndex = -1;
    VertexBuffer* m_SkinBuffers[3] = {};
    MeshCollisionCache m_CollisionCache;
    int32_t m_MeshUsageFlags = 0;
    uint32_t m_MeshID = 0;
    ObjectUserList m_Users;
    dynamic_array<MeshListener*> m_Listeners;
    MeshDrawableAccess m_Drawable{*this};
};

ZENTU_OBJECT_CLASS_TRAITS(Mesh)

// Attaches the class to the class table (called by RegisterMeshesModuleClasses).
void AttachMeshClass();

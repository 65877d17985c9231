#pragma once
// BillboardBatchManager: draws distant trees of several prototypes as billboards in few draw calls. It
// packs the billboard images of up to four prototypes that share a material into one batch material
// (at most 32 images in all), then collects the billboard instances of one batch material and draws
// them as one dynamic batch through the device (GfxDevice::DynamicBatchBillboards).
//
// The tree renderer registers a prototype per billboard source object (class 226) and its renderer in
// the manager's BillboardRendererRegistry; every camera's pre-render re-reads the sources, rebuilds
// what changed, lazily, and hands the registered renderers their batch materials.
// Entries and batches keep their indices for their lifetime (IndexFreeList). Data a dynamic batch
// still reads on a render thread is guarded by the batch's CPU fence: replacing or freeing it waits.
//
// One manager per process (GetBillboardBatchManager), made at engine start-up. Main thread only.
#include <cstdint>

#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Core/Memory/dynamic_array.h"
#include "Runtime/Core/Utilities/IndexFreeList.h"
#include "Runtime/GfxDevice/BillboardQuads.h"
#include "Runtime/GfxDevice/VertexChannelBindings.h"
#include "Runtime/Meshes/BillboardRendererRegistry.h"
#include "Runtime/Shaders/ShaderPropertyBlock.h"

class Camera;
class Material;
class Object;
struct VertexDeclaration;

constexpr int kClassBillboardSource = 226;
constexpr int kMaxBillboardImagesPerBatch = 32;

// Reads a billboard source object into out with arrays the object keeps owning; false when the object
// holds no billboard. Installed by whoever provides class 226 (nothing in this engine does).
typedef bool (*BillboardSourceReader)(Object& source, BillboardData& out);
void SetBillboardSourceReader(BillboardSourceReader reader);

// CRC-32 over size0, size2, size1, the image rectangles and the image flags.
uint32_t HashBillboardData(const BillboardData& data);
// A copy whose arrays destination owns.
void CopyBillboardData(BillboardData& destination, const BillboardData& source);
// Frees the arrays of an owned record and zeroes it.
void FreeBillboardData(BillboardData& data);
// The source's billboard with borrowed arrays; all zero when the object is not a billboard source.
void ExtractBillboardData(Object& source, BillboardData& out);

// The declaration of the 40-byte billboard vertex for a pass's channels.
VertexDeclaration* GetBillboardVertexDeclaration(const VertexChannelBindings& bindings);

class BillboardBatchManager
{
public:
    // Registers OnCameraPreRender (camera pre-render list) and OnShutdown (before objects are
    // destroyed); the destructor removes both.
    BillboardBatchManager();
    ~BillboardBatchManager();
    BillboardBatchManager(const BillboardBatchManager&) = delete;
    BillboardBatchManager& operator=(const BillboardBatchManager&) = delete;

    // ---- For the tree renderer ----
    // The entry of the source object (0 gives -1); a known source gets one more use.
    int AddTreePrototype(int sourceInstanceID);
    // One use less; the entry goes at the next camera pre-render once no use is left.
    void ReleaseTreePrototype(int entry);
    const BillboardData& GetTreeEntry(int entry) const { return m_Entries[size_t(entry)].data; }
    // The batch's drawing material, rebuilt first when stale; null for an entry in no batch.
    Material* GetBatchMaterial(int entry);
    Material* GetFirstBatchMaterial(int entry);
    // The camera's billboard properties to the device, then second when given and different.
    void ApplyProperties(const ShaderPropertyBlock* second);
    bool BeginBatchForMaterial(const Material* material, const VertexChannelBindings& bindings);
    // Refused for a negative entry, p0 or p1 not above 0, or an entry of another batch.
    bool AddToBatch(int entry, float x, float y, float z, float p0, float p1, float p2, float p3);
    void FlushBatch();
    // One billboard at the origin of the current world matrix.
    void DrawSingleBillboard(const VertexChannelBindings& bindings, int entry, float p0, float p1, float p2, float p3);

    // ---- Per camera ----
    static void OnCameraPreRender(Camera& camera);
    static void OnShutdown();
    void PrepareForCamera(const Matrix4x4f& cameraToWorld);
    void ReleaseUnusedEntries();
    void UpdateEntries();
    void SetCameraProperties(const Matrix4x4f& cameraToWorld);
    const ShaderPropertyBlock& GetCameraProperties() const { return m_Properties; }
    BillboardRendererRegistry& GetRendererRegistry() { return m_Renderers; }

    // Materials that differ only in their billboard properties get equal keys. The 40 billboard
    // vectors count as zero; the source material itself is left as it is.
    uint32_t ComputeBatchKey(Material& source) const;
    // -1 when the entry is in no batch.
    int GetBatchIndex(int entry) const { return m_Entries[size_t(entry)].batch; }
    int GetUseCount(int entry) const { return int(m_Entries[size_t(entry)].useCount); }
    int GetBatchCount() const { return int(m_Batches.size()); }

private:
    struct Entry
    {
        int32_t sourceID;
        uint32_t useCount;
        BillboardData data;
        uint32_t fence;
        uint32_t hash;
        int32_t batch;
    };
    struct Batch
    {
        uint32_t key;
        Material* materials[2];
        bool dirty[2];
        int32_t slots[kBillboardSlotCount];
    };

    bool AddEntryToBatch(int entry);
    void RemoveEntryFromBatch(int entry);
    void RemoveAllFromBatches();
    void ResetBatch(Batch& batch);
    int OccupiedSlotCount(const Batch& batch) const;
    int ImagesInBatch(const Batch& batch, int except) const;
    int SlotOfEntry(const Batch& batch, int entry) const;
    Material* GetBatchMaterialSlot(int entry, int materialSlot);
    void RebuildBatchMaterial(int batch, int materialSlot);
    void SetSlotProperties(Material& material, int slot, const BillboardData& data, int& imageIndex) const;
    void ReplaceEntryData(Entry& entry, const BillboardData& fresh);
    void WaitForEntryFence(Entry& entry);

    IndexFreeList m_EntryIndices;
    dynamic_array<Entry> m_Entries;
    IndexFreeList m_BatchIndices;
    dynamic_array<Batch> m_Batches;
    ShaderPropertyBlock m_Properties;
    bool m_FaceCameraPosition = false;
    int m_CurrentBatch = -1;
    VertexChannelBindings m_Bindings = {};
    dynamic_array<float> m_Instances;
    uint32_t m_VertexTotal = 0;
    uint32_t m_IndexTotal = 0;
    BillboardRendererRegistry m_Renderers;
};

// Null outside CreateBillboardBatchManager .. DestroyBillboardBatchManager (start-up and shutdown).
BillboardBatchManager* GetBillboardBatchManager();
void CreateBillboardBatchManager(void* userData = nullptr);
void DestroyBillboardBatchManager(void* userData = nullptr);

#include "Runtime/Meshes/BillboardBatchManager.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "Runtime/Camera/Camera.h"
#include "Runtime/Core/Memory/Memory.h"
#include "Runtime/Core/Utilities/Hashes.h"
#include "Runtime/Core/Utilities/Logging.h"
#include "Runtime/GfxDevice/DynamicVBO.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Meshes/MeshVertexFormat.h"
#include "Runtime/Meshes/VertexData.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/GlobalCallbacks.h"
#include "Runtime/Objects/ObjectRegistry.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Player/QualitySettings.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/Material.h"

namespace
{
constexpr float kTwoPi = 6.2831855f;
constexpr const char* kFaceCameraKeyword = "BILLBOARD_FACE_CAMERA_POS";

BillboardSourceReader s_SourceReader = nullptr;
BillboardBatchManager* s_BillboardManager = nullptr;

// The property names the manager writes, registered once.
struct BillboardPropertyNames
{
    FastPropertyName mainTex, bumpMap, cutoff, shininess;
    FastPropertyName tangent, normal, cameraXZAngle;
    FastPropertyName treeInfo[kBillboardSlotCount], treeSize[kBillboardSlotCount];
    FastPropertyName imageTexCoords[kMaxBillboardImagesPerBatch];

    BillboardPropertyNames()
    {
        mainTex.Init("_MainTex");
        bumpMap.Init("_BumpMap");
        cutoff.Init("_Cutoff");
        shininess.Init("_Shininess");
        tangent.Init("_BillboardTangent");
        normal.Init("_BillboardNormal");
        cameraXZAngle.Init("_CameraXZAngle");
        char text[32];
        for (int i = 0; i < kBillboardSlotCount; ++i)
        {
            std::snprintf(text, sizeof(text), "_TreeInfo%d", i);
            treeInfo[i].Init(text);
            std::snprintf(text, sizeof(text), "_TreeSize%d", i);
            treeSize[i].Init(text);
        }
        for (int i = 0; i < kMaxBillboardImagesPerBatch; ++i)
        {
            std::snprintf(text, sizeof(text), "_ImageTexCoords%d", i);
            imageTexCoords[i].Init(text);
        }
    }
};

const BillboardPropertyNames& BillboardNames()
{
    static const BillboardPropertyNames names;
    return names;
}

template <typename T> T* CopyBillboardArray(const T* source, uint64_t count)
{
    if (source == nullptr || count == 0)
        return nullptr;
    T* copy = static_cast<T*>(NewWithLabel(size_t(count) * sizeof(T), kMemRenderer, alignof(T), __FILE__, __LINE__));
    std::memcpy(copy, source, size_t(count) * sizeof(T));
    return copy;
}

Material* FindBillboardMaterial(int32_t instanceID)
{
    return instanceID != 0 ? CastObjectTo<Material>(DereferenceInstanceID(instanceID)) : nullptr;
}

bool IsBillboardSource(const Object& object)
{
    return object.GetClassID() == kClassBillboardSource ||
           IsDerivedFromClassID(object.GetClassID(), kClassBillboardSource);
}

bool FaceCameraPositionSetting()
{
    const QualitySettings* settings = GetQualitySettingsOrNull();
    return settings != nullptr && settings->GetCurrent().billboardsFaceCameraPosition;
}

ColorRGBA BillboardVector(float x, float y, float z, float w)
{
    return ColorRGBA(x, y, z, w);
}

// The billboard vertex layout: position, colour, uv0 with default formats, uv1 with 4 components.
const VertexChannelLayout& BillboardChannelLayout()
{
    static const VertexChannelLayout layout = []
    {
        ChannelFormats formats = GetDefaultChannelFormats();
        formats.channels[kShaderChannelTexCoord1].dimension = 4;
        VertexChannelLayout made = {};
        BuildInterleavedChannelLayout(kBillboardChannelMask, formats, made);
        return made;
    }();
    return layout;
}
} // namespace

void SetBillboardSourceReader(BillboardSourceReader reader)
{
    s_SourceReader = reader;
}

uint32_t HashBillboardData(const BillboardData& data)
{
    uint32_t crc = Crc32Begin();
    crc = Crc32Update(crc, &data.size0, 4);
    crc = Crc32Update(crc, &data.size2, 4);
    crc = Crc32Update(crc, &data.size1, 4);
    if (data.imageCount != 0)
    {
        crc = Crc32Update(crc, data.imageTexCoords, size_t(data.imageCount) * 16);
        crc = Crc32Update(crc, data.imageFlags, size_t(data.imageCount));
    }
    return Crc32Finish(crc);
}

void CopyBillboardData(BillboardData& destination, const BillboardData& source)
{
    destination = source;
    destination.imageTexCoords = CopyBillboardArray(source.imageTexCoords, source.imageCount * 4);
    destination.imageFlags = CopyBillboardArray(source.imageFlags, source.imageCount);
    destination.vertices = CopyBillboardArray(source.vertices, source.vertexCount * 2);
    destination.indices = CopyBillboardArray(source.indices, source.indexCount);
}

void FreeBillboardData(BillboardData& data)
{
    DeleteWithLabel(data.imageTexCoords, kMemRenderer);
    DeleteWithLabel(data.imageFlags, kMemRenderer);
    DeleteWithLabel(data.vertices, kMemRenderer);
    DeleteWithLabel(data.indices, kMemRenderer);
    data = BillboardData{};
}

void ExtractBillboardData(Object& source, BillboardData& out)
{
    out = BillboardData{};
    if (s_SourceReader == nullptr || !IsBillboardSource(source) || !s_SourceReader(source, out))
        out = BillboardData{};
}

VertexDeclaration* GetBillboardVertexDeclaration(const VertexChannelBindings& bindings)
{
    // The format is looked up each time (one map look-up): the manager owns it and may be rebuilt with
    // a new device, which a pointer kept here would outlive.
    MeshVertexFormat* format = GetMeshVertexFormatManager().GetMeshVertexFormat(BillboardChannelLayout());
    return format != nullptr ? format->GetVertexDeclaration(bindings.sourceMask) : nullptr;
}

// ==== Manager ====================================================================================

BillboardBatchManager::BillboardBatchManager()
    : m_EntryIndices(kMemRenderer), m_Entries(kMemRenderer), m_BatchIndices(kMemRenderer), m_Batches(kMemRenderer),
      m_Instances(kMemRenderer)
{
    BillboardNames();
    GetGlobalCallbacks().cameraWillRender.Register(&BillboardBatchManager::OnCameraPreRender);
    GetGlobalCallbacks().beforeCleanupObjects.Register(&BillboardBatchManager::OnShutdown);
}

BillboardBatchManager::~BillboardBatchManager()
{
    GetGlobalCallbacks().cameraWillRender.Unregister(&BillboardBatchManager::OnCameraPreRender);
    GetGlobalCallbacks().beforeCleanupObjects.Unregister(&BillboardBatchManager::OnShutdown);
    // The batch materials are the manager's; at shutdown OnShutdown has deleted them already.
    RemoveAllFromBatches();
    for (size_t i = 0; i < m_Entries.size(); ++i)
        if (m_Entries[i].sourceID != 0)
            FreeBillboardData(m_Entries[i].data);
}

int BillboardBatchManager::AddTreePrototype(int sourceInstanceID)
{
    if (sourceInstanceID == 0)
        return -1;
    for (size_t i = 0; i < m_Entries.size(); ++i)
        if (m_Entries[i].sourceID == sourceInstanceID)
        {
            ++m_Entries[i].useCount;
            return int(i);
        }
    const uint32_t index = m_EntryIndices.Acquire();
    if (index == IndexFreeList::kNoIndex)
        return -1;
    const int entry = int(index) - 1;
    if (size_t(entry) >= m_Entries.size())
        m_Entries.resize_uninitialized(size_t(entry) + 1);
    Entry& made = m_Entries[size_t(entry)];
    made = Entry{sourceInstanceID, 1, BillboardData{}, 0, 0, -1};
    if (Object* source = DereferenceInstanceID(sourceInstanceID))
    {
        BillboardData view;
        ExtractBillboardData(*source, view);
        CopyBillboardData(made.data, view);
    }
    AddEntryToBatch(entry);
    return entry;
}

void BillboardBatchManager::ReleaseTreePrototype(int entry)
{
    if (entry >= 0 && size_t(entry) < m_Entries.size() && m_Entries[size_t(entry)].useCount > 0)
        --m_Entries[size_t(entry)].useCount;
}

uint32_t BillboardBatchManager::ComputeBatchKey(Material& source) const
{
    // The billboard vectors count as present and zero for the hash, then the saved values are put
    // back as they were: writing them into the source would change a material the project owns (and
    // its file) every time a key is taken.
    ZentuPropertySheet::ColorMap& colors = source.GetSavedProperties().m_Colors;
    const BillboardPropertyNames& names = BillboardNames();
    ColorRGBA saved[2 * kBillboardSlotCount + kMaxBillboardImagesPerBatch];
    bool present[2 * kBillboardSlotCount + kMaxBillboardImagesPerBatch] = {};
    auto zeroFor = [&](int slot, FastPropertyName name)
    {
        auto found = colors.find(name);
        present[slot] = found != colors.end();
        if (present[slot])
            saved[slot] = found->second;
        colors[name] = ColorRGBA(0, 0, 0, 0);
    };
    auto restore = [&](int slot, FastPropertyName name)
    {
        if (present[slot])
            colors[name] = saved[slot];
        else
            colors.erase(name);
    };
    for (int i = 0; i < kBillboardSlotCount; ++i)
    {
        zeroFor(i, names.treeInfo[i]);
        zeroFor(kBillboardSlotCount + i, names.treeSize[i]);
    }
    for (int i = 0; i < kMaxBillboardImagesPerBatch; ++i)
        zeroFor(2 * kBillboardSlotCount + i, names.imageTexCoords[i]);
    const uint32_t key = source.ComputeHash();
    for (int i = 0; i < kBillboardSlotCount; ++i)
    {
        restore(i, names.treeInfo[i]);
        restore(kBillboardSlotCount + i, names.treeSize[i]);
    }
    for (int i = 0; i < kMaxBillboardImagesPerBatch; ++i)
        restore(2 * kBillboardSlotCount + i, names.imageTexCoords[i]);
    return key;
}

int BillboardBatchManager::OccupiedSlotCount(const Batch& batch) const
{
    int occupied = 0;
    for (int32_t slot : batch.slots)
        occupied += slot >= 0 ? 1 : 0;
    return occupied;
}

int BillboardBatchManager::ImagesInBatch(const Batch& batch, int except) const
{
    int images = 0;
    for (int32_t slot : batch.slots)
        if (slot >= 0 && slot != except)
            images += int(m_Entries[size_t(slot)].data.imageCount);
    return images;
}

int BillboardBatchManager::SlotOfEntry(const Batch& batch, int entry) const
{
    for (int s = 0; s < kBillboardSlotCount; ++s)
        if (batch.slots[s] == entry)
            return s;
    return 255;
}

void BillboardBatchManager::ResetBatch(Batch& batch)
{
    batch.key = 0;
    batch.materials[0] = batch.materials[1] = nullptr;
    batch.dirty[0] = batch.dirty[1] = true;
    for (int32_t& slot : batch.slots)
        slot = -1;
}

bool BillboardBatchManager::AddEntryToBatch(int entry)
{
    Entry& placed = m_Entries[size_t(entry)];
    Material* source = FindBillboardMaterial(placed.data.material);
    if (source == nullptr)
        return false;
    const uint64_t images = placed.data.imageCount;
    if (images == 0)
        return false;
    if (images > uint64_t(kMaxBillboardImagesPerBatch))
    {
        char text[96];
        std::snprintf(text, sizeof(text), "Tree has too many billboard images (max %d).", kMaxBillboardImagesPerBatch);
        ErrorString(text, placed.sourceID);
        return false;
    }
    const uint32_t key = ComputeBatchKey(*source);

    int chosen = -1;
    for (size_t b = 0; b < m_Batches.size() && chosen < 0; ++b)
    {
        const Batch& batch = m_Batches[b];
        if (OccupiedSlotCount(batch) > 0 && batch.key == key && SlotOfEntry(batch, -1) != 255 &&
            uint64_t(ImagesInBatch(batch, -1)) + images <= uint64_t(kMaxBillboardImagesPerBatch))
            chosen = int(b);
    }
    if (chosen < 0)
    {
        const uint32_t index = m_BatchIndices.Acquire();
        if (index == IndexFreeList::kNoIndex)
            return false;
        chosen = int(index) - 1;
        if (size_t(chosen) >= m_Batches.size())
            m_Batches.resize_uninitialized(size_t(chosen) + 1);
        ResetBatch(m_Batches[size_t(chosen)]);
        m_Batches[size_t(chosen)].key = key;
    }
    Batch& batch = m_Batches[size_t(chosen)];
    batch.dirty[0] = batch.dirty[1] = true;
    batch.slots[SlotOfEntry(batch, -1)] = entry;
    placed.batch = chosen;
    placed.hash = HashBillboardData(placed.data);
    return true;
}

void BillboardBatchManager::RemoveEntryFromBatch(int entry)
{
    Entry& removed = m_Entries[size_t(entry)];
    if (removed.batch >= 0)
    {
        Batch& batch = m_Batches[size_t(removed.batch)];
        const int slot = SlotOfEntry(batch, entry);
        if (slot != 255)
            batch.slots[slot] = -1;
        if (OccupiedSlotCount(batch) > 0)
        {
            batch.dirty[0] = batch.dirty[1] = true;
        }
        else
        {
            for (Material* material : batch.materials)
                if (material != nullptr)
                    DeleteObject(material);
            ResetBatch(batch);
            m_BatchIndices.Release(uint32_t(removed.batch) + 1);
        }
    }
    removed.batch = -1;
    removed.hash = 0;
}

Material* BillboardBatchManager::GetBatchMaterial(int entry)
{
    return GetBatchMaterialSlot(entry, 1);
}

Material* BillboardBatchManager::GetFirstBatchMaterial(int entry)
{
    return GetBatchMaterialSlot(entry, 0);
}

Material* BillboardBatchManager::GetBatchMaterialSlot(int entry, int materialSlot)
{
    if (entry < 0 || size_t(entry) >= m_Entries.size() || m_Entries[size_t(entry)].batch < 0)
        return nullptr;
    const int batch = m_Entries[size_t(entry)].batch;
    if (m_Batches[size_t(batch)].dirty[materialSlot])
        RebuildBatchMaterial(batch, materialSlot);
    return m_Batches[size_t(batch)].materials[materialSlot];
}

void BillboardBatchManager::SetSlotProperties(Material& material, int slot, const BillboardData& data,
                                              int& imageIndex) const
{
    const BillboardPropertyNames& names = BillboardNames();
    ZentuPropertySheet::ColorMap& colors = material.GetSavedProperties().m_Colors;
    const float n = float(data.imageCount);
    colors[names.treeInfo[slot]] = BillboardVector(n, 1.0f / (kTwoPi / n), float(imageIndex), 0.0f);
    colors[names.treeSize[slot]] = BillboardVector(data.size0, data.size2, data.size1, 0.0f);
    for (uint64_t i = 0; i < data.imageCount && imageIndex < kMaxBillboardImagesPerBatch; ++i, ++imageIndex)
    {
        const float* rect = data.imageTexCoords + i * 4;
        const float sign = data.imageFlags != nullptr && data.imageFlags[i] != 0 ? -1.0f : 1.0f;
        colors[names.imageTexCoords[imageIndex]] = BillboardVector(rect[0], rect[1], rect[2] * sign, rect[3] * sign);
    }
}

void BillboardBatchManager::RebuildBatchMaterial(int batchIndex, int materialSlot)
{
    Batch& batch = m_Batches[size_t(batchIndex)];
    Material*& material = batch.materials[materialSlot];
    if (material == nullptr)
    {
        material = Material::CreateWithShader(nullptr, 61);
        material->SetName("BillboardBatchManager Material");
    }
    batch.dirty[materialSlot] = false;

    int first = -1;
    for (int32_t slot : batch.slots)
        if (slot >= 0 && first < 0)
            first = slot;
    Material* source = first >= 0 ? FindBillboardMaterial(m_Entries[size_t(first)].data.material) : nullptr;
    if (source == nullptr)
    {
        material->SetShader(nullptr);
        return;
    }
    material->GetSavedProperties() = source->GetSavedProperties();
    int imageIndex = 0;
    for (int s = 0; s < kBillboardSlotCount; ++s)
        if (batch.slots[s] >= 0)
            SetSlotProperties(*material, s, m_Entries[size_t(batch.slots[s])].data, imageIndex);
    material->SetShader(source->GetShader());
    material->SetShaderKeywordSet(source->GetShaderKeywordSet());
    if (FaceCameraPositionSetting())
        material->EnableKeyword(kFaceCameraKeyword);
    else
        material->DisableKeyword(kFaceCameraKeyword);
    material->InvalidateProperties();
}

void BillboardBatchManager::ApplyProperties(const ShaderPropertyBlock* second)
{
    GfxDevice* device = GetGfxDevice();
    if (device == nullptr)
        return;
    device->SetShaderPropertyBlock(&m_Properties);
    if (second != nullptr && second != &m_Properties)
        device->SetShaderPropertyBlock(second);
}

bool BillboardBatchManager::BeginBatchForMaterial(const Material* material, const VertexChannelBindings& bindings)
{
    if (material == nullptr)
        return false;
    for (size_t b = 0; b < m_Batches.size(); ++b)
    {
        const Batch& batch = m_Batches[b];
        if (batch.materials[0] != material && batch.materials[1] != material)
            continue;
        m_CurrentBatch = int(b);
        m_Bindings = bindings;
        m_Instances.clear();
        m_VertexTotal = m_IndexTotal = 0;
        return true;
    }
    return false;
}

bool BillboardBatchManager::AddToBatch(int entry, float x, float y, float z, float p0, float p1, float p2, float p3)
{
    if (entry < 0 || size_t(entry) >= m_Entries.size() || !(p0 > 0.0f) || !(p1 > 0.0f))
        return false;
    const Entry& added = m_Entries[size_t(entry)];
    if (m_CurrentBatch < 0 || added.batch != m_CurrentBatch)
        return false;
    const int slot = SlotOfEntry(m_Batches[size_t(m_CurrentBatch)], entry);
    AppendBillboardInstance(m_Instances, x, y, z, uint32_t(slot), p0, p1, p2, p3);
    m_VertexTotal += uint32_t(added.data.vertexCount);
    m_IndexTotal += uint32_t(added.data.indexCount);
    return true;
}

void BillboardBatchManager::FlushBatch()
{
    GfxDevice* device = GetGfxDevice();
    if (device != nullptr && !m_Instances.empty() && m_CurrentBatch >= 0)
    {
        const uint32_t fence = device->GetNextCPUFence();
        BillboardData slots[kBillboardSlotCount] = {};
        const Batch& batch = m_Batches[size_t(m_CurrentBatch)];
        for (int s = 0; s < kBillboardSlotCount; ++s)
        {
            if (batch.slots[s] < 0)
                continue;
            Entry& entry = m_Entries[size_t(batch.slots[s])];
            slots[s] = entry.data;
            entry.fence = fence;
        }
        device->BeginDynamicBatching(m_Bindings, kBillboardChannelMask, kBillboardVertexStride,
                                     GetBillboardVertexDeclaration(m_Bindings), m_VertexTotal, m_IndexTotal,
                                     kPrimitiveTriangles);
        const BillboardInstanceData instances = {slots, kBillboardSlotCount, m_Instances.data(), m_Instances.size()};
        device->DynamicBatchBillboards(&instances, m_VertexTotal, m_IndexTotal);
        device->EndDynamicBatching(0);
        device->InsertCPUFence();
    }
    m_CurrentBatch = -1;
    m_Bindings = VertexChannelBindings{};
    m_Instances.ClearAndDeallocate();
    m_VertexTotal = m_IndexTotal = 0;
}

void BillboardBatchManager::DrawSingleBillboard(const VertexChannelBindings& bindings, int entry, float p0, float p1,
                                                float p2, float p3)
{
    GfxDevice* device = GetGfxDevice();
    if (device == nullptr || entry < 0 || size_t(entry) >= m_Entries.size() || !(p0 > 0.0f) || !(p1 > 0.0f))
        return;
    const BillboardData& data = m_Entries[size_t(entry)].data;
    float instance[kBillboardInstanceFloats];
    dynamic_array<float> one(kMemTempAlloc);
    AppendBillboardInstance(one, 0.0f, 0.0f, 0.0f, 0, p0, p1, p2, p3);
    std::memcpy(instance, one.data(), sizeof(instance));
    DynamicVBO* buffer = device->GetDynamicVBO();
    DynamicVBOChunkHandle chunk;
    const uint32_t vertexCount = uint32_t(data.vertexCount);
    const uint32_t indexCount = uint32_t(data.indexCount);
    if (buffer == nullptr ||
        !buffer->GetChunk(kBillboardVertexStride, vertexCount, indexCount, kPrimitiveTriangles, chunk))
        return;
    WriteBillboardQuads(static_cast<uint8_t*>(chunk.vertices), static_cast<uint16_t*>(chunk.indices), 0, &data, 1,
                        instance, kBillboardInstanceFloats);
    buffer->ReleaseChunk(chunk, vertexCount, indexCount);
    buffer->DrawChunk(chunk, bindings, GetBillboardVertexDeclaration(bindings));
}

// ---- Per camera ------------------------------------------------------------------------------------

void BillboardBatchManager::OnCameraPreRender(Camera& camera)
{
    if (s_BillboardManager == nullptr)
        return;
    s_BillboardManager->PrepareForCamera(camera.GetCameraToWorldMatrix());
    s_BillboardManager->m_Renderers.HandOutBatchMaterials(*s_BillboardManager);
}

void BillboardBatchManager::OnShutdown()
{
    if (s_BillboardManager == nullptr)
        return;
    // The batch materials go before the objects they were made from.
    s_BillboardManager->RemoveAllFromBatches();
}

void BillboardBatchManager::RemoveAllFromBatches()
{
    for (size_t i = 0; i < m_Entries.size(); ++i)
        if (m_Entries[i].sourceID != 0)
            RemoveEntryFromBatch(int(i));
}

void BillboardBatchManager::PrepareForCamera(const Matrix4x4f& cameraToWorld)
{
    ReleaseUnusedEntries();
    UpdateEntries();
    m_Properties.Clear();
    SetCameraProperties(cameraToWorld);
    m_Properties.ComputeHash();
}

void BillboardBatchManager::WaitForEntryFence(Entry& entry)
{
    if (entry.fence == 0)
        return;
    if (GfxDevice* device = GetGfxDevice())
        device->WaitOnCPUFence(entry.fence);
    entry.fence = 0;
}

void BillboardBatchManager::ReplaceEntryData(Entry& entry, const BillboardData& fresh)
{
    WaitForEntryFence(entry);
    FreeBillboardData(entry.data);
    CopyBillboardData(entry.data, fresh);
}

void BillboardBatchManager::ReleaseUnusedEntries()
{
    for (size_t i = 0; i < m_Entries.size(); ++i)
    {
        Entry& entry = m_Entries[i];
        if (entry.sourceID == 0 || entry.useCount != 0)
            continue;
        RemoveEntryFromBatch(int(i));
        entry.sourceID = 0;
        WaitForEntryFence(entry);
        FreeBillboardData(entry.data);
        m_EntryIndices.Release(uint32_t(i) + 1);
    }
}

void BillboardBatchManager::UpdateEntries()
{
    const bool faceCamera = FaceCameraPositionSetting();
    for (size_t i = 0; i < m_Entries.size(); ++i)
    {
        const int index = int(i);
        if (m_Entries[i].sourceID == 0)
            continue;
        if (m_Entries[i].batch < 0 && !AddEntryToBatch(index))
            continue;
        Object* source = DereferenceInstanceID(m_Entries[i].sourceID);
        if (source == nullptr || !IsBillboardSource(*source))
        {
            RemoveEntryFromBatch(index);
            continue;
        }
        BillboardData fresh;
        ExtractBillboardData(*source, fresh);
        Material* freshMaterial = FindBillboardMaterial(fresh.material);
        if (freshMaterial == nullptr)
        {
            RemoveEntryFromBatch(index);
            continue;
        }
        const uint32_t freshKey = ComputeBatchKey(*freshMaterial);
        const int batchIndex = m_Entries[i].batch;
        if (m_Batches[size_t(batchIndex)].key != freshKey || faceCamera != m_FaceCameraPosition)
        {
            if (OccupiedSlotCount(m_Batches[size_t(batchIndex)]) > 1)
            {
                RemoveEntryFromBatch(index);
                AddEntryToBatch(index);
                continue;
            }
            Batch& batch = m_Batches[size_t(batchIndex)];
            batch.key = freshKey;
            batch.dirty[0] = batch.dirty[1] = true;
        }
        if (fresh.imageCount != m_Entries[i].data.imageCount &&
            fresh.imageCount + uint64_t(ImagesInBatch(m_Batches[size_t(batchIndex)], index)) >
                uint64_t(kMaxBillboardImagesPerBatch))
        {
            RemoveEntryFromBatch(index);
            AddEntryToBatch(index);
            continue;
        }
        const uint32_t freshHash = HashBillboardData(fresh);
        if (freshHash != m_Entries[i].hash)
        {
            Batch& batch = m_Batches[size_t(batchIndex)];
            batch.dirty[0] = batch.dirty[1] = true;
            m_Entries[i].hash = freshHash;
            ReplaceEntryData(m_Entries[i], fresh);
        }
    }
    m_FaceCameraPosition = faceCamera;
}

void BillboardBatchManager::SetCameraProperties(const Matrix4x4f& cameraToWorld)
{
    const BillboardPropertyNames& names = BillboardNames();
    const float fx = cameraToWorld.Get(0, 2), fz = cameraToWorld.Get(2, 2);
    // t = f x up with up = (0, 1, 0).
    float t[3] = {-fz, 0.0f, fx};
    const float lengthSquared = t[0] * t[0] + t[2] * t[2];
    if (lengthSquared <= 0.000001f)
    {
        // Looking straight up or down: the camera's own x axis, as it is.
        t[0] = cameraToWorld.Get(0, 0);
        t[1] = cameraToWorld.Get(1, 0);
        t[2] = cameraToWorld.Get(2, 0);
    }
    else
    {
        const float length = std::sqrt(lengthSquared);
        t[0] /= length;
        t[2] /= length;
    }
    const float tangent[4] = {t[0], t[1], t[2], 0.0f};
    m_Properties.SetVector(names.tangent, tangent);
    // n = up x t.
    float n[3] = {t[2], 0.0f, -t[0]};
    const float nLength = std::sqrt(n[0] * n[0] + n[2] * n[2]);
    if (nLength > 0.0f)
    {
        n[0] /= nLength;
        n[2] /= nLength;
    }
    const float normal[4] = {n[0], n[1], n[2], 0.0f};
    m_Properties.SetVector(names.normal, normal);
    float angle = std::atan2(-t[0], t[2]);
    if (angle < 0.0f)
        angle += kTwoPi;
    m_Properties.SetFloat(names.cameraXZAngle, angle);
}

BillboardBatchManager* GetBillboardBatchManager()
{
    return s_BillboardManager;
}

void CreateBillboardBatchManager(void*)
{
    if (s_BillboardManager == nullptr)
        s_BillboardManager = ZentuNew<BillboardBatchManager>(kMemRenderer);
}

void DestroyBillboardBatchManager(void*)
{
    ZentuDelete(s_BillboardManager, kMemRenderer);
    s_BillboardManager = nullptr;
}

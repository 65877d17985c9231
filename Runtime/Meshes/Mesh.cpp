/*
 * Keeps a mesh's vertices, 16-bit indices, sub-meshes and skin in a reference-counted record that
 * meshes can share, and keeps bounds, collision data and device buffers in step with edits. Code
 * that writes to the record first calls UnshareMeshData, so other holders keep the old contents.
 * Channel setters meet in SetChannelData, which goes through ResizeVertexData when the layout must
 * change; index setters meet in SetTriangles, which checks the input and lets SetIndexData move
 * the bytes. Both paths end in SetChannelsDirty, which flags the device copies as outdated, drops
 * derived data and messages the users. Changes to the bounds are announced separately through
 * NotifyBoundsChanged.
 */
#include "Runtime/Meshes/Mesh.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Runtime/Core/Math/Matrix3x3.h"
#include "Runtime/Core/Utilities/IndexFreeList.h"
#include "Runtime/Core/Utilities/Logging.h"
#include "Runtime/Core/Utilities/RegisteredStatic.h"
#include "Runtime/Core/Utilities/StringUtilities.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceStats.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Objects/ClassTable.h"
#include "Runtime/Objects/MessageData.h"
#include "Runtime/Objects/MessageIdentifier.h"
#include "Runtime/Meshes/SkinnedMeshRenderer.h"

// ============================================================================================
// Index
//   mesh IDs | life cycle | shared data and layout | vertices | channel setters and getters |
//   indices and sub-meshes | bounds | whole-mesh edits | device buffers and listeners
// ============================================================================================

namespace
{
// ---- mesh IDs -----------------------------------------------------------------------------------
struct MeshIDList
{
    // Source of the values in m_MeshID, where 0 stands for a mesh without an ID.
    IndexFreeList list{kMemVertexData};
};
RegisteredStatic<MeshIDList> s_MeshIDs("Managers", "MeshIDFreeList", 0, kMemVertexData);

const char* const kTooLargeText = "Mesh.vertices is too large. A mesh may not have more than 65000 vertices.";
const char* const kTooSmallText = "Mesh.vertices is too small. The supplied vertex array has less vertices than are "
                                  "referenced by the triangles array.";

// Lets one checking loop in SetTriangles serve both index widths; i counts indices, not bytes.
uint32_t ReadIndex(const void* indices, uint32_t i, bool sixteenBit)
{
    return sixteenBit ? static_cast<const uint16_t*>(indices)[i] : static_cast<const uint32_t*>(indices)[i];
}

// The threshold keeps a zero or nearly zero vector from being divided by its own length, which
// would give infinities or NaN; such a vector becomes zero instead.
Vector3f NormalizeOrZero(const Vector3f& v)
{
    const float length = Magnitude(v);
    return length > 0.00001f ? v / length : Vector3f::zero;
}

// Turns two corners into center and half size: with x from 2 to 6 the center is 4 and the half
// size 2.
AABB BoxFromMinMax(const Vector3f& min, const Vector3f& max)
{
    return AABB((max + min) * 0.5f, (max - min) * 0.5f);
}
} // namespace

// ---- life cycle ----------------------------------------------------------------------------------

Mesh::Mesh(MemoryLabel label, ObjectCreationMode mode)
    : NamedObject(label, mode), m_SharedData(ZentuNew<SharedMeshData>(kMemVertexData)), m_BoneNameHashes(kMemGeometry),
      m_CachedBonesAABB(kMemGeometry), m_Users(this), m_Listeners(kMemGeometry)
{
    // A new mesh starts with one empty sub-mesh, so SetTriangles on sub-mesh 0 works without a
    // SetSubMeshCount call. Clear restores the same state.
    m_SharedData->m_SubMeshes.push_back(SubMesh{});
}

// Must work whether or not CleanupBeforeDelete ran first. That method leaves a null record and an
// ID of 0, so neither is released a second time here. The ID list itself may not exist, in which
// case there is nothing to return the ID to.
Mesh::~Mesh()
{
    m_CollisionCache.Release();
    ReleaseSharedData();
    if (m_MeshID != 0 && s_MeshIDs.Get() != nullptr)
        s_MeshIDs.Get()->list.Release(m_MeshID);
}

// Users and listeners are told first, while the vertex data and device buffers still exist; only
// then are these released. Every pointer and the ID are reset, so the destructor finds nothing
// left to free.
void Mesh::CleanupBeforeDelete()
{
    MessageData data(this, kClassMesh);
    m_Users.SendMessageToUsers(kOnDidModifyMeshDelete, data);
    m_Users.Clear();
    // A listener may unregister itself while it is told; walk a copy.
    dynamic_array<MeshListener*> listeners(m_Listeners);
    // Emptied before the calls, so a RemoveListener made from OnAssetDeleted finds nothing and
    // does no harm to the walk.
    m_Listeners.clear();
    for (MeshListener* listener : listeners)
        listener->OnAssetDeleted();
    m_CollisionCache.Release();
    UnloadFromDevice();
    ReleaseSharedData();
    if (m_MeshID != 0 && s_MeshIDs.Get() != nullptr)
        s_MeshIDs.Get()->list.Release(m_MeshID);
    m_MeshID = 0;
}

// An ID is taken only once, so a repeated Awake keeps the one the mesh has. When the list has none
// to give, kNoIndex is turned into 0, the value the release code skips.
void Mesh::Awake(AwakeMode /*mode*/)
{
    if (m_MeshID == 0)
    {
        const uint32_t id = s_MeshIDs.GetOrCreate()->list.Acquire();
        m_MeshID = id == IndexFreeList::kNoIndex ? 0 : id;
    }
    PrepareAfterLoad();
}

void Mesh::PrepareAfterRead()
{
    m_CollisionCache.PrebakeForUsageFlags(*this, m_MeshUsageFlags);
}

// Gives up this mesh's reference, not necessarily the record, which lives on while others hold it.
// Nulling the pointer makes a second call harmless, but methods that read m_SharedData can't be
// used afterwards.
void Mesh::ReleaseSharedData()
{
    if (m_SharedData != nullptr)
        m_SharedData->Release(kMemVertexData);
    m_SharedData = nullptr;
}

// ---- shared data and layout ----------------------------------------------------------------------

SharedMeshData* Mesh::AcquireSharedMeshData() const
{
    // The caller owns the added reference and must give it back with Release(kMemVertexData).
    // While it is held, the count is above 1, so the next edit of this mesh goes to a copy and the
    // caller's view stays unchanged.
    m_SharedData->AddRef();
    return m_SharedData;
}

// Copy on write: with a count of 1 the mesh is the sole holder and edits in place; with 2 it
// copies the record, drops its reference and leaves the other holder at 1. Pointers and references
// into m_SharedData taken before this call may be stale after it, so fetch them again.
void Mesh::UnshareMeshData()
{
    if (m_SharedData->GetRefCount() == 1)
        return;
    SharedMeshData* copy = ZentuNew<SharedMeshData>(kMemVertexData, *m_SharedData);
    m_SharedData->Release(kMemVertexData);
    m_SharedData = copy;
}

// Chooses the stream for each channel. With a skin or blend shapes, position, normal and tangent
// share stream 0 while colors and texture coordinates go to stream 1, so the deformed channels are
// apart from the constant ones. Otherwise the present arrangement is kept.
void Mesh::GetStreamLayout(uint32_t streamMasks[kMaxVertexStreams]) const
{
    if (!m_SharedData->m_Skin.empty() || !m_Shapes.channels.empty())
    {
        streamMasks[0] = kShaderChannelVertexMask | kShaderChannelNormalMask | kShaderChannelTangentMask;
        streamMasks[1] = kShaderChannelColorMask | kShaderChannelTexCoordsMask;
        streamMasks[2] = streamMasks[3] = 0;
        return;
    }
    GetStreamChannelMasks(m_SharedData->m_VertexData, streamMasks);
    const uint32_t assigned = streamMasks[0] | streamMasks[1] | streamMasks[2] | streamMasks[3];
    // Channels that have no stream yet are assigned to stream 0, so a channel added later has a
    // place to go.
    streamMasks[0] |= kShaderChannelsAll & ~assigned;
}

// Rearranges existing vertices after the skin has changed the wanted layout. Dropping the skin
// moves nothing, because GetStreamLayout then returns the arrangement already in place.
void Mesh::ApplyStreamLayout()
{
    uint32_t streamMasks[kMaxVertexStreams];
    GetStreamLayout(streamMasks);
    const VertexData& data = m_SharedData->m_VertexData;
    bool same = true;
    // The wanted masks also name channels the mesh lacks, so they are cut down to the present ones
    // before the comparison; otherwise nearly every call would look like a change.
    for (int s = 0; s < kMaxVertexStreams; ++s)
        same = same && data.GetStream(s).channelMask == (streamMasks[s] & data.GetChannelMask());
    if (same)
        return;
    const uint32_t vertexCount = data.GetVertexCount();
    UnshareMeshData();
    m_SharedData->m_VertexData.Resize(vertexCount, 0, 0, streamMasks, GetDefaultChannelFormats());
    m_StateBits |= kVerticesDirty;
}

// Central place for changing vertex count, channel set or channel format. wantedChannels is the
// complete set to end up with, while extraChannels names channels to be rebuilt in the format
// given by extraFormats, even if they exist already. Channels outside extraChannels are passed
// with the default format.
void Mesh::ResizeVertexData(uint32_t count, uint32_t wantedChannels, uint32_t extraChannels,
                            const ChannelFormats& extraFormats)
{
    const VertexData& current = m_SharedData->m_VertexData;
    const uint32_t currentChannels = current.GetChannelMask();
    // A non-zero extraChannels gets past this exit, which is how a pure format change with the
    // same count and channels still takes effect.
    if (count == current.GetVertexCount() && wantedChannels == currentChannels && extraChannels == 0)
        return;
    UnshareMeshData();
    // The device-order flag describes packed colors only, so it is cleared when the color channel
    // is about to be rebuilt in another format.
    if ((extraChannels & kShaderChannelColorMask) != 0 && (currentChannels & kShaderChannelColorMask) != 0 &&
        extraFormats.channels[kShaderChannelColor].format != kChannelFormatColor)
        ConvertColorsFromDeviceOrder();

    // With position and color present and position and normal wanted, add holds normal and remove
    // holds color. currentChannels was copied before unsharing, so it is still valid here, whereas
    // current may refer to the record just given up.
    const uint32_t add = extraChannels | (wantedChannels & ~currentChannels);
    const uint32_t remove = currentChannels & ~wantedChannels;
    ChannelFormats formats = GetDefaultChannelFormats();
    for (int c = 0; c < kShaderChannelCount; ++c)
    {
        if (extraChannels & (1u << c))
            formats.channels[c] = extraFormats.channels[c];
    }
    uint32_t streamMasks[kMaxVertexStreams];
    GetStreamLayout(streamMasks);
    m_SharedData->m_VertexData.Resize(count, add, remove, streamMasks, formats);

    // The skin holds one influence per vertex and must follow the count; added vertices get a
    // value-initialized influence.
    dynamic_array<BoneInfluence>& skin = m_SharedData->m_Skin;
    if (!skin.empty())
        skin.ResizeWithValue(count, BoneInfluence{});
    m_StateBits |= kVerticesDirty;
}

// Channels that are present but not in channelMask are removed, so pass the full set to keep, not
// just the additions.
void Mesh::ResizeVertices(uint32_t count, uint32_t channelMask)
{
    ResizeVertexData(count, channelMask & kShaderChannelsAll, 0, GetDefaultChannelFormats());
}

// Call after the data has been written, since users are messaged from here and may read the mesh
// at once. Passing 0 and false sets no dirty bit but still sends the message, which SetBoneWeights
// relies on.
void Mesh::SetChannelsDirty(uint32_t changedChannels, bool indicesChanged)
{
    if (changedChannels != 0)
        m_StateBits |= kVerticesDirty;
    if (indicesChanged)
        m_StateBits |= kIndicesDirty;
    // Collision data and the per-bone boxes depend on positions and triangles only, so a change to
    // normals, colors or texture coordinates leaves them valid.
    if ((changedChannels & kShaderChannelVertexMask) != 0 || indicesChanged)
    {
        m_CollisionCache.MarkDirty();
        m_CachedBonesAABB.clear();
    }
    MessageData data(this, 0);
    m_Users.SendMessageToUsers(kOnDidModifyMesh, data);
}

// ---- vertices ------------------------------------------------------------------------------------

bool Mesh::SetVertices(const Vector3f* positions, uint32_t count)
{
    // Indices are stored in 16 bits, and this limit keeps every vertex number within that range.
    if (count > kMaxVertexCount)
    {
        ErrorString(kTooLargeText, GetInstanceID());
        return false;
    }
    const uint32_t oldCount = GetVertexCount();
    // Only a shrinking mesh can leave indices pointing past its end, so growth skips the scan.
    // Going from 4 vertices to 3 fails if an index is 3. The test runs before anything is
    // modified, so a refused call leaves the mesh as it was.
    if (count < oldCount)
    {
        const uint16_t* indices = m_SharedData->GetIndices();
        const uint32_t indexCount = m_SharedData->GetIndexCount();
        for (uint32_t i = 0; i < indexCount; ++i)
        {
            if (indices[i] >= count)
            {
                ErrorString(kTooSmallText, GetInstanceID());
                return false;
            }
        }
    }

    UnshareMeshData();
    if (count != oldCount)
    {
        const uint32_t channels = GetAvailableChannels() | kShaderChannelVertexMask;
        ResizeVertexData(count, channels, 0, GetDefaultChannelFormats());
        const uint32_t others = channels & ~kShaderChannelVertexMask;
        // Vertices added to an existing mesh get default values in the channels not supplied here.
        // Growing from 4 to 6 fills two vertices starting at 4; positions are left out because
        // they are written below.
        if (oldCount != 0 && count > oldCount && others != 0)
            m_SharedData->m_VertexData.FillChannelDefaults(oldCount, count - oldCount, others);
    }
    // Positions may be stored in another format. Naming the channel as an extra one forces its
    // rebuild as three floats, even with the count unchanged.
    const ChannelInfo& position = GetVertexData().GetChannel(kShaderChannelVertex);
    if (position.format != kChannelFormatFloat || position.dimension != 3)
    {
        ChannelFormats formats = GetDefaultChannelFormats();
        ResizeVertexData(count, GetAvailableChannels() | kShaderChannelVertexMask, kShaderChannelVertexMask, formats);
    }
    SetChannelData(kShaderChannelVertex, kChannelFormatFloat, 3, positions, count);
    // The boxes are recomputed only when the count changes. After a write of the same size they
    // stay as they are until RecalculateBounds or SetBounds is called.
    if (count != oldCount)
    {
        ComputeBounds();
        NotifyBoundsChanged();
    }
    return true;
}

// Writes count packed elements into one channel, adding the channel or changing its format first
// if needed. The caller guarantees that count isn't above the vertex count, since it isn't checked
// here. Null values leave the channel created but not written.
void Mesh::SetChannelData(int channel, uint8_t format, uint8_t dimension, const void* values, uint32_t count)
{
    UnshareMeshData();
    const uint32_t bit = 1u << channel;
    const ChannelInfo& info = GetVertexData().GetChannel(channel);
    if (!info.IsValid() || info.format != format || info.dimension != dimension)
    {
        ChannelFormats formats = GetDefaultChannelFormats();
        formats.channels[channel] = {format, dimension};
        ResizeVertexData(GetVertexCount(), GetAvailableChannels() | bit, bit, formats);
    }
    // Fetched only now, because the resize above can replace the channel's memory and its stride.
    VertexData& data = m_SharedData->m_VertexData;
    uint8_t* out = data.GetChannelPointer(channel);
    if (values != nullptr && out != nullptr)
    {
        const uint32_t size = dimension * GetVertexFormatSize(format);
        const uint32_t stride = data.GetChannelStride(channel);
        const uint8_t* in = static_cast<const uint8_t*>(values);
        // Equal stride and size mean the channel has its stream to itself, so one block copy does.
        // If positions and normals of 12 bytes each share a stream, the stride is 24 and each
        // vertex must be copied on its own.
        if (stride == size)
            std::memcpy(out, in, size_t(count) * size);
        else
        {
            for (uint32_t v = 0; v < count; ++v, in += size, out += stride)
                std::memcpy(out, in, size);
        }
    }
    SetChannelsDirty(bit, false);
}

// A channel the mesh doesn't have causes no resize and no message.
void Mesh::RemoveChannel(int channel)
{
    const uint32_t bit = 1u << channel;
    if ((GetAvailableChannels() & bit) == 0)
        return;
    ResizeVertexData(GetVertexCount(), GetAvailableChannels() & ~bit, 0, GetDefaultChannelFormats());
    SetChannelsDirty(bit, false);
}

// Per-vertex arrays other than positions must match the vertex count exactly, so SetVertices has
// to come before the setters that use this check.
bool Mesh::CheckArraySize(uint32_t count, const char* arrayName) const
{
    if (count == GetVertexCount())
        return true;
    ErrorString(FormatString("Mesh.%s is out of bounds. The supplied array needs to be the same size as the "
                             "Mesh.vertices array.",
                             arrayName)
                    .c_str());
    return false;
}

// ---- channel setters and getters -----------------------------------------------------------------

bool Mesh::SetNormals(const Vector3f* normals, uint32_t count)
{
    // Null or empty input removes the channel and counts as success; the other channel setters
    // follow the same rule. An array of the wrong size is refused and the old values stay.
    if (normals == nullptr || count == 0)
    {
        RemoveChannel(kShaderChannelNormal);
        return true;
    }
    if (!CheckArraySize(count, "normals"))
        return false;
    SetChannelData(kShaderChannelNormal, kChannelFormatFloat, 3, normals, count);
    return true;
}

bool Mesh::SetTangents(const Vector4f* tangents, uint32_t count)
{
    // Four floats per tangent: the direction in x, y, z, and w, which CopyTransformed carries over
    // untouched.
    if (tangents == nullptr || count == 0)
    {
        RemoveChannel(kShaderChannelTangent);
        return true;
    }
    if (!CheckArraySize(count, "tangents"))
        return false;
    SetChannelData(kShaderChannelTangent, kChannelFormatFloat, 4, tangents, count);
    return true;
}

// The dimension becomes part of the stored format, so setting two floats over a set stored with
// four rebuilds that channel. A set outside 0 to 3 or a dimension outside 1 to 4 returns false
// without a log entry.
bool Mesh::SetUVWithDimension(int uvSet, const float* values, int dimension, uint32_t count)
{
    if (uvSet < 0 || uvSet > 3 || dimension < 1 || dimension > 4)
        return false;
    const int channel = kShaderChannelTexCoord0 + uvSet;
    if (values == nullptr || count == 0)
    {
        RemoveChannel(channel);
        return true;
    }
    if (!CheckArraySize(count, uvSet == 1 ? "uv2" : "uv"))
        return false;
    SetChannelData(channel, kChannelFormatFloat, uint8_t(dimension), values, count);
    return true;
}

bool Mesh::SetColors32(const PackedColorRGBA* colors, uint32_t count)
{
    if (colors == nullptr || count == 0)
    {
        RemoveChannel(kShaderChannelColor);
        return true;
    }
    if (!CheckArraySize(count, "colors"))
        return false;
    SetChannelData(kShaderChannelColor, kChannelFormatColor, 4, colors, count);
    if (GetGraphicsCaps().vertexColorsInDeviceOrder)
        m_StateBits |= kColorsInDeviceOrder;
    else
        m_StateBits &= uint8_t(~kColorsInDeviceOrder);
    return true;
}

bool Mesh::SetColors(const ColorRGBA* colors, uint32_t count)
{
    if (colors == nullptr || count == 0)
    {
        RemoveChannel(kShaderChannelColor);
        return true;
    }
    if (!CheckArraySize(count, "colors"))
        return false;
    SetChannelData(kShaderChannelColor, kChannelFormatFloat, 4, colors, count);
    // Float colors have no packed byte order, so the flag must not survive from an earlier
    // SetColors32.
    m_StateBits &= uint8_t(~kColorsInDeviceOrder);
    return true;
}

namespace
{
// One channel of every vertex into a caller's packed array of capacity elements; a channel the mesh
// lacks reads as zeros.
bool ExtractChannel(const VertexData& data, int channel, uint8_t format, uint8_t dimension, void* destination,
                    uint32_t capacity, const char* arrayName)
{
    // The destination may be larger than the mesh; only the first count elements are touched. A
    // smaller one is refused before anything is written.
    const uint32_t count = data.GetVertexCount();
    if (capacity < count)
    {
        ErrorString(FormatString("Mesh.%s is out of bounds. The supplied array needs to be the same size as the "
                                 "Mesh.vertices array.",
                                 arrayName)
                        .c_str());
        return false;
    }
    // Tested before the data pointer, so a mesh without vertices succeeds, while one whose vertex
    // memory was freed reports failure.
    if (count == 0)
        return true;
    if (data.GetDataPtr() == nullptr)
        return false;
    // Cleared first, so a channel with nothing to copy reads as zeros and not as leftover caller
    // memory.
    std::memset(destination, 0, size_t(count) * dimension * GetVertexFormatSize(format));
    const VertexStreamsLayout external = DescribeExternalArray(count, channel, format, dimension);
    CopyVertexChannelsConverting(count, 1u << channel, data.GetStreamsLayout(), data.GetDataPtr(), external,
                                 static_cast<uint8_t*>(destination));
    return true;
}
} // namespace

bool Mesh::ExtractVertices(Vector3f* destination, uint32_t capacity) const
{
    return ExtractChannel(GetVertexData(), kShaderChannelVertex, kChannelFormatFloat, 3, destination, capacity,
                          "vertices");
}

bool Mesh::GetUV(int uvSet, float* destination, int dimension, uint32_t capacity) const
{
    if (uvSet < 0 || uvSet > 3 || dimension < 1 || dimension > 4)
        return false;
    return ExtractChannel(GetVertexData(), kShaderChannelTexCoord0 + uvSet, kChannelFormatFloat, uint8_t(dimension),
                          destination, capacity, uvSet == 1 ? "uv2" : "uv");
}

bool Mesh::GetColors32(PackedColorRGBA* destination, uint32_t capacity) const
{
    return ExtractChannel(GetVertexData(), kShaderChannelColor, kChannelFormatColor, 4, destination, capacity,
                          "colors");
}

bool Mesh::GetColors(ColorRGBA* destination, uint32_t capacity) const
{
    return ExtractChannel(GetVertexData(), kShaderChannelColor, kChannelFormatFloat, 4, destination, capacity,
                          "colors");
}

// Null or empty input removes the skin. An array of the wrong size logs an error and leaves the
// skin and its caches alone.
void Mesh::SetBoneWeights(const BoneInfluence* weights, uint32_t count)
{
    UnshareMeshData();
    dynamic_array<BoneInfluence>& skin = m_SharedData->m_Skin;
    if (weights == nullptr || count == 0)
        skin.ClearAndDeallocate();
    else if (CheckArraySize(count, "boneWeights"))
        skin.AssignRange(weights, weights + count);
    else
        return;
    // The caches were derived from the old weights. The layout is applied after the skin is
    // stored, because GetStreamLayout looks at whether a skin exists.
    ClearSkinCaches();
    ApplyStreamLayout();
    SetChannelsDirty(0, false);
}

// Unsharing first means only this mesh loses its vertex memory; a mesh sharing the record keeps
// its own. Afterwards the Extract and Get methods for vertex channels fail on a mesh that had
// vertices.
void Mesh::ReleaseCPUVertices()
{
    UnshareMeshData();
    m_SharedData->m_VertexData.FreeData();
}

void Mesh::ConvertColorsToDeviceOrder()
{
    const ChannelInfo& color = GetVertexData().GetChannel(kShaderChannelColor);
    if (!color.IsValid() || color.format != kChannelFormatColor)
    {
        m_StateBits &= uint8_t(~kColorsInDeviceOrder);
        return;
    }
    if (GetGraphicsCaps().vertexColorsInDeviceOrder)
        m_StateBits |= kColorsInDeviceOrder;
    else
        m_StateBits &= uint8_t(~kColorsInDeviceOrder);
}

void Mesh::ConvertColorsFromDeviceOrder()
{
    m_StateBits &= uint8_t(~kColorsInDeviceOrder);
}

// ---- indices and sub-meshes ----------------------------------------------------------------------

bool Mesh::SetTriangles(const void* indices, uint32_t count, uint32_t subMesh, uint32_t topology, uint32_t options)
{
    // All checks come before SetIndexData, so a refused call leaves indices and sub-meshes
    // unchanged. With kReserveOnly the space is set up without reading indices, and null is
    // accepted.
    UnshareMeshData();
    const bool reserveOnly = (options & kReserveOnly) != 0;
    if (indices == nullptr && count > 0 && !reserveOnly)
    {
        ErrorString("failed setting triangles. triangles is NULL", GetInstanceID());
        return false;
    }
    if (subMesh >= GetSubMeshCount())
    {
        ErrorString("Failed setting triangles. Submesh index is out of bounds.", GetInstanceID());
        return false;
    }
    if (topology == kPrimitiveTriangles && count % 3 != 0)
    {
        ErrorString("Failed setting triangles. The number of supplied triangle indices must be a multiple of 3.",
                    GetInstanceID());
        return false;
    }
    const bool sixteenBit = (options & kIndices16Bit) != 0;
    // The check's pass also finds the smallest and largest index for the sub-mesh's vertex range.
    uint32_t smallest = 0xFFFFFFFFu;
    uint32_t largest = 0;
    if (!reserveOnly)
    {
        const uint32_t vertexCount = GetVertexCount();
        for (uint32_t i = 0; i < count; ++i)
        {
            const uint32_t index = ReadIndex(indices, i, sixteenBit);
            smallest = std::min(smallest, index);
            largest = std::max(largest, index);
            // The scan stops at the first index outside the vertices, so the vertices must be set
            // before the triangles that use them.
            if (index >= vertexCount)
            {
                ErrorString(FormatString("Failed setting triangles. Some indices are referencing out of bounds "
                                         "vertices. IndexCount: %d, VertexCount: %d",
                                         int(count), int(vertexCount))
                                .c_str(),
                            GetInstanceID());
                return false;
            }
        }
    }

    SetIndexData(subMesh, count, reserveOnly ? nullptr : indices, topology, options);
    // Skips the range found above and gives sub-mesh 0 all vertices and the mesh's own box, which
    // therefore must be up to date when this option is used.
    if ((options & kWholeMeshRange) != 0)
    {
        SubMesh& first = m_SharedData->m_SubMeshes[0];
        first.firstVertex = 0;
        first.vertexCount = GetVertexCount();
        first.localAABB = m_LocalAABB;
    }
    else
    {
        SubMesh& range = m_SharedData->m_SubMeshes[subMesh];
        if (reserveOnly)
            UpdateSubMeshVertexRange(range);
        else
        {
            // Indices 4, 7 and 5 give firstVertex 4 and vertexCount 7 - 4 + 1 = 4. An empty list
            // must not use smallest and largest, which still hold their start values.
            range.firstVertex = count > 0 ? smallest : 0;
            range.vertexCount = count > 0 ? largest - smallest + 1 : 0;
        }
        if ((options & kSkipSubMeshBounds) == 0)
        {
            // Needs the new indices in place, as the box is taken from the vertices they refer to.
            ComputeSubMeshBounds(range);
            NotifyBoundsChanged();
        }
    }
    if ((options & kResetCollision) != 0)
        m_CollisionCache.MarkDirty();
    SetChannelsDirty(0, true);
    return true;
}

bool Mesh::SetTrianglesChecked(const uint32_t* indices, uint32_t count, uint32_t subMesh, uint32_t topology)
{
    return SetTriangles(indices, count, subMesh, topology, kResetCollision);
}

bool Mesh::SetTriangles16Bit(const uint16_t* indices, uint32_t count, uint32_t subMesh, uint32_t topology)
{
    return SetTriangles(indices, count, subMesh, topology, kResetCollision | kIndices16Bit);
}

// Replaces one sub-mesh's slice of the common index buffer. Take sub-meshes of 6 and 3 indices, 18
// bytes in all: giving the first one 9 indices grows the buffer to 24 bytes, moves the 6 tail
// bytes from offset 12 to 18, and sets the second's firstByte to 18. The caller must have unshared
// the record and checked subMesh.
void Mesh::SetIndexData(uint32_t subMesh, uint32_t count, const void* indices, uint32_t topology, uint32_t options)
{
    dynamic_array<uint8_t>& buffer = m_SharedData->m_IndexBuffer;
    dynamic_array<SubMesh>& subMeshes = m_SharedData->m_SubMeshes;
    SubMesh& range = subMeshes[subMesh];
    // Both values are clamped to the buffer, so a sub-mesh whose recorded range reaches past the
    // stored bytes can't make tail wrap below zero.
    const size_t begin = std::min<size_t>(range.firstByte, buffer.size());
    const size_t oldBytes = std::min<size_t>(size_t(range.indexCount) * 2, buffer.size() - begin);
    const size_t newBytes = size_t(count) * 2;
    const size_t tail = buffer.size() - begin - oldBytes;
    if (newBytes > oldBytes)
    {
        // When growing, the buffer is enlarged before the tail moves up. The gap is zeroed, so
        // reserved indices that nobody writes refer to vertex 0.
        buffer.resize_uninitialized(buffer.size() + newBytes - oldBytes, true);
        std::memmove(buffer.data() + begin + newBytes, buffer.data() + begin + oldBytes, tail);
        std::memset(buffer.data() + begin + oldBytes, 0, newBytes - oldBytes);
    }
    else if (newBytes < oldBytes)
    {
        // When shrinking, the tail moves down before the buffer is cut, or its last bytes would be
        // lost. memmove is needed since the two ranges can overlap.
        std::memmove(buffer.data() + begin + newBytes, buffer.data() + begin + oldBytes, tail);
        buffer.resize_uninitialized(buffer.size() - (oldBytes - newBytes));
    }
    range.firstByte = uint32_t(begin);
    range.indexCount = count;
    range.topology = topology;
    // Sub-meshes lie end to end in order, so each later start follows from its predecessor.
    // SetSubMeshCount depends on this when it cuts the buffer.
    for (size_t i = size_t(subMesh) + 1; i < subMeshes.size(); ++i)
        subMeshes[i].firstByte = subMeshes[i - 1].firstByte + 2 * subMeshes[i - 1].indexCount;

    if (indices == nullptr)
        return;
    uint16_t* out = reinterpret_cast<uint16_t*>(buffer.data() + begin);
    if ((options & kIndices16Bit) != 0)
        std::memcpy(out, indices, newBytes);
    else
    {
        const uint32_t* in = static_cast<const uint32_t*>(indices);
        // Narrowing keeps the value for any index below 65536, which holds for indices checked
        // against a vertex count within the limit of SetVertices.
        for (uint32_t i = 0; i < count; ++i)
            out[i] = uint16_t(in[i]);
    }
}

// subMesh must be an element of this mesh's own list, not a copy, because its index is worked out
// from its address. Used for reserved indices, where SetTriangles has no input to scan.
void Mesh::UpdateSubMeshVertexRange(SubMesh& subMesh) const
{
    const uint16_t* indices = GetSubMeshIndexPointer(uint32_t(&subMesh - m_SharedData->m_SubMeshes.begin()));
    if (subMesh.indexCount == 0 || indices == nullptr)
    {
        subMesh.firstVertex = 0;
        subMesh.vertexCount = 0;
        return;
    }
    uint32_t smallest = 0xFFFFFFFFu;
    uint32_t largest = 0;
    for (uint32_t i = 0; i < subMesh.indexCount; ++i)
    {
        smallest = std::min<uint32_t>(smallest, indices[i]);
        largest = std::max<uint32_t>(largest, indices[i]);
    }
    subMesh.firstVertex = smallest;
    subMesh.vertexCount = largest - smallest + 1;
}

// Returns the indices as stored, whatever the topology. The output is cleared even on failure, and
// a sub-mesh without stored indices succeeds with an empty list.
bool Mesh::GetIndices(uint32_t subMesh, dynamic_array<uint32_t>& out) const
{
    out.clear();
    if (subMesh >= GetSubMeshCount())
    {
        ErrorString("Failed getting indices. Submesh index is out of bounds.", GetInstanceID());
        return false;
    }
    const SubMesh& range = GetSubMesh(subMesh);
    const uint16_t* indices = GetSubMeshIndexPointer(subMesh);
    if (indices == nullptr)
        return true;
    out.resize_uninitialized(range.indexCount);
    for (uint32_t i = 0; i < range.indexCount; ++i)
        out[i] = indices[i];
    return true;
}

// Adds to the output without clearing it, which lets GetTrianglesAllSubMeshes collect several
// sub-meshes in one list. Quads and strips are converted to plain triangles; lines and points are
// refused.
bool Mesh::AppendTriangles(uint32_t subMesh, dynamic_array<uint32_t>& out) const
{
    if (subMesh >= GetSubMeshCount())
    {
        ErrorString("Failed getting triangles. Submesh index is out of bounds.", GetInstanceID());
        return false;
    }
    const SubMesh& range = GetSubMesh(subMesh);
    if (range.topology == kPrimitiveLines || range.topology == kPrimitiveLineStrip ||
        range.topology == kPrimitivePoints)
    {
        ErrorString("Failed getting triangles. Submesh topology is lines or points.", GetInstanceID());
        return false;
    }
    const uint16_t* indices = GetSubMeshIndexPointer(subMesh);
    if (indices == nullptr)
        return true;
    const uint32_t n = range.indexCount;
    switch (range.topology)
    {
    case kPrimitiveTriangles:
        for (uint32_t i = 0; i < n; ++i)
            out.push_back(indices[i]);
        break;
    case kPrimitiveQuads:
        // A quad 0, 1, 2, 3 becomes the triangles 0, 1, 2 and 0, 2, 3. One to three leftover
        // indices at the end are ignored.
        for (uint32_t q = 0; q + 4 <= n; q += 4)
        {
            const uint32_t a = indices[q], b = indices[q + 1], c = indices[q + 2], d = indices[q + 3];
            for (uint32_t value : {a, b, c, a, c, d})
                out.push_back(value);
        }
        break;
    case kPrimitiveTriangleStrip:
        // Written as k + 2 < n because n - 2 would wrap around for strips of fewer than two
        // indices.
        for (uint32_t k = 0; k + 2 < n; ++k)
        {
            const uint32_t a = indices[k], b = indices[k + 1], c = indices[k + 2];
            // A triangle with a repeated index has no area; strips use such triangles to join
            // separate parts. Skipping it doesn't disturb the winding, which depends on k and not
            // on the number of triangles written.
            if (a == b || b == c || a == c)
                continue;
            // Every second triangle of a strip runs the other way round, so its first two corners
            // are swapped. The strip 0, 1, 2, 3 gives 0, 1, 2 and then 2, 1, 3.
            if ((k & 1) == 0)
                for (uint32_t value : {a, b, c})
                    out.push_back(value);
            else
                for (uint32_t value : {b, a, c})
                    out.push_back(value);
        }
        break;
    default:
        break;
    }
    return true;
}

// The result of each call is ignored: a sub-mesh of lines or points logs its error, adds nothing,
// and the others are still collected.
void Mesh::GetTrianglesAllSubMeshes(dynamic_array<uint32_t>& out) const
{
    out.clear();
    for (uint32_t i = 0; i < GetSubMeshCount(); ++i)
        AppendTriangles(i, out);
}

void Mesh::SetSubMeshCount(uint32_t count, bool recalculateBounds)
{
    UnshareMeshData();
    dynamic_array<SubMesh>& subMeshes = m_SharedData->m_SubMeshes;
    dynamic_array<uint8_t>& buffer = m_SharedData->m_IndexBuffer;
    const uint32_t current = uint32_t(subMeshes.size());
    if (count == 0)
    {
        buffer.clear();
        subMeshes.clear();
    }
    else if (count < current)
    {
        // The first dropped sub-mesh begins where the last kept one ends, so cutting there removes
        // exactly the indices of the dropped ones. This must be read before the list is shortened.
        buffer.resize_uninitialized(std::min<size_t>(subMeshes[count].firstByte, buffer.size()));
        subMeshes.resize_uninitialized(count);
    }
    else if (count > current)
    {
        // New sub-meshes are empty and start at the end of the buffer, which keeps the end-to-end
        // order for a later SetIndexData.
        SubMesh empty = {};
        empty.topology = kPrimitiveTriangles;
        empty.firstByte = uint32_t(buffer.size());
        subMeshes.ResizeWithValue(count, empty);
        if (recalculateBounds)
        {
            ComputeBounds();
            NotifyBoundsChanged();
        }
    }
}

// Null means there is nothing to read: no index data, a sub-mesh number out of range, or an empty
// sub-mesh starting at the very end of the buffer. Any edit of the indices can invalidate the
// pointer.
const uint16_t* Mesh::GetSubMeshIndexPointer(uint32_t subMesh) const
{
    const dynamic_array<uint8_t>& buffer = m_SharedData->m_IndexBuffer;
    if (buffer.empty() || subMesh >= GetSubMeshCount() || GetSubMesh(subMesh).firstByte >= buffer.size())
        return nullptr;
    return reinterpret_cast<const uint16_t*>(buffer.data() + GetSubMesh(subMesh).firstByte);
}

uint32_t Mesh::GetPrimitiveCount() const
{
    uint32_t total = 0;
    // The leading colons are needed to reach the free function, which the member of the same name
    // hides.
    for (const SubMesh& range : m_SharedData->m_SubMeshes)
        total += ::GetPrimitiveCount(range.indexCount, range.topology, true);
    return total;
}

// Swaps the two bytes of each index in place, so 0x1234 becomes 0x3412 and a second call restores
// it.
void Mesh::SwapIndexByteOrder()
{
    UnshareMeshData();
    uint16_t* indices = m_SharedData->GetIndices();
    const uint32_t count = m_SharedData->GetIndexCount();
    for (uint32_t i = 0; i < count; ++i)
        indices[i] = uint16_t((indices[i] >> 8) | (indices[i] << 8));
}

// ---- bounds --------------------------------------------------------------------------------------

void Mesh::ComputeBounds()
{
    // Also writes the boxes of the sub-meshes, which live in the shared record, so callers unshare
    // first. Without vertices, or with positions not stored as three floats, the mesh gets a zero
    // box at the origin.
    const VertexData& data = GetVertexData();
    const uint32_t count = data.GetVertexCount();
    StrideIterator<Vector3f> position = data.MakeStrideIterator<Vector3f>(kShaderChannelVertex, kChannelFormatFloat, 3);
    if (count == 0 || position.IsNull())
        m_LocalAABB = AABB(Vector3f::zero, Vector3f::zero);
    else
    {
        MinMaxAABB box = MinMaxAABB::Empty();
        StrideIterator<Vector3f> end = data.MakeEndIterator<Vector3f>(kShaderChannelVertex, kChannelFormatFloat, 3);
        for (StrideIterator<Vector3f> it = position; it != end; ++it)
            box.Encapsulate(*it);
        // Shape vertices are offsets from their base vertex. The box takes in each base plus
        // offset, one at a time; sums of several shapes on the same vertex aren't covered. An
        // index past the vertices is skipped.
        for (const BlendShapeVertex& shapeVertex : m_Shapes.vertices)
        {
            if (shapeVertex.index < count)
                box.Encapsulate(
                    data.MakeStrideIterator<Vector3f>(kShaderChannelVertex, kChannelFormatFloat, 3, shapeVertex.index)
                        .
                        operator*() +
                    shapeVertex.vertex);
        }
        m_LocalAABB = BoxFromMinMax(box.m_Min, box.m_Max);
    }
    for (SubMesh& range : m_SharedData->m_SubMeshes)
        ComputeSubMeshBounds(range);
}

// As in UpdateSubMeshVertexRange, subMesh must be an element of the mesh's list. Blend shapes
// don't count here, so a sub-mesh can move outside this box while still inside the mesh's.
void Mesh::ComputeSubMeshBounds(SubMesh& subMesh) const
{
    const VertexData& data = GetVertexData();
    const uint16_t* indices = GetSubMeshIndexPointer(uint32_t(&subMesh - m_SharedData->m_SubMeshes.begin()));
    StrideIterator<Vector3f> positions =
        data.MakeStrideIterator<Vector3f>(kShaderChannelVertex, kChannelFormatFloat, 3);
    subMesh.localAABB = AABB(Vector3f::zero, Vector3f::zero);
    if (subMesh.indexCount == 0 || indices == nullptr || positions.IsNull())
        return;
    MinMaxAABB box = MinMaxAABB::Empty();
    // Guards against turning the inverted start box into an AABB when every index was out of
    // range; the zero box set above stays in that case.
    bool any = false;
    for (uint32_t i = 0; i < subMesh.indexCount; ++i)
    {
        if (indices[i] >= data.GetVertexCount())
            continue;
        box.Encapsulate(
            *reinterpret_cast<const Vector3f*>(positions.GetPointer() + size_t(indices[i]) * positions.GetStride()));
        any = true;
    }
    if (any)
        subMesh.localAABB = BoxFromMinMax(box.m_Min, box.m_Max);
}

void Mesh::NotifyBoundsChanged()
{
    MessageData data(this, 0);
    m_Users.SendMessageToUsers(kOnDidModifyMeshBounds, data);
    // Walks a copy, so listeners may add or remove themselves during the call.
    dynamic_array<MeshListener*> listeners(m_Listeners);
    for (MeshListener* listener : listeners)
        listener->OnAssetBoundsChanged();
}

// Sets the mesh's box only; the sub-mesh boxes keep their values. m_LocalAABB belongs to this mesh
// and not to the shared record, so no unsharing is needed.
void Mesh::SetBounds(const AABB& bounds)
{
    m_LocalAABB = bounds;
    NotifyBoundsChanged();
}

void Mesh::RecalculateBounds()
{
    UnshareMeshData();
    ComputeBounds();
    NotifyBoundsChanged();
}

// ---- whole-mesh edits ----------------------------------------------------------------------------

void Mesh::WaitForUsersSkinningJobs()
{
    for (size_t i = 0; i < m_Users.size(); ++i)
    {
        Object* user = m_Users.GetUserOwner(i);
        if (user != nullptr && user->IsDerivedFrom(kClassSkinnedMeshRenderer))
            static_cast<SkinnedMeshRenderer*>(user)->WaitForSkinningJob();
    }
}

void Mesh::Clear(bool keepVertexLayout)
{
    WaitForUsersSkinningJobs();
    UnshareMeshData();
    // Read before the vertices go, since SetChannelsDirty at the end must report the channels that
    // were there.
    const uint32_t oldChannels = GetAvailableChannels();
    m_SharedData->m_SubMeshes.clear();
    m_SharedData->m_SubMeshes.push_back(SubMesh{});
    m_Shapes.Clear();
    m_SharedData->m_IndexBuffer.clear();
    if (GetVertexCount() > 0)
    {
        // Keeping the layout leaves the channel set in place with zero vertices. Otherwise the
        // data is swapped into a local that frees it at the end of the block, and the channels are
        // gone too.
        if (keepVertexLayout)
            ResizeVertexData(0, oldChannels, 0, GetDefaultChannelFormats());
        else
        {
            VertexData empty;
            m_SharedData->m_VertexData.Swap(empty);
            m_StateBits |= kVerticesDirty;
        }
    }
    m_SharedData->m_Skin.ClearAndDeallocate();
    m_StateBits &= uint8_t(~kColorsInDeviceOrder);
    ClearSkinCaches();
    SetChannelsDirty(oldChannels, true);
}

// Makes this mesh a transformed copy of source, which may be this mesh itself. The added reference
// raises the record's count to at least 2 if both use the same one, so UnshareMeshData then has to
// copy and sourceData stays untouched.
void Mesh::CopyTransformed(const Mesh& source, const Matrix4x4f& matrix)
{
    const bool sharesData = m_SharedData == source.m_SharedData;
    // Holding the source's record keeps it unchanged while this mesh (maybe the source) is edited.
    SharedMeshData* sourceData = source.AcquireSharedMeshData();
    const uint8_t sourceState = source.m_StateBits;
    const AABB sourceBounds = source.m_LocalAABB;
    UnshareMeshData();

    VertexData copy(sourceData->m_VertexData);
    m_SharedData->m_VertexData.Swap(copy);
    VertexData& data = m_SharedData->m_VertexData;
    const uint32_t count = data.GetVertexCount();

    // Only positions stored as three floats are transformed; for another format the iterator is
    // null and the values are copied as they are. Normals and tangents are handled likewise.
    StrideIterator<Vector3f> position = data.MakeStrideIterator<Vector3f>(kShaderChannelVertex, kChannelFormatFloat, 3);
    if (!position.IsNull())
    {
        for (uint32_t v = 0; v < count; ++v, ++position)
            *position = matrix.MultiplyPoint3(*position);
    }
    Matrix3x3f normalMatrix;
    normalMatrix.FromMatrix4x4(matrix);
    Matrix3x3f tangentMatrix = normalMatrix;
    // Normals need the inverse transpose to stay perpendicular under uneven scale. With x scaled
    // by 2, the surface direction (1, -1, 0) becomes (2, -1, 0) and the normal (1, 1, 0) becomes
    // (0.5, 1, 0), whose dot product is 0. Tangents lie in the surface and use the plain matrix,
    // copied beforehand because the inversion works in place.
    normalMatrix.InvertTranspose();
    StrideIterator<Vector3f> normal = data.MakeStrideIterator<Vector3f>(kShaderChannelNormal, kChannelFormatFloat, 3);
    if (!normal.IsNull())
    {
        for (uint32_t v = 0; v < count; ++v, ++normal)
            *normal = NormalizeOrZero(normalMatrix.MultiplyVector3(*normal));
    }
    StrideIterator<Vector4f> tangent = data.MakeStrideIterator<Vector4f>(kShaderChannelTangent, kChannelFormatFloat, 4);
    if (!tangent.IsNull())
    {
        for (uint32_t v = 0; v < count; ++v, ++tangent)
        {
            const Vector3f xyz =
                NormalizeOrZero(tangentMatrix.MultiplyVector3(Vector3f(tangent->x, tangent->y, tangent->z)));
            *tangent = Vector4f(xyz, tangent->w);
        }
    }
    // When the record was common to both, the copy made by UnshareMeshData already holds the
    // indices, sub-meshes and skin.
    if (!sharesData)
    {
        m_SharedData->m_IndexBuffer = sourceData->m_IndexBuffer;
        m_SharedData->m_SubMeshes = sourceData->m_SubMeshes;
        m_SharedData->m_Skin = sourceData->m_Skin;
    }
    // Drops the reference taken above. If this was the last one the record is freed, so sourceData
    // must not be used below.
    sourceData->Release(kMemVertexData);

    m_StateBits = uint8_t((m_StateBits & ~kColorsInDeviceOrder) | (sourceState & kColorsInDeviceOrder));
    m_LocalAABB = sourceBounds;
    m_CollisionCache.MarkDirty();
    SetChannelsDirty(data.GetChannelMask(), true);
    ClearSkinCaches();
}

// Call after the skin changes. It writes to the shared record, so the caller must have unshared
// it.
void Mesh::ClearSkinCaches()
{
    m_CachedBonesAABB.clear();
    m_SharedData->m_Skin2.clear();
    m_SharedData->m_Skin1.clear();
    m_LargestBoneIndex = -1;
    DeleteSkinBuffers();
}

void Mesh::DeleteSkinBuffers()
{
    // The pointers are nulled even without a device, so no later call can hand them to
    // DeleteVertexBuffer again.
    GfxDevice* device = PeekGfxDevice();
    for (VertexBuffer*& buffer : m_SkinBuffers)
    {
        if (buffer != nullptr && device != nullptr)
            device->DeleteVertexBuffer(buffer);
        buffer = nullptr;
    }
}

// ---- device buffers and listeners ----------------------------------------------------------------

void Mesh::UnloadFromDevice()
{
    // Without a device nothing can be deleted, and the pointers are simply dropped.
    GfxDevice* device = PeekGfxDevice();
    if (device != nullptr)
    {
        if (m_IndexBuffer != nullptr)
            device->DeleteIndexBuffer(m_IndexBuffer);
        for (VertexStreamSource& stream : m_VertexStreams)
        {
            if (stream.buffer != nullptr)
                device->DeleteVertexBuffer(stream.buffer);
        }
        for (VertexBuffer* buffer : m_SkinBuffers)
        {
            if (buffer != nullptr)
                device->DeleteVertexBuffer(buffer);
        }
    }
    m_IndexBuffer = nullptr;
    for (VertexStreamSource& stream : m_VertexStreams)
        stream = VertexStreamSource{};
    for (VertexBuffer*& buffer : m_SkinBuffers)
        buffer = nullptr;
    m_VertexFormat = nullptr;
    // The device holds neither vertices nor indices now, so both count as changed even though the
    // CPU data is the same.
    m_StateBits |= kVerticesDirty | kIndicesDirty;
}

// Device buffers are dropped only if the mesh is readable or keeps both vertices and indices.
// Otherwise the device may hold the only copy, and unloading would lose it.
void Mesh::InvalidateCachedGraphicsData()
{
    if (m_IsReadable || (m_KeepVertices && m_KeepIndices))
        UnloadFromDevice();
}

void Mesh::AddListener(MeshListener* listener)
{
    // A listener is stored once however often it is added, so a single RemoveListener is enough.
    // The list doesn't own its listeners, which must remove themselves before they are destroyed.
    if (std::find(m_Listeners.begin(), m_Listeners.end(), listener) == m_Listeners.end())
        m_Listeners.push_back(listener);
}

void Mesh::RemoveListener(MeshListener* listener)
{
    // Removing a listener that isn't registered does nothing, which CleanupBeforeDelete relies on
    // after clearing the list.
    MeshListener** found = std::find(m_Listeners.begin(), m_Listeners.end(), listener);
    if (found != m_Listeners.end())
        m_Listeners.erase(found);
}

void AttachMeshClass()
{
    // Registers how to create a Mesh and its size under its class ID.
    AttachClassImplementation(kClassMesh, {&ProduceClassInstance<Mesh>, int(sizeof(Mesh)), nullptr, nullptr, nullptr});
}

/*
 * Reads precomputed lighting data from a stream into heap objects, checks them, frees them and
 * answers queries on them. A reader checks the framing where its kind has one, fills the head,
 * reads the blocks in file order and compares block lengths with the head. A failure after the
 * object exists goes through Discard, which frees the partly filled object and yields null. The
 * queries do not repeat the readers' checks, so they count on objects whose head and blocks agree.
 */
#include "Platform/GlobalIllumination/EnlightenData.h"

#include <cstring>

namespace Enlighten
{
namespace
{
const char kBlockLabel[] = "GI data block";
const char kObjectLabel[] = "GI data";

bool ReadBytes(Geo::IGeoStream& stream, void* destination, size_t size)
{
    return stream.Read(destination, 1, size) == size;
}

// Consumes the first eight bytes, so the stream then stands at the kind's head.
bool ReadFraming(Geo::IGeoStream& stream, uint32_t version)
{
    uint32_t word[2];
    return ReadBytes(stream, word, sizeof(word)) && word[0] == kDataMagic && word[1] == version;
}

// Whether length bytes are left in the stream: its last byte must be readable. A failed probe leaves
// the stream not ok, which is the reader's answer anyway.
bool BytesLeft(Geo::IGeoStream& stream, int32_t length)
{
    // Without this, a zero length would probe the byte before the current position.
    if (length == 0)
        return true;
    const uint64_t start = stream.GetPosition();
    uint8_t last;
    // At position 100 with length 8 this probes byte 107, then returns to 100. Callers do this
    // before allocating, so a corrupt length cannot ask for a huge block.
    stream.SetPosition(start + uint64_t(length) - 1);
    const bool present = ReadBytes(stream, &last, 1);
    stream.SetPosition(start);
    return present;
}

// Resets the block as well, so no dangling pointer or stale length stays behind.
void FreeBlock(DataBlock& block)
{
    Geo::AlignedFree(block.data, kBlockLabel);
    block = DataBlock();
}

// Reads one block; kept blocks get their bytes, others are read past. False for a negative length or
// one longer than what is left.
bool ReadBlock(Geo::IGeoStream& stream, bool keep, DataBlock& block)
{
    uint16_t tag[2];
    int32_t length;
    if (!ReadBytes(stream, tag, sizeof(tag)) || !ReadBytes(stream, &length, sizeof(length)) || length < 0 ||
        !BytesLeft(stream, length))
        return false;
    // A dropped block keeps its null data and zero length, but the stream must still move past its
    // bytes to reach the next tag.
    if (!keep)
        return stream.SetPosition(stream.GetPosition() + uint64_t(length));
    if (length == 0)
        return true;
    block.data = Geo::AlignedMalloc(size_t(length), 16, kBlockLabel);
    if (block.data == nullptr)
        return false;
    // Set before the read: if that fails, the block already belongs to the caller's object and is
    // freed with it.
    block.length = length;
    return ReadBytes(stream, block.data, size_t(length));
}

bool Selected(uint32_t selection, int bit)
{
    return (selection >> bit & 1u) != 0;
}

template <class T> T* NewData()
{
    return Geo::GeoNew<T>(kObjectLabel);
}

// Picks the FreeData overload for the type and returns a typed null, so a reader can free and fail
// in one expression.
template <class T> T* Discard(T* data)
{
    FreeData(data);
    return nullptr;
}

bool IsCount(int32_t count)
{
    return count >= 0;
}

// Multiplies in 64 bits, so 65536 x 65536 is refused instead of wrapping to 0. Zero sizes pass.
bool SizeFits(int32_t width, int32_t height)
{
    return width >= 0 && height >= 0 && int64_t(width) * height <= INT32_MAX;
}
} // namespace

InputWorkspace* ReadInputWorkspace(Geo::IGeoStream& stream, uint32_t selection)
{
    if (!ReadFraming(stream, kInputWorkspaceVersion))
        return nullptr;
    InputWorkspace* data = NewData<InputWorkspace>();
    if (data == nullptr)
        return nullptr;
    bool read = ReadBytes(stream, &data->pointCount, 4) && ReadBytes(stream, data->head, sizeof(data->head)) &&
                ReadBlock(stream, true, data->main);
    // Unselected blocks go through ReadBlock too, since the blocks follow one another without an
    // index.
    for (int i = 0; read && i < 5; ++i)
        read = ReadBlock(stream, Selected(selection, i), data->optional[i]);
    // An InputPoint is six floats, 24 bytes, so 10 points need a main block of exactly 240 bytes.
    // GetInputWorkspaceDebugPoint relies on this when it checks an index against pointCount alone.
    const bool consistent = read && IsCount(data->pointCount) &&
                            int64_t(data->main.length) == int64_t(data->pointCount) * int64_t(sizeof(InputPoint));
    return consistent && stream.IsOk() ? data : Discard(data);
}

VisibilityData* ReadVisibilityData(Geo::IGeoStream& stream)
{
    int32_t length;
    if (!ReadBytes(stream, &length, 4) || length < 0 || !BytesLeft(stream, length))
        return nullptr;
    VisibilityData* data = NewData<VisibilityData>();
    if (data == nullptr)
        return nullptr;
    // A zero length is valid and gives an object with an empty block.
    if (length > 0)
    {
        data->block.data = Geo::AlignedMalloc(size_t(length), 16, kBlockLabel);
        data->block.length = data->block.data != nullptr ? length : 0;
        if (data->block.data == nullptr || !ReadBytes(stream, data->block.data, size_t(length)))
            return Discard(data);
    }
    return stream.IsOk() ? data : Discard(data);
}

AlbedoWorkspace* ReadAlbedoWorkspace(Geo::IGeoStream& stream, uint32_t selection)
{
    if (!ReadFraming(stream, kAlbedoWorkspaceVersion))
        return nullptr;
    AlbedoWorkspace* data = NewData<AlbedoWorkspace>();
    if (data == nullptr)
        return nullptr;
    // The 16 bytes fill albedoWidth, albedoHeight, materialCount and reserved in one read, so
    // these four must stay adjacent and in file order.
    const bool read = ReadBytes(stream, &data->albedoWidth, 16) && ReadBlock(stream, true, data->main) &&
                      ReadBlock(stream, Selected(selection, 0), data->optional);
    const bool consistent = read && SizeFits(data->albedoWidth, data->albedoHeight) &&
                            IsCount(data->materialCount) &&
                            int64_t(data->main.length) == int64_t(data->albedoWidth) * data->albedoHeight * 4;
    return consistent && stream.IsOk() ? data : Discard(data);
}

namespace
{
// Proves that the texel and link indices stay inside the main block, so code that follows them
// needs no bounds checks of its own.
bool LinksConsistent(const RadSystemCore& core)
{
    const int64_t texels = int64_t(core.outputWidth) * core.outputHeight;
    // What remains after the texels must be whole links. A 2 x 2 output with a 152-byte block
    // leaves 152 - 4 * 32 = 24 bytes, which is 3 links.
    const int64_t linkBytes = int64_t(core.main.length) - texels * int64_t(sizeof(OutputTexel));
    if (linkBytes < 0 || linkBytes % int64_t(sizeof(FormFactorLink)) != 0)
        return false;
    const int64_t links = linkBytes / int64_t(sizeof(FormFactorLink));
    for (int64_t t = 0; t < texels; ++t)
    {
        const OutputTexel& texel = core.GetTexels()[t];
        // The sum is taken in 64 bits, so a large firstLink plus linkCount cannot overflow and
        // slip under the limit.
        if (texel.firstLink < 0 || texel.linkCount < 0 || int64_t(texel.firstLink) + texel.linkCount > links)
            return false;
    }
    const FormFactorLink* link = core.GetLinks();
    for (int64_t i = 0; i < links; ++i)
        if (link[i].inputPoint < 0 || link[i].inputPoint >= core.inputPointCount)
            return false;
    return true;
}
} // namespace

RadSystemCore* ReadRadSystemCore(Geo::IGeoStream& stream, uint32_t selection)
{
    if (!ReadFraming(stream, kRadSystemCoreVersion))
        return nullptr;
    RadSystemCore* data = NewData<RadSystemCore>();
    if (data == nullptr)
        return nullptr;
    // The 20 bytes cover the five int32 fields from outputWidth to inputPointCount, which must
    // stay adjacent.
    bool read = ReadBytes(stream, &data->guid, 16) && ReadBytes(stream, &data->outputWidth, 20) &&
                ReadBytes(stream, data->reserved, sizeof(data->reserved)) && ReadBlock(stream, true, data->main);
    for (int i = 0; read && i < 2; ++i)
        read = ReadBlock(stream, Selected(selection, i), data->optional[i]);
    // The order matters: LinksConsistent walks the texels and links, so it runs last, once the
    // reads have succeeded and the sizes are known to be non-negative and bounded.
    if (!read || !stream.IsOk() || !SizeFits(data->outputWidth, data->outputHeight) ||
        !SizeFits(data->albedoWidth, data->albedoHeight) || !IsCount(data->inputPointCount) || !LinksConsistent(*data))
        return Discard(data);
    // The link count is not stored in the file; it follows from the main block's length, which
    // LinksConsistent has shown to divide evenly.
    data->linkCount = int32_t((int64_t(data->main.length) - int64_t(data->outputWidth) * data->outputHeight *
                                                                int64_t(sizeof(OutputTexel))) /
                              int64_t(sizeof(FormFactorLink)));
    return data;
}

RadProbeSetCore* ReadRadProbeSetCore(Geo::IGeoStream& stream, uint32_t selection)
{
    // Maps a block's place in the file to its selection bit: a selection of 2 (bit 1 alone) keeps
    // blocks[2], not blocks[1].
    static const int kFileOrderBits[5] = {0, 3, 1, 2, 4};
    if (!ReadFraming(stream, kRadProbeSetCoreVersion))
        return nullptr;
    RadProbeSetCore* data = NewData<RadProbeSetCore>();
    if (data == nullptr)
        return nullptr;
    bool read = ReadBytes(stream, &data->guid, 16) && ReadBytes(stream, &data->probeCount, 4) &&
                ReadBytes(stream, data->reserved, sizeof(data->reserved));
    for (int i = 0; read && i < 5; ++i)
        read = ReadBlock(stream, Selected(selection, kFileOrderBits[i]), data->blocks[i]);
    // Three floats make 12 bytes per probe. With no position data held there is no length to
    // compare, so the test passes.
    const bool positions = data->blocks[0].data == nullptr ||
                           int64_t(data->blocks[0].length) == int64_t(data->probeCount) * 12;
    return read && stream.IsOk() && IsCount(data->probeCount) && positions ? data : Discard(data);
}

void FreeData(InputWorkspace* data)
{
    if (data == nullptr)
        return;
    FreeBlock(data->main);
    for (DataBlock& block : data->optional)
        FreeBlock(block);
    Geo::GeoDelete(data, kObjectLabel);
}

void FreeData(VisibilityData* data)
{
    if (data == nullptr)
        return;
    FreeBlock(data->block);
    Geo::GeoDelete(data, kObjectLabel);
}

void FreeData(AlbedoWorkspace* data)
{
    if (data == nullptr)
        return;
    FreeBlock(data->main);
    FreeBlock(data->optional);
    Geo::GeoDelete(data, kObjectLabel);
}

void FreeData(RadSystemCore* data)
{
    if (data == nullptr)
        return;
    FreeBlock(data->main);
    for (DataBlock& block : data->optional)
        FreeBlock(block);
    Geo::GeoDelete(data, kObjectLabel);
}

void FreeData(RadProbeSetCore* data)
{
    if (data == nullptr)
        return;
    for (DataBlock& block : data->blocks)
        FreeBlock(block);
    Geo::GeoDelete(data, kObjectLabel);
}

bool GetTextureAlbedoSize(const RadSystemCore& core, int32_t& width, int32_t& height)
{
    width = core.albedoWidth;
    height = core.albedoHeight;
    return true;
}

int32_t CalcMaterialGuidsLookupWorkspaceSize(const AlbedoWorkspace& workspace)
{
    // The scratch marks the texels of the material before any is written.
    return workspace.main.data != nullptr ? workspace.main.length / 4 : -1;
}

// Works in two passes over the texels, marking first and writing second. The scratch needs one
// byte per texel, the size CalcMaterialGuidsLookupWorkspaceSize gives; only its pointer is checked
// here. A material that no texel uses changes nothing and still returns true.
bool UpdateMaterialInAlbedoTextures(const AlbedoWorkspace& workspace, uint8_t* albedo, uint8_t* emission,
                                    int32_t width, int32_t height, uint32_t materialId, const uint8_t colour[4],
                                    void* workspaceMemory)
{
    if (workspace.main.data == nullptr || workspaceMemory == nullptr || width != workspace.albedoWidth ||
        height != workspace.albedoHeight)
        return false;
    const int64_t texels = int64_t(width) * height;
    const uint32_t* material = workspace.GetTexelMaterials();
    uint8_t* marked = static_cast<uint8_t*>(workspaceMemory);
    for (int64_t t = 0; t < texels; ++t)
        marked[t] = material[t] == materialId;
    for (int64_t t = 0; t < texels; ++t)
    {
        if (!marked[t])
            continue;
        // Either target may be null and is then skipped. Both are addressed as tightly packed rows
        // of four bytes per texel, with no row pitch.
        if (albedo != nullptr)
            std::memcpy(albedo + t * 4, colour, 4);
        if (emission != nullptr)
            std::memcpy(emission + t * 4, colour, 4);
    }
    return true;
}

int32_t GetNumberOfPointsInInputWorkspace(const InputWorkspace& workspace)
{
    return workspace.pointCount;
}

// Leaves point untouched when the index is refused.
bool GetInputWorkspaceDebugPoint(const InputWorkspace& workspace, int32_t index, InputPoint& point)
{
    if (index < 0 || index >= workspace.pointCount)
        return false;
    point = workspace.GetPoints()[index];
    return true;
}
} // namespace Enlighten

/*
 * Sends meshes through the stream writer and readers, and assembles a mesh's stored bytes by hand
 * so that tests can feed a reader values that contradict each other. The two public read functions
 * share one template and differ in reader type and flags. BuildMeshImage emits counts, values and
 * padding but no field names, so its sequence has to match what the mesh transfer reads: one
 * misplaced field shifts the rest.
 */
#include "Tests/Runtime/Meshes/MeshTransferTestSupport.h"

#include <cstring>

#include "Runtime/Serialization/BlockMemoryCacheWriter.h"
#include "Tests/Runtime/Serialization/SerializationTestSupport.h"

std::vector<uint8_t> WriteMeshStreamed(Mesh& mesh, TransferFlags flags)
{
    std::vector<uint8_t> bytes = StreamedBytes([&](StreamedWriter& w) { mesh.TransferStreamedWrite(w); }, flags);
    return bytes;
}

namespace
{
template <class Reader>
bool ReadMeshWith(Mesh& mesh, const std::vector<uint8_t>& bytes, TransferFlags flags)
{
    ByteVectorCacher cacher(bytes);
    Reader reader(flags, kMemBaseObject);
    reader.GetCachedReader().InitRead(cacher, 0, bytes.size());
    if constexpr (std::is_same_v<Reader, StreamedReader>)
        mesh.TransferStreamedRead(reader);
    else
        mesh.TransferSwappedRead(reader);
    // The failure flag is taken before EndRead, whose returned position must equal the image size,
    // so unread trailing bytes also give false.
    const bool failed = reader.GetCachedReader().HasFailed();
    return reader.GetCachedReader().EndRead() == bytes.size() && !failed;
}

class ImageWriter
{
public:
    explicit ImageWriter(bool swap) : m_Swap(swap) {}
    void U32(uint32_t value)
    {
        if (m_Swap)
            value = __builtin_bswap32(value);
        Raw(&value, 4);
    }
    void F32(float value)
    {
        // Copying the bits into an integer gives a float the same byte swap as U32.
        uint32_t word;
        std::memcpy(&word, &value, 4);
        U32(word);
    }
    void U8(uint8_t value) { bytes.push_back(value); }
    void Raw(const void* data, size_t size)
    {
        const uint8_t* p = static_cast<const uint8_t*>(data);
        bytes.insert(bytes.end(), p, p + size);
    }
    void Align()
    {
        // Padding counts from the start of the image: "image" takes 4 + 5 bytes, then 3 zeros, 12
        // in total.
        while (bytes.size() % 4 != 0)
            bytes.push_back(0);
    }
    void String(const std::string& text)
    {
        U32(uint32_t(text.size()));
        Raw(text.data(), text.size());
        Align();
    }
    void EmptyFloatVector()
    {
        // Four words, one byte and padding make 20 bytes; the integer form below has no floats and
        // takes 12.
        U32(0);
        F32(0);
        F32(0);
        U32(0);
        U8(0);
        Align();
    }
    void EmptyIntVector()
    {
        U32(0);
        U32(0);
        U8(0);
        Align();
    }
    std::vector<uint8_t> bytes;

private:
    bool m_Swap;
};
} // namespace

bool ReadMeshStreamed(Mesh& mesh, const std::vector<uint8_t>& bytes, TransferFlags flags)
{
    return ReadMeshWith<StreamedReader>(mesh, bytes, flags);
}

bool ReadMeshSwapped(Mesh& mesh, const std::vector<uint8_t>& bytes)
{
    return ReadMeshWith<SwappedReader>(mesh, bytes, kTransferByteSwapped);
}

std::vector<uint8_t> BuildMeshImage(const StoredMeshFields& fields, bool swap)
{
    ImageWriter out(swap);
    out.String(fields.name);
    out.U32(uint32_t(fields.subMeshes.size()));
    for (const auto& subMesh : fields.subMeshes)
    {
        // Five words and six floats make the 44-byte sub-mesh record.
        for (uint32_t value : subMesh)
            out.U32(value);
        for (int i = 0; i < 6; ++i)
            out.F32(0);
    }
    out.U32(uint32_t(fields.shapeVertexIndices.size()));
    for (uint32_t index : fields.shapeVertexIndices)
    {
        for (int i = 0; i < 9; ++i)
            out.F32(0);
        out.U32(index);
    }
    out.U32(uint32_t(fields.shapeFrames.size()));
    for (const auto& frame : fields.shapeFrames)
    {
        out.U32(frame[0]);
        out.U32(frame[1]);
        out.U8(1);
        out.U8(0);
        out.Align();
    }
    out.U32(uint32_t(fields.shapeChannels.size()));
    for (const auto& channel : fields.shapeChannels)
    {
        out.String("shape");
        out.U32(7);
        out.U32(uint32_t(channel[0]));
        out.U32(uint32_t(channel[1]));
    }
    out.U32(uint32_t(fields.fullWeights.size()));
    for (float weight : fields.fullWeights)
        out.F32(weight);
    out.U32(0); // bind poses
    out.U32(0); // bone name hashes
    out.U32(0); // root bone name hash
    out.U8(fields.compression);
    out.U8(1);
    out.U8(0);
    out.U8(0);
    out.Align();

    // The count is in bytes: three indices store 6, and Align then adds 2.
    out.U32(uint32_t(fields.indices.size() * 2));
    for (uint16_t index : fields.indices)
    {
        // Raw does not swap, so each 16-bit index is turned round here: 0x0001 becomes 0x0100.
        const uint16_t stored = swap ? uint16_t((index >> 8) | (index << 8)) : index;
        out.Raw(&stored, 2);
    }
    out.Align();
    out.U32(uint32_t(fields.skin.size()));
    for (const auto& influence : fields.skin)
    {
        for (int i = 0; i < 4; ++i)
            out.F32(influence[i]);
        // Going through int32_t keeps a negative bone index defined: -1 is stored as 0xFFFFFFFF.
        for (int i = 4; i < 8; ++i)
            out.U32(uint32_t(int32_t(influence[i])));
    }
    out.U32(fields.channels);
    out.U32(fields.vertexCount);
    out.U32(uint32_t(fields.table.size()));
    for (const auto& entry : fields.table)
        out.Raw(entry.data(), 4);
    // The override changes the stated size alone. The floats below are still written in full, so a
    // test that states 8 bytes must also cut vertexFloats to 2, or the later fields are read from
    // the wrong place.
    const uint32_t dataSize =
        fields.dataSizeOverride >= 0 ? uint32_t(fields.dataSizeOverride) : uint32_t(fields.vertexFloats.size() * 4);
    out.U32(dataSize);
    for (float value : fields.vertexFloats)
        out.F32(value);
    out.Align();

    // The order of float and integer forms matters because their lengths differ.
    for (int i = 0; i < 4; ++i)
        out.EmptyFloatVector();
    for (int i = 0; i < 3; ++i)
        out.EmptyIntVector();
    out.EmptyFloatVector();
    out.EmptyIntVector();
    out.EmptyIntVector();
    out.U32(0); // m_UVInfo
    for (int i = 0; i < 6; ++i)
        out.F32(0);
    out.U32(0); // usage flags
    out.U32(uint32_t(fields.bakedConvex.size()));
    out.Raw(fields.bakedConvex.data(), fields.bakedConvex.size());
    out.Align();
    out.U32(0); // baked triangles
    return out.bytes;
}

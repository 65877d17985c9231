// Loading meshes from their stored form beside plain memory copies of the same payload.
//
//   BM_PlainLoadLargeMesh        the plain streamed read of one 65,025-vertex mesh (a 255 x 255 grid:
//                                position, normal, uv0; 387,096 16-bit indices) into a mesh; reports
//                                nanoseconds per vertex through items (goal: within 2x the peer)
//   BM_MemcpyLargeMeshPeer       memcpy of the same stored bytes
//   BM_PlainLoadSmallMeshes      1,000 small meshes (24-vertex boxes) read one after another from one
//                                buffer, as from one file
//   BM_MemcpySmallMeshesPeer     memcpy of the same bytes, one mesh image at a time
//   BM_UnpackLevel2LargeMesh     the same large mesh stored at compression level 2: the read with the
//                                unpacking, in vertices per second beside the plain read
#include <cstring>
#include <vector>

#include <benchmark/benchmark.h>

#include "Runtime/Core/Memory/Memory.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Serialization/BlockMemoryCacheWriter.h"
#include "Runtime/Serialization/CacheReaderBase.h"
#include "Runtime/Serialization/StreamedReader.h"
#include "Runtime/Serialization/StreamedWriter.h"

namespace
{
// The stored bytes as one cache block, as a file read into memory serves them.
class BufferCacher : public CacheReaderBase
{
public:
    // Keeps a reference, not a copy: the vector must outlive the cacher and must not be resized
    // while a reader holds pointers into it.
    explicit BufferCacher(const std::vector<uint8_t>& bytes) : m_Bytes(bytes) {}
    bool DirectRead(void* buffer, uint64_t position, uint64_t size) override
    {
        // A read may end exactly at the last byte: with 100 bytes, position 90 and size 10
        // succeeds, while position 91 and size 10 copies nothing and returns false.
        if (position + size > m_Bytes.size())
            return false;
        std::memcpy(buffer, m_Bytes.data() + position, size);
        return true;
    }
    // Block 0 spans the whole buffer. Another index still returns true but yields an empty range,
    // with begin equal to end.
    bool LockCacheBlock(int32_t index, uint8_t** begin, uint8_t** end) override
    {
        // The cast only satisfies the signature; the bytes belong to a const vector and must not
        // be written through this pointer.
        uint8_t* start = const_cast<uint8_t*>(m_Bytes.data());
        *begin = start;
        *end = index == 0 ? start + m_Bytes.size() : start;
        return true;
    }
    // Nothing to release, as locking only hands out pointers into the vector.
    void UnlockCacheBlock(int32_t) override {}
    // Reporting the whole buffer as the block size puts each valid position in block 0. An empty
    // buffer reports 1, so dividing a position by the block size stays defined.
    uint64_t GetCacheSize() const override { return m_Bytes.empty() ? 1 : m_Bytes.size(); }
    const char* GetPathName() const override { return "meshes"; }
    uint64_t GetFileLength() const override { return m_Bytes.size(); }

private:
    const std::vector<uint8_t>& m_Bytes;
};

// The caller owns the mesh and frees it with ZentuDelete under the same kMemBaseObject label.
Mesh* NewBenchmarkMesh()
{
    return ZentuNew<Mesh>(kMemBaseObject, kMemBaseObject, kCreateObjectDefault);
}

// Fills the mesh with side * side vertices and two triangles per cell, 6 * (side - 1) * (side - 1)
// indices. Side 255 is the large case: its highest index, 65,024, still fits 16 bits.
void MakeGrid(Mesh& mesh, uint32_t side)
{
    std::vector<Vector3f> positions, normals;
    std::vector<float> uv;
    std::vector<uint32_t> indices;
    for (uint32_t y = 0; y < side; ++y)
        for (uint32_t x = 0; x < side; ++x)
        {
            // The height cycles through eleven steps from 0 to 1: x = 2, y = 1 gives 17 % 11 = 6,
            // so 0.6.
            positions.push_back(Vector3f(float(x), float((x * 7 + y * 3) % 11) * 0.1f, float(y)));
            normals.push_back(Vector3f(0, 1, 0));
            // Dividing by side rather than side - 1 keeps the coordinates below 1; the last is
            // 254/255 in the large grid.
            uv.insert(uv.end(), {float(x) / float(side), float(y) / float(side)});
        }
    // Adding 1 on the left avoids the unsigned wrap of side - 1 at side 0; sides 0 and 1 produce
    // no cells.
    for (uint32_t y = 0; y + 1 < side; ++y)
        for (uint32_t x = 0; x + 1 < side; ++x)
        {
            const uint32_t i = y * side + x;
            // With side 5, the cell at x = 1, y = 2 has i = 11 and gives triangles (11, 16, 12)
            // and (12, 16, 17), which share the edge 12-16.
            indices.insert(indices.end(), {i, i + side, i + 1, i + 1, i + side, i + side + 1});
        }
    const uint32_t count = side * side;
    mesh.SetVertices(positions.data(), count);
    mesh.SetNormals(normals.data(), count);
    mesh.SetUV(0, uv.data(), count);
    mesh.SetTrianglesChecked(indices.data(), uint32_t(indices.size()), 0, kPrimitiveTriangles);
}

// Serializes the mesh into memory blocks and joins them at the end of out, keeping what out
// already holds. That lets SmallMeshes pack many images into one buffer.
void Append(Mesh& mesh, std::vector<uint8_t>& out)
{
    BlockMemoryCacheWriter blocks(kMemSerialization);
    StreamedWriter writer;
    CachedBlockWriter& cursor = writer.Begin(kNoTransferFlags, StreamedWriter::kTargetPlatformUnset);
    cursor.InitWrite(blocks);
    mesh.TransferStreamedWrite(writer);
    // The cursor's position is the image's true length; the blocks alone would only give it
    // rounded up to whole blocks.
    const uint64_t size = cursor.GetPosition();
    cursor.CompleteWriting();
    const size_t start = out.size();
    out.resize(start + size);
    // The last block is usually part full, hence the minimum: if blocks held 1,000 bytes, an image
    // of 2,500 would be copied as 1,000, 1,000 and 500.
    for (uint64_t at = 0; at < size; at += BlockMemoryCacheWriter::kBlockSize)
        std::memcpy(out.data() + start + at, blocks.GetBlocks()[at / BlockMemoryCacheWriter::kBlockSize],
                    std::min<uint64_t>(BlockMemoryCacheWriter::kBlockSize, size - at));
}

// Holds one grid in both stored forms, written from the same mesh, so the plain and unpacking
// reads start from equal geometry.
struct LargeMesh
{
    std::vector<uint8_t> plain;
    std::vector<uint8_t> compressed;
    uint32_t vertexCount = 0;
    LargeMesh()
    {
        Mesh* mesh = NewBenchmarkMesh();
        MakeGrid(*mesh, 255);
        vertexCount = mesh->GetVertexCount();
        Append(*mesh, plain);
        // Set only after the plain image is written, because the setting affects what the next
        // Append stores.
        mesh->SetMeshCompression(2);
        Append(*mesh, compressed);
        ZentuDelete(mesh, kMemBaseObject);
    }
};
// Built on the first call and shared by later benchmarks. They call it before their loops, so
// building is not timed.
const LargeMesh& GetLargeMesh()
{
    static LargeMesh large;
    return large;
}

// Image i occupies bytes offsets[i] up to offsets[i + 1], so 1,000 images need 1,001 offsets.
struct SmallMeshes
{
    std::vector<uint8_t> bytes;
    std::vector<uint64_t> offsets;
    SmallMeshes()
    {
        Mesh* mesh = NewBenchmarkMesh();
        // Side 5 gives 25 vertices and 96 indices per mesh.
        MakeGrid(*mesh, 5);
        for (int i = 0; i < 1000; ++i)
        {
            offsets.push_back(bytes.size());
            Append(*mesh, bytes);
        }
        // The closing offset gives the last image its end, so readers need no special case for
        // index 999.
        offsets.push_back(bytes.size());
        ZentuDelete(mesh, kMemBaseObject);
    }
};
const SmallMeshes& GetSmallMeshes()
{
    static SmallMeshes small;
    return small;
}

// Reads one image from the given window of the cacher into an existing mesh, with a fresh reader
// each time. The failure flag is taken before EndRead closes the read, and the result is true when
// no failure was flagged.
bool ReadMesh(Mesh& mesh, BufferCacher& cacher, uint64_t position, uint64_t size)
{
    StreamedReader reader(kNoTransferFlags, kMemBaseObject);
    reader.GetCachedReader().InitRead(cacher, position, size);
    mesh.TransferStreamedRead(reader);
    const bool failed = reader.GetCachedReader().HasFailed();
    reader.GetCachedReader().EndRead();
    return !failed;
}

void BM_PlainLoadLargeMesh(benchmark::State& state)
{
    const LargeMesh& large = GetLargeMesh();
    BufferCacher cacher(large.plain);
    // One mesh takes every read, so passes after the first measure loading over a mesh that
    // already has this geometry.
    Mesh* mesh = NewBenchmarkMesh();
    for (auto _ : state)
    {
        bool ok = ReadMesh(*mesh, cacher, 0, large.plain.size());
        benchmark::DoNotOptimize(ok);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * large.vertexCount);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(large.plain.size()));
    ZentuDelete(mesh, kMemBaseObject);
}
BENCHMARK(BM_PlainLoadLargeMesh)->Unit(benchmark::kMicrosecond);

void BM_MemcpyLargeMeshPeer(benchmark::State& state)
{
    const LargeMesh& large = GetLargeMesh();
    std::vector<uint8_t> destination(large.plain.size());
    for (auto _ : state)
    {
        std::memcpy(destination.data(), large.plain.data(), large.plain.size());
        benchmark::DoNotOptimize(destination.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * large.vertexCount);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(large.plain.size()));
}
BENCHMARK(BM_MemcpyLargeMeshPeer)->Unit(benchmark::kMicrosecond);

// Each image goes to its own mesh, all created before the loop, so a pass touches 1,000 separate
// targets without timing their construction.
void BM_PlainLoadSmallMeshes(benchmark::State& state)
{
    const SmallMeshes& small = GetSmallMeshes();
    BufferCacher cacher(small.bytes);
    std::vector<Mesh*> meshes;
    for (int i = 0; i < 1000; ++i)
        meshes.push_back(NewBenchmarkMesh());
    for (auto _ : state)
    {
        bool ok = true;
        // The &= does not short-circuit: a failed read clears ok, but the remaining meshes are
        // still read and the work per pass stays the same.
        for (int i = 0; i < 1000; ++i)
            ok &= ReadMesh(*meshes[i], cacher, small.offsets[i], small.offsets[i + 1] - small.offsets[i]);
        benchmark::DoNotOptimize(ok);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * 1000);
    for (Mesh* mesh : meshes)
        ZentuDelete(mesh, kMemBaseObject);
}
BENCHMARK(BM_PlainLoadSmallMeshes)->Unit(benchmark::kMicrosecond);

void BM_MemcpySmallMeshesPeer(benchmark::State& state)
{
    const SmallMeshes& small = GetSmallMeshes();
    // One buffer per image mirrors the separate meshes of the load benchmark, with sizes taken
    // from neighbouring offsets.
    std::vector<std::vector<uint8_t>> destinations;
    for (int i = 0; i < 1000; ++i)
        destinations.emplace_back(small.offsets[i + 1] - small.offsets[i]);
    for (auto _ : state)
    {
        for (int i = 0; i < 1000; ++i)
            std::memcpy(destinations[i].data(), small.bytes.data() + small.offsets[i], destinations[i].size());
        benchmark::DoNotOptimize(destinations.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * 1000);
}
BENCHMARK(BM_MemcpySmallMeshesPeer)->Unit(benchmark::kMicrosecond);

void BM_UnpackLevel2LargeMesh(benchmark::State& state)
{
    const LargeMesh& large = GetLargeMesh();
    BufferCacher cacher(large.compressed);
    Mesh* mesh = NewBenchmarkMesh();
    for (auto _ : state)
    {
        bool ok = ReadMesh(*mesh, cacher, 0, large.compressed.size());
        benchmark::DoNotOptimize(ok);
        benchmark::ClobberMemory();
    }
    // Checked once after the loop, outside the timing: a count other than the source grid's marks
    // the run as an error instead of letting its speed stand.
    if (mesh->GetVertexCount() != large.vertexCount)
        state.SkipWithError("the compressed mesh did not unpack");
    // Items are vertices, as in the plain read, so the two rates compare although the stored sizes
    // differ.
    state.SetItemsProcessed(int64_t(state.iterations()) * large.vertexCount);
    ZentuDelete(mesh, kMemBaseObject);
}
BENCHMARK(BM_UnpackLevel2LargeMesh)->Unit(benchmark::kMicrosecond);
} // namespace

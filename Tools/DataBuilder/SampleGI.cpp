/*
 * Precomputes two corner systems and one probe set and stores them as files proved to be readable.
 * Each system yields six byte vectors, four taken from the precompute and two derived here from
 * its output normals; the probe set adds one more. WriteGIFile takes each vector along the same
 * path: write, read from disk, compare, parse, serialize again, compare. The first failure ends
 * the run with its reason in error, and files written before it stay on disk.
 */
#include "Tools/DataBuilder/SampleGI.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "Platform/GlobalIllumination/EnlightenDataWriter.h"
#include "Platform/GlobalIllumination/EnlightenPrecompute.h"
#include "Runtime/Core/Utilities/Hash128.h"
#include "Runtime/GI/Enlighten/RadiosityData.h"
#include "Runtime/GI/Enlighten/RadiosityNormalTexture.h"
#include "Runtime/GI/Enlighten/SortedHash128Set.h"

const Hash128 kSampleGISystemKeys[2] = {{{0x5A3E1C0000000001ull, 0x0000000052656566ull}},
                                        {{0x5A3E1C0000000002ull, 0x0000000052656566ull}}};
const Hash128 kSampleGIProbeSetKey = {{0x5A3E1C00000000F0ull, 0x0000000052656566ull}};

namespace
{
constexpr int32_t kSampleGISystemSize = 32; // output texels per side
constexpr float kSampleGIWorldSize = 4.0f;   // metres per side of a corner
// Every bit set, for the four readers that take a block argument. The round trip compares whole
// files, so a block left out on reading would show up as a difference.
constexpr uint32_t kKeepAllBlocks = 0xFFFFFFFFu;

// The whole file in memory, read as the kit reads a file.
class SampleGIBytesStream : public Geo::IGeoStream
{
public:
    explicit SampleGIBytesStream(const std::vector<uint8_t>& bytes) : m_Bytes(bytes) {}
    size_t Write(const void*, size_t, size_t) override { return 0; }
    // Works like fread: only whole elements are copied and their number is returned. With 10 bytes
    // left, a request for 3 elements of 4 bytes copies 8, moves the position by 8, returns 2 and
    // clears m_Ok. A request for nothing returns 0 and leaves m_Ok alone.
    size_t Read(void* destination, size_t elementSize, size_t count) override
    {
        if (elementSize == 0 || count == 0)
            return 0;
        // SetPosition accepts offsets past the end, where the plain unsigned subtraction would
        // wrap to a huge size.
        const uint64_t left = m_Position < m_Bytes.size() ? m_Bytes.size() - m_Position : 0;
        const size_t whole = size_t(std::min<uint64_t>(left / elementSize, count));
        if (whole > 0)
            std::memcpy(destination, m_Bytes.data() + m_Position, whole * elementSize);
        m_Position += whole * elementSize;
        // Sticky: after one short read IsOk stays false, even if the position is moved back and
        // later reads succeed.
        m_Ok = m_Ok && whole == count;
        return whole;
    }
    uint64_t GetPosition() const override { return m_Position; }
    bool SetPosition(uint64_t offset) override
    {
        m_Position = offset;
        return true;
    }
    bool IsEof() const override { return m_Position >= m_Bytes.size(); }
    bool IsOk() const override { return m_Ok; }

private:
    // Held by reference, so the vector must outlive the stream and stay unchanged meanwhile.
    const std::vector<uint8_t>& m_Bytes;
    uint64_t m_Position = 0;
    bool m_Ok = true;
};

// Copies the value's bytes as they lie in memory, so the file gets the host's byte order and T
// must be trivially copyable.
template <class T> void AppendValue(std::vector<uint8_t>& out, const T& value)
{
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(&value);
    out.insert(out.end(), bytes, bytes + sizeof(T));
}

// The engine's own kinds: int32 width, height, then 4 bytes per texel.
std::vector<uint8_t> WriteTexelFile(int32_t width, int32_t height, const void* texels)
{
    std::vector<uint8_t> out;
    AppendValue(out, width);
    AppendValue(out, height);
    const uint8_t* bytes = static_cast<const uint8_t*>(texels);
    // Null texels leave just the 8-byte header. Otherwise a 32 x 32 texture gives 8 + 32 * 32 * 4
    // = 4104 bytes.
    if (texels != nullptr)
        out.insert(out.end(), bytes, bytes + size_t(width) * size_t(height) * 4);
    return out;
}

// Directionality for an unlit surface: straight along the texel's normal, fully directional.
std::vector<uint8_t> NormalTexture(const Enlighten::PrecomputedSystem& system)
{
    std::vector<uint8_t> texels;
    for (size_t i = 0; i < system.outputNormals.size(); i += 3)
    {
        // Maps -1..1 to 0..255, the final 0.5 rounding to nearest: the normal (0, 1, 0) becomes
        // 128, 255, 128.
        for (int c = 0; c < 3; ++c)
            texels.push_back(uint8_t((system.outputNormals[i + c] * 0.5f + 0.5f) * 255.0f + 0.5f));
        texels.push_back(255);
    }
    // The copy takes outputSize * outputSize texels, so outputNormals must hold one normal for
    // each of them.
    return WriteTexelFile(system.outputSize, system.outputSize, texels.data());
}

// One chart per surface of the corner: the floor's texels 0, the wall's 1.
std::vector<uint8_t> ChartMapFile(const Enlighten::PrecomputedSystem& system)
{
    std::vector<int32_t> charts;
    // The normal's y decides: (0, 1, 0) gives 0 and (1, 0, 0) gives 1. The charts are int32
    // because WriteTexelFile copies 4 bytes per texel.
    for (size_t i = 0; i < system.outputNormals.size(); i += 3)
        charts.push_back(system.outputNormals[i + 1] > 0.5f ? 0 : 1);
    return WriteTexelFile(system.outputSize, system.outputSize, charts.data());
}

// Reads the file back as the runtime does and writes what was read; empty when the reader refused it.
std::vector<uint8_t> ReadAndWriteAgain(GIFileKind kind, const std::vector<uint8_t>& file)
{
    SampleGIBytesStream stream(file);
    std::vector<uint8_t> again;
    // One generic body serves the five Enlighten kinds below. It frees the data once serialized;
    // null leaves the result empty.
    auto rewrite = [&again](auto* data) {
        if (data == nullptr)
            return;
        again = Enlighten::WriteData(*data);
        Enlighten::FreeData(data);
    };
    switch (kind)
    {
    case kGIInputWorkspace: rewrite(Enlighten::ReadInputWorkspace(stream, kKeepAllBlocks)); break;
    case kGIVisibilityData: rewrite(Enlighten::ReadVisibilityData(stream)); break;
    case kGIAlbedoWorkspace: rewrite(Enlighten::ReadAlbedoWorkspace(stream, kKeepAllBlocks)); break;
    case kGIRadiosityCore: rewrite(Enlighten::ReadRadSystemCore(stream, kKeepAllBlocks)); break;
    case kGIProbeSetCore: rewrite(Enlighten::ReadRadProbeSetCore(stream, kKeepAllBlocks)); break;
    case kGIRadiosityNormalTexture:
        if (RadiosityNormalTexture* texture = ReadRadiosityNormalTexture(stream))
        {
            again = WriteTexelFile(texture->width, texture->height, texture->texels);
            FreeRadiosityNormalTexture(texture);
        }
        break;
    case kGIChartMap:
        if (ChartMap* map = ReadChartMap(stream))
        {
            again = WriteTexelFile(map->width, map->height, map->data);
            FreeChartMap(map);
        }
        break;
    }
    return again;
}

bool WriteGIFile(const std::filesystem::path& folder, GIFileKind kind, const Hash128& key,
                 const std::vector<uint8_t>& bytes, std::string& error)
{
    const std::filesystem::path path = folder / GetGIFileName(kind, key).c_str();
    // The error code is not looked at: if the folder is missing, opening the file fails and is
    // reported below.
    std::error_code created;
    std::filesystem::create_directories(path.parent_path(), created);
    {
        // The inner scope closes the file before it is read back; until then, bytes may still sit
        // in the stream's buffer.
        std::ofstream out(path, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        if (!out)
        {
            error = "cannot write " + path.string();
            return false;
        }
    }
    std::ifstream in(path, std::ios::binary);
    const std::vector<uint8_t> stored((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The disk bytes are compared first, so the reader runs only on bytes equal to those built in
    // memory. A refused file comes back empty and so differs from any non-empty input.
    if (stored != bytes || ReadAndWriteAgain(kind, stored) != bytes)
    {
        error = path.string() + " does not read back as written";
        return false;
    }
    return true;
}
} // namespace

bool AddSampleGI(const std::string& dataFolder, std::string& error)
{
    const std::filesystem::path folder = std::filesystem::path(dataFolder) / "GI" / "level0";
    for (const Hash128& key : kSampleGISystemKeys)
    {
        Enlighten::PrecomputedSystem system;
        // Both systems have the same size; the key is what differs between the two calls.
        if (!Enlighten::PrecomputeCornerSystem(ToGeoGuid(key), kSampleGISystemSize, kSampleGIWorldSize, system))
        {
            error = "GI precompute failed";
            return false;
        }
        if (!WriteGIFile(folder, kGIInputWorkspace, key, system.inputWorkspace, error) ||
            !WriteGIFile(folder, kGIVisibilityData, key, system.visibility, error) ||
            !WriteGIFile(folder, kGIAlbedoWorkspace, key, system.albedoWorkspace, error) ||
            !WriteGIFile(folder, kGIRadiosityCore, key, system.radiosityCore, error) ||
            !WriteGIFile(folder, kGIRadiosityNormalTexture, key, NormalTexture(system), error) ||
            !WriteGIFile(folder, kGIChartMap, key, ChartMapFile(system), error))
            return false;
    }
    // Probes over the reef: a row above each rock and one between them.
    const std::vector<float> probes = {-4, 1, 0, 0, 1, 0, 4, 1, 1, -4, 3, 0, 0, 3, 0, 4, 3, 1};
    // Read as x, y, z triples, the 18 floats make six probes: x = -4, 0 and 4, at heights 1 and 3.
    return WriteGIFile(folder, kGIProbeSetCore, kSampleGIProbeSetKey,
                       Enlighten::PrecomputeProbeSet(ToGeoGuid(kSampleGIProbeSetKey), probes), error);
}

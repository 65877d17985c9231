/*
 * Turns generator graphs into bytes and back, for packages that hold several graphs and for linked
 * data that holds one. Both forms start with a four-byte tag and a version and then share one
 * graph record, so WriteGraph and ReadGraph must agree field by field. Reading goes through a
 * cursor that remembers failure, which lets a record be read in full and checked once at its end.
 */
#include "Platform/ProceduralTextures/SubstancePackage.h"

#include <cmath>
#include <cstring>

namespace
{
constexpr char kPackageMagic[4] = {'Z', 'P', 'T', 'K'};
constexpr char kLinkedMagic[4] = {'Z', 'P', 'T', 'L'};
constexpr uint32_t kFormatVersion = 1;
// Bounds that keep a damaged file from asking for unbounded memory.
constexpr uint32_t kMaxRecords = 4096;
// Only the reader applies these bounds, so what is written must stay within them to be readable
// again.
constexpr uint32_t kMaxName = 1024;

// Appends values in little-endian order whatever the host's order is: 0x01020304 becomes the bytes
// 04 03 02 01.
struct Writer
{
    std::vector<uint8_t> bytes;
    void U32(uint32_t v)
    {
        for (int i = 0; i < 4; ++i)
            bytes.push_back(uint8_t(v >> (8 * i)));
    }
    void F32(float v)
    {
        uint32_t bits;
        std::memcpy(&bits, &v, 4);
        U32(bits);
    }
    // A byte count followed by the bytes, with no terminator.
    void String(const std::string& s)
    {
        U32(uint32_t(s.size()));
        bytes.insert(bytes.end(), s.begin(), s.end());
    }
};

// A cursor over borrowed bytes. Once ok turns false it stays false, and a number read past the end
// gives 0 without moving, so callers may test ok after several reads.
struct Reader
{
    const uint8_t* p;
    size_t left;
    bool ok = true;
    uint32_t U32()
    {
        if (left < 4)
        {
            ok = false;
            return 0;
        }
        // Each byte is widened before its shift; as a plain int, a high byte of 0x80 or more would
        // be shifted into the sign bit.
        const uint32_t v = uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
        p += 4;
        left -= 4;
        return v;
    }
    float F32()
    {
        const uint32_t bits = U32();
        float v;
        std::memcpy(&v, &bits, 4);
        // NaN and infinity become 0 without failing the read.
        return std::isfinite(v) ? v : 0.0f;
    }
    std::string String()
    {
        const uint32_t size = U32();
        // The size is checked before the string is built, so a false length neither allocates nor
        // reads beyond the data.
        if (!ok || size > kMaxName || size > left)
        {
            ok = false;
            return {};
        }
        std::string s(reinterpret_cast<const char*>(p), size);
        p += size;
        left -= size;
        return s;
    }
    // A failed or excessive count comes back as 0, so the resize that follows asks for nothing.
    uint32_t Count()
    {
        const uint32_t count = U32();
        if (count > kMaxRecords)
            ok = false;
        return ok ? count : 0;
    }
};

// The field order is the format: a change here needs the same change in ReadGraph.
void WriteGraph(Writer& w, const SubstanceKitGraph& graph)
{
    w.String(graph.name);
    w.U32(uint32_t(graph.inputs.size()));
    for (const SubstanceKitInput& input : graph.inputs)
    {
        w.U32(input.identifier);
        w.U32(input.type);
        w.String(input.name);
        for (uint32_t v : input.value)
            w.U32(v);
        w.U32(input.constant ? 1 : 0);
        w.U32(input.graph);
    }
    w.U32(uint32_t(graph.outputs.size()));
    for (const SubstanceKitOutput& output : graph.outputs)
    {
        w.U32(output.identifier);
        w.U32(output.generator);
        w.U32(output.usage);
        w.U32(output.format);
        w.U32(output.mipCount);
        for (uint32_t v : output.refs)
            w.U32(v);
        for (uint32_t v : output.channels)
            w.U32(v);
        for (float v : output.params)
            w.F32(v);
        for (float v : output.levels)
            w.F32(v);
        w.U32(output.remap);
        w.U32(output.selected ? 1 : 0);
        w.U32(output.graph);
    }
}

bool ReadGraph(Reader& r, SubstanceKitGraph& graph)
{
    graph.name = r.String();
    graph.inputs.resize(r.Count());
    for (SubstanceKitInput& input : graph.inputs)
    {
        input.identifier = r.U32();
        input.type = r.U32();
        input.name = r.String();
        for (uint32_t& v : input.value)
            v = r.U32();
        input.constant = r.U32() != 0;
        input.graph = r.U32();
        // 10 is the highest input type, kSubstanceInputInteger4.
        if (input.type > 10)
            r.ok = false;
        if (!r.ok)
            return false;
    }
    graph.outputs.resize(r.Count());
    for (SubstanceKitOutput& output : graph.outputs)
    {
        output.identifier = r.U32();
        output.generator = r.U32();
        output.usage = r.U32();
        output.format = r.U32();
        output.mipCount = r.U32();
        for (uint32_t& v : output.refs)
            v = r.U32();
        // Kept within 0 to 3 by dropping the higher bits, so 5 reads as 1.
        for (uint32_t& v : output.channels)
            v = r.U32() & 3;
        for (float& v : output.params)
            v = r.F32();
        for (float& v : output.levels)
            v = r.F32();
        output.remap = r.U32();
        output.selected = r.U32() != 0;
        output.graph = r.U32();
        if (output.generator >= kSubstanceGeneratorCount)
            r.ok = false;
        if (!r.ok)
            return false;
    }
    return r.ok;
}

// Needs eight bytes, four of tag and four of version. The differing tags keep a package from being
// read as linked data, and the reverse.
bool ReadMagic(Reader& r, const char (&magic)[4])
{
    if (r.left < 8 || std::memcmp(r.p, magic, 4) != 0)
        return false;
    r.p += 4;
    r.left -= 4;
    return r.U32() == kFormatVersion;
}

void WriteMagic(Writer& w, const char (&magic)[4])
{
    w.bytes.insert(w.bytes.end(), magic, magic + 4);
    w.U32(kFormatVersion);
}
} // namespace

bool SubstanceRefIsOutput(uint32_t generator, int slot)
{
    if (generator == kSubstanceShuffle)
        return true;
    // A blend's slots 0 and 1 name the outputs it mixes; slot 2 names the input that supplies the
    // factor.
    return generator == kSubstanceBlend && slot < 2;
}

std::vector<uint8_t> WriteSubstancePackage(const std::vector<SubstanceKitGraph>& graphs)
{
    Writer w;
    WriteMagic(w, kPackageMagic);
    w.U32(uint32_t(graphs.size()));
    for (const SubstanceKitGraph& graph : graphs)
        WriteGraph(w, graph);
    // The move is written out because a member of a local is not moved implicitly on return;
    // without it the buffer would be copied.
    return std::move(w.bytes);
}

// On failure the list may hold graphs read so far, so callers must discard it.
bool ReadSubstancePackage(const void* bytes, size_t count, std::vector<SubstanceKitGraph>& graphs)
{
    if (bytes == nullptr)
        return false;
    Reader r{static_cast<const uint8_t*>(bytes), count};
    if (!ReadMagic(r, kPackageMagic))
        return false;
    graphs.resize(r.Count());
    for (SubstanceKitGraph& graph : graphs)
        if (!ReadGraph(r, graph))
            return false;
    // Bytes left over after the last graph make the package invalid.
    return r.ok && r.left == 0;
}

std::vector<uint8_t> WriteSubstanceLinkedData(const SubstanceKitGraph& graph)
{
    Writer w;
    WriteMagic(w, kLinkedMagic);
    WriteGraph(w, graph);
    return std::move(w.bytes);
}

// Linked data has no graph count: exactly one graph follows the version, and nothing may follow
// it. A failed read can leave the graph partly filled.
bool ReadSubstanceLinkedData(const void* bytes, size_t count, SubstanceKitGraph& graph)
{
    if (bytes == nullptr)
        return false;
    Reader r{static_cast<const uint8_t*>(bytes), count};
    return ReadMagic(r, kLinkedMagic) && ReadGraph(r, graph) && r.left == 0;
}

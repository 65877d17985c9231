// Fuzz target: an animator controller's table of strings (hash to name) read from untrusted bytes —
// streamed, byte-swapped, and through its stored type tree — then written back.
#include <cstdint>

#include "Runtime/Animation/HashToNameMap.h"
#include "Runtime/Serialization/BlockMemoryCacheWriter.h"
#include "Runtime/Serialization/CachedBlockWriter.h"
#include "Runtime/Serialization/SafeReader.h"
#include "Runtime/Serialization/StreamedReader.h"
#include "Runtime/Serialization/StreamedWriter.h"
#include "Runtime/Serialization/TypeTreeBuilder.h"
#include "Tests/Fuzz/FuzzInputCacher.h"
#include "Tests/Fuzz/FuzzSupport.h"

namespace
{
// Feeds each input whole, with no selector byte, to three readers in turn: streamed, byte-swapped
// streamed and tree-driven. The record wraps the map in one named field, so the same Transfer
// serves reading, writing and tree generation. The streamed passes also write the table back to
// memory, while the tree pass only reads. The tree is generated once at initialization and must
// exist before the first input.
struct StringTable
{
    HashToNameMap m_TOS;
    static const char* GetTypeString() { return "StringTable"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer) { transfer.Transfer(m_TOS, "m_TOS"); }
};

TypeTree g_Tree;

template <class Reader> void ReadStreamed(const uint8_t* data, size_t size)
{
    FuzzInputCacher cacher(data, size);
    Reader reader(kNoTransferFlags, kMemSerialization);
    reader.GetCachedReader().InitRead(cacher, 0, size);
    StringTable table;
    reader.Transfer(table, "Base");
    // Ends the read while the cacher, a local of this function, is still alive; the table keeps
    // what was read for the write below.
    reader.GetCachedReader().EndRead();

    // Whatever was read writes back in hash order.
    BlockMemoryCacheWriter blocks(kMemSerialization);
    StreamedWriter writer;
    writer.Begin(kNoTransferFlags, StreamedWriter::kTargetPlatformUnset).InitWrite(blocks);
    writer.Transfer(table, "Base");
    // The writer works through a cache, so this must come last, once the whole table has been
    // transferred.
    writer.GetCachedWriter().CompleteWriting();
}

void ReadThroughTree(const uint8_t* data, size_t size)
{
    FuzzInputCacher cacher(data, size);
    SafeReader reader;
    reader.Begin(g_Tree.Root(), 0, size, kNoTransferFlags, kMemSerialization).InitRead(cacher, 0, size);
    StringTable table;
    reader.Transfer(table, "Base");
    reader.GetCachedReader().EndRead();
}
} // namespace

extern "C" size_t ZentuFuzzBuiltinSeed(const uint8_t** data)
{
    // Two pairs, the second repeating the first hash.
    static const uint8_t seed[] = {2,   0, 0, 0, 7, 0, 0, 0, 3, 0, 0,   0,   'R', 'u',
                                   'n', 0, 7, 0, 0, 0, 2, 0, 0, 0, 'U', 'p', 0,   0};
    *data = seed;
    return sizeof(seed);
}

// libFuzzer calls this once before it runs inputs, so the tree needs no started flag.
extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    SilenceEngineLog();
    StringTable table;
    GenerateTypeTree(table, g_Tree);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    ReadStreamed<StreamedReader>(data, size);
    ReadStreamed<SwappedReader>(data, size);
    ReadThroughTree(data, size);
    return 0;
}

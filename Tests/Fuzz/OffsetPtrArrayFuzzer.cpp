// Fuzz target: the four reads of the kinemot runtime's offset-pointer arrays over untrusted bytes —
// streamed, byte-swapped, and type-tree-matched against stored trees of float and of int elements
// (the second goes through the conversion per element).
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "Runtime/Animation/kinemot/OffsetPtrArray.h"
#include "Runtime/Serialization/ConversionFunctions.h"
#include "Runtime/Serialization/SafeReader.h"
#include "Runtime/Serialization/StreamedReader.h"
#include "Runtime/Serialization/TypeTreeBuilder.h"
#include "Tests/Fuzz/FuzzInputCacher.h"
#include "Tests/Fuzz/FuzzSupport.h"

namespace
{
// This type only shapes the stored trees. Its type string and field name have to match what
// ReadThroughTree asks for, "Record" and then "m_Values", or the tree reads would not reach the
// array.
template <class Element>
struct StoredRecord
{
    std::vector<Element> m_Values;
    static const char* GetTypeString() { return "Record"; }
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_Values, "m_Values");
    }
};

// Blocks come from here and are all returned after each input.
class CollectingAllocator final : public kinemot::memory::Allocator
{
public:
    // The alignment argument is ignored: malloc's own alignment is enough for float elements. A
    // null from a failed malloc is listed too, which free accepts.
    void* Allocate(size_t size, size_t) override { return m_Blocks.emplace_back(std::malloc(size)); }
    void Deallocate(void* block) override
    {
        // The block must still be in the list, because erase needs a real position and not end().
        m_Blocks.erase(std::find(m_Blocks.begin(), m_Blocks.end(), block));
        std::free(block);
    }
    // Destroying the allocator drops only the list and not the blocks, so this has to run before
    // it goes out of scope.
    void FreeAll()
    {
        for (void* block : m_Blocks)
            std::free(block);
        m_Blocks.clear();
    }

private:
    std::vector<void*> m_Blocks;
};

TypeTree g_FloatTree;
TypeTree g_IntTree;

template <class Reader>
void ReadStreamed(const uint8_t* data, size_t size, CollectingAllocator& allocator)
{
    FuzzInputCacher cacher(data, size);
    Reader reader(kNoTransferFlags, kMemSerialization);
    reader.GetCachedReader().InitRead(cacher, 0, size);
    uint32_t count = 0;
    OffsetPtr<float> values;
    OffsetPtrArray<float> view(values, count, &allocator);
    if constexpr (std::is_same_v<Reader, SwappedReader>)
        view.TransferSwappedRead(reader);
    else
        view.TransferStreamedRead(reader);
    reader.GetCachedReader().EndRead();
}

void ReadThroughTree(const TypeTree& tree, const uint8_t* data, size_t size, TransferFlags flags,
                     CollectingAllocator& allocator)
{
    FuzzInputCacher cacher(data, size);
    SafeReader reader;
    reader.Begin(tree.Root(), 0, size, flags, kMemSerialization).InitRead(cacher, 0, size);
    // The static field read below takes no allocator argument, so the allocator travels with the
    // reader and has to be set before that call.
    reader.SetUserData(&allocator);
    uint32_t count = 0;
    OffsetPtr<float> values;
    if (reader.EnterField("Base", "Record", nullptr, true) != SafeReader::kFieldMissing)
    {
        OffsetPtrArray<float>::TransferSafeReadField(values, "m_Values", count, reader);
        reader.LeaveField();
    }
    reader.GetCachedReader().EndRead();
}
} // namespace

extern "C" size_t ZentuFuzzBuiltinSeed(const uint8_t** data)
{
    // There is no selector byte in front, since each input goes through all four reads from its
    // first byte.
    static const uint8_t seed[] = {3, 0, 0, 0, 0, 0, 0xC0, 0x3F, 0, 0, 0, 0xC0, 0, 0, 0, 0};
    *data = seed;
    return sizeof(seed);
}

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    SilenceEngineLog();
    // This has to come before the first input, because reading the int tree into floats converts
    // each element.
    RegisterStandardConversionFunctions();
    StoredRecord<float> floats;
    GenerateTypeTree(floats, g_FloatTree);
    StoredRecord<int32_t> ints;
    GenerateTypeTree(ints, g_IntTree);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    CollectingAllocator allocator;
    ReadStreamed<StreamedReader>(data, size, allocator);
    ReadStreamed<SwappedReader>(data, size, allocator);
    ReadThroughTree(g_FloatTree, data, size, kNoTransferFlags, allocator);
    // Swapping is paired with the int tree, so this read both swaps and converts, while the float
    // tree's read does neither.
    ReadThroughTree(g_IntTree, data, size, kTransferByteSwapped, allocator);
    allocator.FreeAll();
    return 0;
}

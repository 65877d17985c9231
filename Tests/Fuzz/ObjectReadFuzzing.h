#pragma once
// Reading an object's stored fields from fuzz input the ways the asset-file loader reads them: with the
// plain or byte-swapped streamed reader, or through a type tree with the safe reader.
#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <vector>

#include "Runtime/Serialization/SafeReader.h"
#include "Runtime/Serialization/StreamedReader.h"
#include "Runtime/Serialization/StreamedWriter.h"
#include "Runtime/Serialization/TypeTree.h"
#include "Tests/Fuzz/FuzzInputCacher.h"
#include "Tests/Runtime/Serialization/SerializationTestSupport.h"

// Reader is StreamedReader or SwappedReader; flags as the file's (kTransferByteSwapped for the swapped one).
template <class Reader, class T>
void ReadStreamedFromFuzzInput(T& object, const uint8_t* data, size_t size, TransferFlags flags)
{
    FuzzInputCacher cacher(data, size);
    Reader reader(flags, kMemBaseObject);
    reader.GetCachedReader().InitRead(cacher, 0, size);
    if constexpr (std::is_same_v<Reader, SwappedReader>)
        object.TransferSwappedRead(reader);
    else
        object.TransferStreamedRead(reader);
    reader.GetCachedReader().EndRead();
}

template <class T>
void ReadThroughTreeFromFuzzInput(T& object, const uint8_t* data, size_t size, const TypeTree& tree,
                                  TransferFlags flags = kNoTransferFlags)
{
    FuzzInputCacher cacher(data, size);
    SafeReader reader;
    reader.Begin(tree.Root(), 0, size, flags, kMemBaseObject).InitRead(cacher, 0, size);
    object.TransferSafeRead(reader);
    reader.GetCachedReader().EndRead();
}

// A built-in seed: the selector byte that picks the streamed read, then the object's streamed form.
template <class T>
std::vector<uint8_t> StreamedSeed(uint8_t selector, T& object, TransferFlags flags = kNoTransferFlags)
{
    std::vector<uint8_t> seed(1, selector);
    std::vector<uint8_t> bytes = StreamedBytes([&](StreamedWriter& w) { object.TransferStreamedWrite(w); }, flags);
    seed.insert(seed.end(), bytes.begin(), bytes.end());
    return seed;
}

#pragma once
// The six transfer kinds that serve engine objects, in the order of the six transfer operations of
// Object. A serializable class writes one templated routine,
//     template <class TransferFunction> void Transfer(TransferFunction& transfer);
// and instantiates it for every kind with ZENTU_INSTANTIATE_TRANSFER in its .cpp, after including the
// kinds' headers (TransferKindsAll.h). Every kind offers the routine the same operations:
//     transfer.Transfer(field, "m_Name", metaFlags)   a field of any type with SerializeTraits
//     transfer.Align()                               after a field whose size is not a multiple of 4
//     transfer.SetVersion(n), FileVersionEquals(n), FileVersionAtMost(n)   layout versions
//     transfer.TransferTypelessDataHeader/Body(...)  raw bytes: count, then the bytes
//     transfer.GetFlags(), and the constants kIsReading, kIsWriting, kIsRemapping,
//     kIsTypeTreeGeneration for what only some kinds need.
class StreamedWriter;
class StreamedReader;
class PPtrRemapper;
class TypeTreeBuilder;
class SwappedReader;
class SafeReader;

#define ZENTU_INSTANTIATE_TRANSFER_FOR(Class, Kind) template void Class::Transfer<Kind>(Kind&);
#define ZENTU_INSTANTIATE_TRANSFER(Class)                      \
    ZENTU_INSTANTIATE_TRANSFER_FOR(Class, StreamedWriter)      \
    ZENTU_INSTANTIATE_TRANSFER_FOR(Class, StreamedReader)      \
    ZENTU_INSTANTIATE_TRANSFER_FOR(Class, PPtrRemapper)        \
    ZENTU_INSTANTIATE_TRANSFER_FOR(Class, TypeTreeBuilder)     \
    ZENTU_INSTANTIATE_TRANSFER_FOR(Class, SwappedReader)       \
    ZENTU_INSTANTIATE_TRANSFER_FOR(Class, SafeReader)

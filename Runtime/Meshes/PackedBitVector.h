#pragma once
// PackedBitVector: a run of items packed into a bit stream, the storage of compressed meshes
// (CompressedMesh.h) and compressed rotation curves (CompressedAnimationCurve.h). Three stored forms
// share the one record:
//   float form       m_NumItems, m_Range, m_Start, m_Data, m_BitSize   floats quantised over [start, start + range]
//   integer form     m_NumItems, m_Data, m_BitSize                     unsigned values, lossless
//   quaternion form  m_NumItems, m_Data                                unit quaternions, 32 bits each
//
// Bit stream: item i takes stream bits i*b .. (i+1)*b-1; stream bit k is bit (k mod 8) of byte k/8,
// least significant first, so an item may span bytes. Three 3-bit items 0, 5, 3:
//
//   byte 0: bit 7 6 | 5 4 3 | 2 1 0     byte 1: bit 0
//             1 1  | 1 0 1 | 0 0 0             0        -> 0xE8 0x00
//             (3)lo   (5)     (0)              (3)hi
//
// m_Data holds (items x b + 7) / 8 bytes. With b = 0 there are no bytes and every item is 0 (or m_Start).
//
// Stored vectors are outside data: the loaders read only what IsConsistent vouches for (bit size at
// most 32, enough bytes for the items) and never more items than are stored; callers check
// IsConsistent before unpacking and refuse the record when it fails.
//
// Packing and unpacking run on whole meshes or curves at load or write time, on the thread that
// reads or writes; nothing here is shared.
#include <cstdint>

#include "Runtime/Core/Memory/dynamic_array.h"
#include "Runtime/Meshes/MeshSerializeTraits.h"

struct PackedBitVector
{
    uint32_t m_NumItems = 0;
    float m_Range = 0.0f;
    float m_Start = 0.0f;
    dynamic_array<uint8_t> m_Data{kMemGeometry};
    uint8_t m_BitSize = 0;

    // Float form from chunkCount chunks of itemsPerChunk floats, chunk j at source + j * strideBytes.
    // The bit size is baseBits, grown by ceil(log2(range)) with adjust, clamped to 0..32, and 0 when
    // every value is equal. m_Data must be empty.
    void StoreFloats(const float* source, uint32_t itemsPerChunk, uint32_t strideBytes, uint32_t chunkCount,
                     int baseBits, bool adjust);
    // chunkCount chunks of itemsPerChunk floats from item firstItem on; chunkCount -1 takes all stored
    // items. Stops at the last stored item (the rest of the destination is left as it is); returns the
    // number of chunks written.
    uint32_t LoadFloats(float* destination, uint32_t itemsPerChunk, uint32_t strideBytes, uint32_t firstItem,
                        int64_t chunkCount) const;

    // Integer form: the bit size is the bit length of the largest value.
    void StoreInts(const uint32_t* values, uint32_t count);
    void StoreInts(const uint16_t* values, uint32_t count);
    // The first min(maxCount, m_NumItems) values (destination holds that many); returns the count,
    // 0 for an inconsistent vector.
    uint32_t LoadInts(uint32_t* destination, uint32_t maxCount = 0xFFFFFFFFu) const;
    uint32_t LoadInts(uint16_t* destination, uint32_t maxCount = 0xFFFFFFFFu) const;

    // Quaternion form: 4 floats per quaternion (x, y, z, w).
    void StoreQuaternions(const float* quaternions, uint32_t count);
    // min(m_NumItems, bytes / 4) quaternions: never more than the stored bytes hold.
    void LoadQuaternions(float* destination) const;

    // Bit size at most 32 and at least (items x bits + 7) / 8 data bytes; the quaternion form needs
    // 4 bytes per item.
    bool IsConsistent() const;
    bool IsConsistentQuaternions() const { return uint64_t(m_NumItems) * 4 <= m_Data.size(); }

    // The three stored forms (see above); the field's type name is "PackedBitVector" in each.
    template <class TransferFunction>
    void TransferFloatForm(TransferFunction& transfer);
    template <class TransferFunction>
    void TransferIntForm(TransferFunction& transfer);
    template <class TransferFunction>
    void TransferQuaternionForm(TransferFunction& transfer);
};

// A vector seen as a field of one form, for the transfer of a record that holds it; the helpers below
// are what class routines call.
template <int kForm>
struct PackedBitVectorField
{
    PackedBitVector& vector;
    static const char* GetTypeString() { return "PackedBitVector"; }
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        if constexpr (kForm == 0)
            vector.TransferFloatForm(transfer);
        else if constexpr (kForm == 1)
            vector.TransferIntForm(transfer);
        else
            vector.TransferQuaternionForm(transfer);
    }
};

template <class TransferFunction>
void TransferPackedFloats(TransferFunction& transfer, PackedBitVector& vector, const char* name,
                          TransferMetaFlags metaFlags = kMetaHidden)
{
    PackedBitVectorField<0> field{vector};
    transfer.Transfer(field, name, metaFlags);
}
template <class TransferFunction>
void TransferPackedInts(TransferFunction& transfer, PackedBitVector& vector, const char* name,
                        TransferMetaFlags metaFlags = kMetaHidden)
{
    PackedBitVectorField<1> field{vector};
    transfer.Transfer(field, name, metaFlags);
}
template <class TransferFunction>
void TransferPackedQuaternions(TransferFunction& transfer, PackedBitVector& vector, const char* name,
                               TransferMetaFlags metaFlags = kMetaHidden)
{
    PackedBitVectorField<2> field{vector};
    transfer.Transfer(field, name, metaFlags);
}

template <class TransferFunction>
void PackedBitVector::TransferFloatForm(TransferFunction& transfer)
{
    transfer.Transfer(m_NumItems, "m_NumItems");
    transfer.Transfer(m_Range, "m_Range");
    transfer.Transfer(m_Start, "m_Start");
    TransferAlignedBytes(transfer, m_Data, "m_Data", kNoTransferMetaFlags);
    transfer.Transfer(m_BitSize, "m_BitSize");
    transfer.Align();
}

template <class TransferFunction>
void PackedBitVector::TransferIntForm(TransferFunction& transfer)
{
    transfer.Transfer(m_NumItems, "m_NumItems");
    TransferAlignedBytes(transfer, m_Data, "m_Data", kNoTransferMetaFlags);
    transfer.Transfer(m_BitSize, "m_BitSize");
    transfer.Align();
}

template <class TransferFunction>
void PackedBitVector::TransferQuaternionForm(TransferFunction& transfer)
{
    transfer.Transfer(m_NumItems, "m_NumItems");
    TransferAlignedBytes(transfer, m_Data, "m_Data", kNoTransferMetaFlags);
}

#pragma once
// The transfer kind that copies the animation runtime's constant data (controller, layer, state-machine
// and avatar memory, arrays of values) into one position-independent byte blob: every structure is
// written into a growing buffer, and every OffsetPtr becomes the distance from the pointer's place in
// the blob to its target, which is appended at the aligned end of the buffer. Writing runs on a stack
// of contexts, the innermost being the block being filled. One writer builds one blob on one thread;
// the buffer belongs to the caller.
//
// Blob transfer routines use the same Transfer(field, name) calls as the other kinds; an offset
// pointer field goes through SerializeTraits<OffsetPtr<T>>, an offset pointer to count elements
// through TransferOffsetPtrArray.
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "Runtime/Core/Memory/dynamic_array.h"
#include "Runtime/Serialization/ByteSwap.h"
#include "Runtime/Serialization/OffsetPtr.h"
#include "Runtime/Serialization/SerializeTraits.h"
#include "Runtime/Serialization/TransferFlags.h"

// Where an offset pointer was written and where its target went, for ReuseIdenticalData.
struct BlobOffsetRange
{
    static constexpr uint64_t kNullTarget = 0xfffff;

    uint64_t pointerPosition = kNullTarget;
    uint64_t targetStart = kNullTarget;
    uint64_t sizeBefore = kNullTarget;
};

class BlobWriter
{
public:
    static constexpr bool kIsReading = false;
    static constexpr bool kIsWriting = true;
    static constexpr bool kIsRemapping = false;
    static constexpr bool kIsTypeTreeGeneration = false;
    static constexpr int32_t kTargetPlatformUnset = -2;

    // kTransferByteSwapped in flags writes every value and offset byte-reversed. Target platforms -2,
    // 19, 24 and 25 take 64-bit offsets, the others 32-bit ones; -2 also pads each offset pointer to
    // 16 bytes.
    BlobWriter(dynamic_array<uint8_t>& buffer, TransferFlags flags, int32_t targetPlatform);

    TransferFlags GetFlags() const { return m_Flags; }
    bool IsTargetPlatformUnset() const { return m_TargetPlatform == kTargetPlatformUnset; }
    // Identical targets may share one copy in the blob (off unless set).
    void SetReuseIdenticalData(bool reuse) { m_ReuseIdenticalData = reuse; }

    template <class T>
    void Transfer(T& data, const char* name, TransferMetaFlags = kNoTransferMetaFlags)
    {
        bool opened = m_StartNewBlock;
        if (opened)
            PushData(sizeof(T), &data, alignof(T));
        AlignWriteOffset(alignof(T));
        NoteFieldName(name);
        SerializeTraits<T>::Transfer(data, *this);
        if (opened)
            PopContext();
    }

    template <class T>
    void TransferBasicData(T& data)
    {
        T value = data;
        if (m_ByteSwap)
            SwapEndianBytes(value);
        WriteAtCursor(&value, sizeof(T));
    }

    template <class T>
    void TransferOffsetPtr(OffsetPtr<T>& pointer)
    {
        TransferOffsetPtrArray(pointer, 1, nullptr);
    }

    // An offset pointer to count consecutive elements.
    template <class T>
    void TransferOffsetPtrArray(OffsetPtr<T>& pointer, uint32_t count, const char* name)
    {
        if (name != nullptr)
        {
            AlignWriteOffset(alignof(OffsetPtr<T>));
            NoteFieldName(name);
        }
        // The target's block must start exactly where the offset points: both use one alignment, at
        // least 8.
        const uint64_t alignment = alignof(T) > 8 ? alignof(T) : 8;
        BlobOffsetRange range;
        T* target = pointer.Get();
        bool exists = target != nullptr && count > 0;
        WriteOffsetPointer(exists, &range, alignment);
        if (exists)
        {
            PushData(uint64_t(count) * sizeof(T), target, alignment);
            for (uint32_t i = 0; i < count; ++i)
                Transfer(target[i], "data");
            PopContext();
        }
        ReuseIdenticalData(range, 8);
    }

    void Align() {}

    // Opens a context for a block of size bytes at the buffer's end, rounded up to alignment (a power
    // of two); the buffer grows with zero bytes.
    void PushData(uint64_t size, const void* source, uint64_t alignment);
    void PopContext();
    // Stores an offset at a buffer position: 8 bytes with 64-bit offsets, else the low 4.
    void WriteOffsetAt(uint64_t position, int64_t offset);
    // Writes the offset pointer at the current write offset; an existing target is then written as a
    // new context at the aligned end of the buffer.
    void WriteOffsetPointer(bool targetExists, BlobOffsetRange* range, uint64_t targetAlignment);
    // Drops a target just written when the same bytes already occur earlier at a multiple of step,
    // pointing the offset pointer at the earlier copy.
    void ReuseIdenticalData(const BlobOffsetRange& range, uint64_t step);
    void NoteFieldName(const char*) {}

private:
    struct Context
    {
        uint64_t blockStart;
        uint64_t writeOffset;
        const void* source;
        uint64_t size;
    };

    void AlignWriteOffset(uint64_t alignment);
    void WriteAtCursor(const void* bytes, uint64_t size);

    TransferFlags m_Flags;
    dynamic_array<uint8_t>* m_Buffer;
    int32_t m_TargetPlatform;
    bool m_StartNewBlock = true;
    bool m_ReuseIdenticalData = false;
    bool m_Use64BitOffsets;
    bool m_ByteSwap;
    dynamic_array<Context> m_Contexts{kMemTempAlloc};
};

template <class T>
struct SerializeTraits<OffsetPtr<T>>
{
    static constexpr bool kIsBasicType = false;
    static const char* GetTypeString() { return "OffsetPtr"; }
    template <class TransferFunction>
    static void Transfer(OffsetPtr<T>& data, TransferFunction& transfer)
    {
        transfer.TransferOffsetPtr(data);
    }
};

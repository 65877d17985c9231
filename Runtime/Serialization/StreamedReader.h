#pragma once
// The transfer kinds that read an object whose stored layout equals the current one: fields are read
// one after another in declaration order without looking at a type tree. StreamedReader reads values
// in the machine's byte order, SwappedReader reverses every value (files written on a machine of the
// other byte order). Used by the file reader and by object cloning, on the thread that reads.
//
// Stored data is untrusted: an element count that cannot fit in the bytes left in the object fails the
// read like an out-of-bounds read (one corruption message, the container left empty) before anything
// is allocated. Bools are read as 0 or 1 whatever byte was stored. An array announced as stored in the
// file's resource image is used there in place only when the image holds its whole range.
#include <cstdint>
#include <type_traits>

#include "Runtime/Core/Memory/MemoryLabel.h"
#include "Runtime/Core/Memory/dynamic_array.h"
#include "Runtime/Serialization/ByteSwap.h"
#include "Runtime/Serialization/CachedBlockReader.h"
#include "Runtime/Serialization/PersistentReferenceHooks.h"
#include "Runtime/Serialization/SerializeTraits.h"
#include "Runtime/Serialization/TransferFlags.h"

// The arrays that can refer to a resource image in place: dynamic arrays of records declared
// StoredInResourceImage.
template <class Container>
struct IsBorrowingArray
{
    static constexpr bool kValue = false;
};
template <class T>
struct IsBorrowingArray<dynamic_array<T>>
{
    static constexpr bool kValue = StoredInResourceImage<T>::kValue;
};

template <class Derived, bool kSwapped>
class StreamedReaderBase
{
public:
    static constexpr bool kIsReading = true;
    static constexpr bool kIsWriting = false;
    static constexpr bool kIsRemapping = false;
    static constexpr bool kIsTypeTreeGeneration = false;

    StreamedReaderBase(TransferFlags flags, MemoryLabel label) : m_Flags(flags), m_MemoryLabel(label) {}

    TransferFlags GetFlags() const { return m_Flags; }
    // One pointer of the caller's choosing that class transfers may need (the animation runtime's
    // allocator for its offset-pointer arrays); null unless set.
    void SetUserData(void* userData) { m_UserData = userData; }
    void* GetUserData() const { return m_UserData; }
    MemoryLabel GetMemoryLabel() const { return m_MemoryLabel; }
    // The cursor; the caller attaches it with InitRead before the transfer and ends with EndRead.
    CachedBlockReader& GetCachedReader() { return m_Reader; }

    template <class T>
    void Transfer(T& data, const char*, TransferMetaFlags = kNoTransferMetaFlags)
    {
        SerializeTraits<T>::Transfer(data, Self());
    }

    template <class T>
    void TransferBasicData(T& data)
    {
        if constexpr (std::is_same_v<T, bool>)
        {
            uint8_t byte;
            m_Reader.ReadValue(byte);
            data = byte != 0;
        }
        else
        {
            m_Reader.ReadValue(data);
            if constexpr (kSwapped)
                SwapEndianBytes(data);
        }
    }

    template <class Container>
    void TransferSTLStyleArray(Container& data, TransferMetaFlags = kNoTransferMetaFlags)
    {
        typedef ContainerTraits<Container> Traits;
        typedef typename Traits::Element Element;
        if (m_ResourceImageArrayNext)
        {
            m_ResourceImageArrayNext = false;
            TransferResourceImageArray(data);
            return;
        }
        int32_t count = ReadCount(MinimumStreamedSize<Element>::kValue);
        if constexpr (Traits::kIsAssociative)
        {
            data.clear();
            for (int32_t i = 0; i < count; ++i)
            {
                Element element{};
                SerializeTraits<Element>::Transfer(element, Self());
                data.insert(static_cast<Element&&>(element));
            }
        }
        else
        {
            Traits::Resize(data, size_t(count), m_MemoryLabel);
            if constexpr (SerializeTraits<Element>::kIsBasicType && !std::is_same_v<Element, bool>)
            {
                // Plain values lie back to back: one read, then the byte order fixed in place.
                if (count > 0)
                    m_Reader.Read(&data[0], uint64_t(count) * sizeof(Element));
                if constexpr (kSwapped && sizeof(Element) > 1)
                    for (Element& element : data)
                        SwapEndianBytes(element);
            }
            else
            {
                for (Element& element : data)
                    SerializeTraits<Element>::Transfer(element, Self());
            }
        }
    }

    void TransferTypelessDataHeader(uint32_t& byteCount, const char*, TransferMetaFlags = kNoTransferMetaFlags)
    {
        byteCount = uint32_t(ReadCount(1));
    }
    // Reads the bytes into data, or steps over them when data is null; then aligns.
    void TransferTypelessDataBody(uint32_t byteCount, void* data, TransferMetaFlags = kNoTransferMetaFlags)
    {
        if (byteCount == 0)
            return;
        if (data != nullptr)
            m_Reader.Read(data, byteCount);
        else
            m_Reader.Skip(byteCount);
        m_Reader.Align();
    }

    // "m_FileID" and "m_PathID"; in file form converted to an instance ID, otherwise the first four
    // bytes are the instance ID.
    void TransferReference(int32_t& instanceID)
    {
        int32_t fileID;
        int64_t pathID;
        TransferBasicData(fileID);
        TransferBasicData(pathID);
        instanceID = (m_Flags & kTransferFileIDs) ? FileIDAndPathIDToInstanceID(fileID, pathID) : fileID;
    }

    // ----- resource-image arrays -----
    // The loaded companion image that announced arrays refer to; none by default. Not owned: it must
    // outlive every array that borrows from it.
    void SetResourceImage(const uint8_t* data, uint64_t size)
    {
        m_ImageData = data;
        m_ImageSize = size;
    }
    // The next array is stored in the resource image: the stream holds its element count and the byte
    // offset into the image (two 32-bit values) instead of the elements. The next array transfer takes
    // the announcement. A dynamic_array of records StoredInResourceImage then refers to the image in
    // place (borrowed, never freed by it); every other array keeps what it held.
    void AnnounceResourceImageArray() { m_ResourceImageArrayNext = true; }
    // [offset, offset + size) of the image, or null when there is no image or it does not hold the whole
    // range: outside data never points an array past the image.
    const uint8_t* ResourceImagePointer(uint64_t offset, uint64_t size) const
    {
        if (m_ImageData == nullptr || offset > m_ImageSize || size > m_ImageSize - offset)
            return nullptr;
        return m_ImageData + offset;
    }

    void ReadBytes(void* destination, uint64_t size) { m_Reader.Read(destination, size); }
    void Align() { m_Reader.Align(); }
    // Streamed data has the current layout: there is no older version to ask about.
    void SetVersion(int) {}
    bool FileVersionEquals(int) const { return false; }
    bool FileVersionAtMost(int) const { return false; }

private:
    Derived& Self() { return static_cast<Derived&>(*this); }

    template <class Container>
    void TransferResourceImageArray(Container& data)
    {
        uint32_t count = 0;
        uint32_t offset = 0;
        TransferBasicData(count);
        TransferBasicData(offset);
        if constexpr (IsBorrowingArray<Container>::kValue)
        {
            typedef typename ContainerTraits<Container>::Element Element;
            const uint8_t* image = ResourceImagePointer(offset, uint64_t(count) * sizeof(Element));
            // The image of a file of the other byte order holds reversed values that cannot be fixed in
            // place; an image range the file cannot provide, or one off the records' alignment, is no
            // array either.
            if (kSwapped || image == nullptr || reinterpret_cast<uintptr_t>(image) % alignof(Element) != 0)
            {
                data.ClearAndDeallocate();
                return;
            }
            Element* first = const_cast<Element*>(reinterpret_cast<const Element*>(image));
            data.AssignExternal(first, first + count);
        }
    }

    // An element count from the stream, 0 after reporting corruption when count elements of at least
    // minimumElementSize bytes cannot fit in the rest of the object.
    int32_t ReadCount(size_t minimumElementSize)
    {
        int32_t count;
        TransferBasicData(count);
        if (count < 0 || uint64_t(count) * minimumElementSize > m_Reader.BytesLeft())
        {
            m_Reader.FailCorrupted();
            return 0;
        }
        return count;
    }

    void* m_UserData = nullptr;
    TransferFlags m_Flags;
    MemoryLabel m_MemoryLabel;
    CachedBlockReader m_Reader;
    const uint8_t* m_ImageData = nullptr;
    uint64_t m_ImageSize = 0;
    bool m_ResourceImageArrayNext = false;
};

class StreamedReader : public StreamedReaderBase<StreamedReader, false>
{
public:
    StreamedReader(TransferFlags flags, MemoryLabel label) : StreamedReaderBase(flags, label) {}
};

class SwappedReader : public StreamedReaderBase<SwappedReader, true>
{
public:
    SwappedReader(TransferFlags flags, MemoryLabel label) : StreamedReaderBase(flags, label) {}
};

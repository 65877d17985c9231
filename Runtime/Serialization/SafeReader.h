#pragma once
// The transfer kind that reads an object whose stored layout differs from the current code's. For every
// field the class's transfer routine asks for, the reader finds the field by name among the stored
// children of the enclosing node (or under a former name from the rename tables), computes its stream
// position from the stored type tree and reads it there. Fields missing from the stored data keep their
// values; basic values stored with another type go through the conversion functions; stored fields the
// code no longer asks for are stepped over. Used by the file reader whenever a stored type tree differs
// from the current one, and by script field serialization.
//
// Cost: fields asked for in stored order cost a name comparison or two each (the search resumes at the
// field found last); arrays of fixed-size elements are read without a lookup per element; elements of variable size
// are located from the last one found, so reading them in order steps over one element per element.
// Counts from the file are checked against the bytes left in the object before anything is allocated
// or stepped over. One reader reads one object, on one thread.
#include <cstdint>
#include <type_traits>

#include "Runtime/Core/Memory/dynamic_array.h"
#include "Runtime/Serialization/ByteSwap.h"
#include "Runtime/Serialization/CachedBlockReader.h"
#include "Runtime/Serialization/ConversionFunctions.h"
#include "Runtime/Serialization/FieldRenameTable.h"
#include "Runtime/Serialization/PersistentReferenceHooks.h"
#include "Runtime/Serialization/SerializeTraits.h"
#include "Runtime/Serialization/TransferFlags.h"
#include "Runtime/Serialization/TypeTree.h"

class SafeReader
{
public:
    static constexpr bool kIsReading = true;
    static constexpr bool kIsWriting = false;
    static constexpr bool kIsRemapping = false;
    static constexpr bool kIsTypeTreeGeneration = false;

    // Results of EnterField.
    enum
    {
        kFieldMissing = 0,       // no stored field has the name; do not call LeaveField
        kFieldMatches = 1,       // found with the expected type (or any type was accepted)
        kFieldMatchesFixed = 2,  // as 1, with a fixed size and no alignment: readable as one block
        kFieldNeedsConversion = -1,
    };

    // Work done, for tests and benchmarks of the reader's cost.
    struct Statistics
    {
        uint64_t nameComparisons = 0;
        uint64_t nodeSkips = 0;
    };

    SafeReader();
    ~SafeReader();
    SafeReader(const SafeReader&) = delete;
    SafeReader& operator=(const SafeReader&) = delete;

    // Prepares a read of the object stored at [basePosition, basePosition + byteSize) with the layout
    // under storedRoot. Returns the cursor, which the caller attaches to the stream for exactly that
    // range (InitRead) before the transfer and ends with EndRead afterwards.
    CachedBlockReader& Begin(const TypeTreeIterator& storedRoot, uint64_t basePosition, uint64_t byteSize,
                             TransferFlags flags, MemoryLabel label);

    TransferFlags GetFlags() const { return m_Flags; }
    // One pointer of the caller's choosing that class transfers may need (the animation runtime's
    // allocator for its offset-pointer arrays); null unless set.
    void SetUserData(void* userData) { m_UserData = userData; }
    void* GetUserData() const { return m_UserData; }
    MemoryLabel GetMemoryLabel() const { return m_MemoryLabel; }
    CachedBlockReader& GetCachedReader() { return m_Reader; }
    const Statistics& GetStatistics() const { return m_Statistics; }

    // ----- what class transfer routines call -----
    template <class T>
    void Transfer(T& data, const char* name, TransferMetaFlags = kNoTransferMetaFlags)
    {
        if constexpr (SerializeTraits<T>::kIsBasicType)
        {
            ConversionFunction conversion;
            int result = EnterField(name, SerializeTraits<T>::GetTypeString(), &conversion, false);
            if (result == kFieldMissing)
                return;
            if (result >= kFieldMatches)
                ReadStoredValue(data);
            else if (conversion != nullptr)
                conversion(&data, *this);
            LeaveField();
        }
        else
        {
            if (EnterField(name, SerializeTraits<T>::GetTypeString(), nullptr, true) == kFieldMissing)
                return;
            SerializeTraits<T>::Transfer(data, *this);
            LeaveField();
        }
    }

    // A basic value at the current field's stored position (the root's value for a basic root).
    template <class T>
    void TransferBasicData(T& data)
    {
        ReadStoredValue(data);
    }

    template <class Container>
    void TransferSTLStyleArray(Container& data, TransferMetaFlags = kNoTransferMetaFlags);

    // The byte count of raw bytes stored under name, 0 when they are not stored.
    void TransferTypelessDataHeader(uint32_t& byteCount, const char* name, TransferMetaFlags = kNoTransferMetaFlags);
    // The bytes right after the count that the header read; must follow it with no read in between.
    void TransferTypelessDataBody(uint32_t byteCount, void* data, TransferMetaFlags = kNoTransferMetaFlags);

    // "m_FileID" and "m_PathID" by name (0 when missing), then converted like the streamed reader does.
    void TransferReference(int32_t& instanceID);

    // Stored data carries its own alignment in the tree.
    void Align() {}
    void SetVersion(int version) { SetExpectedVersion(version); }

    // ----- field lookup -----
    // Finds name among the current node's stored children and makes it current (see the results above).
    // With conversion given, a type mismatch returns the registered conversion there (null for none).
    int EnterField(const char* name, const char* typeName, ConversionFunction* conversion, bool matchAny);
    void LeaveField();
    // Enters name, then reads its "size" into count (unchanged when not stored). False when the array
    // is not stored: the caller then leaves the container as it is and must not call LeaveArray.
    bool EnterArray(const char* name, const char* typeName, int32_t& count);
    void LeaveArray();

    void SetExpectedVersion(int version);
    bool FileVersionMatchesExpected() const;
    bool FileVersionEquals(int version) const;
    bool FileVersionAtMost(int version) const;
    void SetExpectedTypeName(const char* typeName);
    // True once a field was entered and left, false right after a field that was not found.
    bool DidReadLastField() const { return m_DidReadLastField; }

    // Renames that only this reader knows (copied); dropped by Begin.
    FieldRenameTable& GetOwnRenameTable();

    // ----- for conversion functions -----
    // The current field's stored value, read with T's width and byte-reversed when the data is swapped.
    template <class T>
    void ReadStoredValue(T& value)
    {
        ReadValueAt(CurrentEntry().position, value);
    }
    uint64_t GetCurrentPosition() const { return uint64_t(CurrentEntry().position); }
    TypeTreeIterator GetCurrentStoredNode() const { return CurrentEntry().node; }

    // ----- for array transfers of their own (inside EnterArray) -----
    // Makes the next "data" lookup of the current array address element index.
    void SetArrayElementIndex(int32_t index) { m_Arrays.back().elementIndex = index; }
    // Points the current field at element index of an array whose elements lie size bytes apart.
    void MoveToFixedElement(int64_t firstElement, int64_t elementSize, int32_t index);

private:
    struct FieldEntry
    {
        TypeTreeIterator node;
        const char* expectedTypeName;
        int64_t position;
        int32_t expectedVersion;
        int64_t childSearchPosition;
        TypeTreeIterator childSearchNode;
    };
    struct ArrayEntry
    {
        int32_t elementIndex;
        int64_t cachedPosition;
        int32_t cachedIndex;
    };

    const FieldEntry& CurrentEntry() const { return m_Fields.back(); }
    void PushField(const TypeTreeIterator& node, int64_t position, const char* typeName);
    bool NameMatches(const TypeTreeIterator& child, const char* name, const FieldRenameTable::Range& own,
                     const FieldRenameTable::Range& global);
    TypeTreeIterator FindChild(TypeTreeIterator child, int64_t& position, const char* name,
                               const FieldRenameTable::Range& own, const FieldRenameTable::Range& global);
    int64_t SkipNode(const TypeTreeIterator& node, int64_t position);
    int32_t ReadCountAt(int64_t position);

    template <class T>
    void ReadValueAt(int64_t position, T& value)
    {
        // Positions come from the stored tree: one outside the object fails the read like any other
        // out-of-range read.
        if (position < int64_t(m_Reader.GetRangeStart()) || uint64_t(position) + sizeof(T) > m_Reader.GetRangeEnd())
        {
            m_Reader.CheckBounds(uint64_t(position), sizeof(T));
            value = T();
            return;
        }
        if constexpr (std::is_same_v<T, bool>)
        {
            uint8_t byte;
            m_Reader.ReadValueAt(uint64_t(position), byte);
            value = byte != 0;
        }
        else
        {
            m_Reader.ReadValueAt(uint64_t(position), value);
            if (m_Flags & kTransferByteSwapped)
                SwapEndianBytes(value);
        }
    }

    void* m_UserData = nullptr;
    TransferFlags m_Flags = kNoTransferFlags;
    MemoryLabel m_MemoryLabel = kMemDefault;
    CachedBlockReader m_Reader;
    int64_t m_BasePosition = 0;
    int64_t m_ByteSize = 0;
    TypeTreeIterator m_StoredRoot;
    dynamic_array<FieldEntry> m_Fields{kMemTempAlloc};
    dynamic_array<ArrayEntry> m_Arrays{kMemTempAlloc};
    bool m_DidReadLastField = false;
    FieldRenameTable* m_OwnRenames = nullptr;
    Statistics m_Statistics;
};

template <class Container>
void SafeReader::TransferSTLStyleArray(Container& data, TransferMetaFlags)
{
    typedef ContainerTraits<Container> Traits;
    typedef typename Traits::Element Element;
    const char* elementType = SerializeTraits<Element>::GetTypeString();
    constexpr bool kBasicElements = SerializeTraits<Element>::kIsBasicType;

    int32_t count = int32_t(data.size());
    if (!EnterArray("Array", "Array", count))
        return;

    if constexpr (Traits::kIsAssociative)
    {
        data.clear();
        for (int32_t i = 0; i < count; ++i)
        {
            Element element{};
            Transfer(element, "data");
            data.insert(static_cast<Element&&>(element));
        }
    }
    else
    {
        Traits::Resize(data, size_t(count), m_MemoryLabel);
        int result = count > 0 ? EnterField("data", elementType, nullptr, !kBasicElements) : kFieldMissing;
        if (result == kFieldMatchesFixed)
        {
            // Identically stored elements of fixed size: element i lies i sizes after the first.
            int64_t first = CurrentEntry().position;
            int64_t size = CurrentEntry().node.Node().m_ByteSize;
            if constexpr (kBasicElements && !std::is_same_v<Element, bool>)
            {
                if (size == int64_t(sizeof(Element)))
                {
                    // Stored exactly as held in memory: one read, then the byte order fixed in place.
                    m_Reader.Seek(uint64_t(first));
                    m_Reader.Read(&data[0], uint64_t(count) * sizeof(Element));
                    if (sizeof(Element) > 1 && (m_Flags & kTransferByteSwapped))
                        for (Element& element : data)
                            SwapEndianBytes(element);
                    LeaveField();
                    LeaveArray();
                    return;
                }
            }
            for (int32_t i = 0; i < count; ++i)
            {
                MoveToFixedElement(first, size, i);
                if constexpr (kBasicElements)
                    ReadStoredValue(data[i]);
                else
                    SerializeTraits<Element>::Transfer(data[i], *this);
            }
            LeaveField();
        }
        else if (result != kFieldMissing)
        {
            // Elements that need conversion or have variable size: each is looked up as "data", which
            // locates it from the element found before.
            LeaveField();
            SetArrayElementIndex(0);
            for (Element& element : data)
                Transfer(element, "data");
        }
    }
    LeaveArray();
}

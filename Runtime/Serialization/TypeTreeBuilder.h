#pragma once
// The transfer kind that turns a class's field walk into its TypeTree: every field the transfer routine
// visits becomes a node (name, type name, byte size, meta flags, field index and, for fields inside
// the described object, the byte offset). Used to compare stored layouts with the current code and by
// the animation binding code to find fields by path and offset. One builder describes one object, on
// the calling thread; it allocates only the tree's own storage.
#include <cstdint>

#include "Runtime/Serialization/SerializeTraits.h"
#include "Runtime/Serialization/TransferFlags.h"
#include "Runtime/Serialization/TypeTree.h"

class TypeTreeBuilder
{
public:
    static constexpr bool kIsReading = false;
    static constexpr bool kIsWriting = false;
    static constexpr bool kIsRemapping = false;
    static constexpr bool kIsTypeTreeGeneration = true;

    // The tree is filled from its root node; objectAddress and objectSize give the range whose fields
    // get byte offsets.
    TypeTreeBuilder(TypeTree& tree, TransferFlags flags, const void* objectAddress, uint32_t objectSize);

    // A second range (a script object's managed instance) whose fields get offsets with bit 31 set.
    void SetSecondaryDataRange(const void* address, uint32_t size);

    TransferFlags GetFlags() const { return m_Flags; }
    // One pointer of the caller's choosing that class transfers may need (the animation runtime's
    // allocator for its offset-pointer arrays); null unless set.
    void SetUserData(void* userData) { m_UserData = userData; }
    void* GetUserData() const { return m_UserData; }

    // ----- what class transfer routines call -----
    template <class T>
    void Transfer(T& data, const char* name, TransferMetaFlags metaFlags = kNoTransferMetaFlags)
    {
        EnterField(name, SerializeTraits<T>::GetTypeString(), &data, metaFlags);
        SerializeTraits<T>::Transfer(data, *this);
        LeaveField();
    }

    template <class T>
    void TransferBasicData(T&)
    {
        SetByteSize(sizeof(T));
    }

    // One "Array" node with "size" and one "data" element, whatever the container holds.
    template <class Container>
    void TransferSTLStyleArray(Container&, TransferMetaFlags metaFlags = kNoTransferMetaFlags)
    {
        int32_t count = 0;
        EnterArray("Array", "Array", &count, metaFlags);
        typename ContainerTraits<Container>::Element element{};
        Transfer(element, "data", metaFlags);
        LeaveArray();
    }

    void TransferTypelessDataHeader(uint32_t& byteCount, const char* name,
                                    TransferMetaFlags metaFlags = kNoTransferMetaFlags);
    void TransferTypelessDataBody(uint32_t, void*, TransferMetaFlags = kNoTransferMetaFlags) {}

    // The two fields of an object reference; the caller entered the "PPtr<Class>" node.
    void TransferReference(int32_t& instanceID);

    void Align();
    void SetVersion(int version);
    bool FileVersionEquals(int) const { return false; }
    bool FileVersionAtMost(int) const { return false; }

    // ----- node operations -----
    void EnterField(const char* name, const char* typeName, const void* fieldAddress, TransferMetaFlags metaFlags);
    void LeaveField();
    void EnterArray(const char* name, const char* typeName, const void* countAddress, TransferMetaFlags metaFlags);
    void LeaveArray();
    // The current node's byte size (basic values; class routines may set it directly).
    void SetByteSize(int32_t size);

    TypeTree& GetTree() { return *m_Tree; }
    TypeTreeIterator GetCurrentNode() const { return m_Current; }

private:
    void* m_UserData = nullptr;
    TransferFlags m_Flags;
    TypeTree* m_Tree;
    TypeTreeIterator m_Current;
    // Indices of the open nodes, the current one last: leaving a field then costs nothing, where a
    // backwards scan for the parent would cost the size of its earlier siblings' subtrees.
    dynamic_array<uint32_t> m_OpenNodes{kMemTempAlloc};
    const char* m_ObjectAddress;
    uint32_t m_ObjectSize;
    const char* m_SecondaryAddress = nullptr;
    uint32_t m_SecondarySize = 0;
    int32_t m_NextFieldIndex = 0;
};

// The type tree of any value with a transfer routine: the tree is reset, then the value is described
// under a root named "Base" with its type name. Objects of the object model use their own entry, which
// adds the class name and the script instance range.
template <class T>
void GenerateTypeTree(T& value, TypeTree& tree, TransferFlags flags = kNoTransferFlags)
{
    tree.Reset();
    TypeTreeBuilder builder(tree, flags, &value, sizeof(T));
    builder.Transfer(value, "Base");
}

/*
 * Builds a type tree by running a class's transfer routine without storing any values: each field
 * opens a node, its contents add child nodes, and closing it folds its size into the parent. A
 * stack of open node indices tracks the nesting, and the current node is always its top. Enter and
 * leave calls must therefore pair up, and sizes and versions are set while their node is open. The
 * tree must start with just its fresh root, which the first field takes over.
 */
#include "Runtime/Serialization/TypeTreeBuilder.h"

TypeTreeBuilder::TypeTreeBuilder(TypeTree& tree, TransferFlags flags, const void* objectAddress, uint32_t objectSize)
    : m_Flags(flags), m_Tree(&tree), m_ObjectAddress(static_cast<const char*>(objectAddress)), m_ObjectSize(objectSize)
{
}

void TypeTreeBuilder::SetSecondaryDataRange(const void* address, uint32_t size)
{
    m_SecondaryAddress = static_cast<const char*>(address);
    m_SecondarySize = size;
}

void TypeTreeBuilder::EnterField(const char* name, const char* typeName, const void* fieldAddress,
                                 TransferMetaFlags metaFlags)
{
    TypeTreeIterator node;
    if (m_Current.IsEnd())
    {
        node = m_Tree->Root();
        m_Tree->GetNode(node).m_MetaFlag = metaFlags;
    }
    else
    {
        // A child inherits its parent's flags, except the mark that some child of the parent aligns.
        uint32_t inherited = m_Tree->GetNode(m_Current).m_MetaFlag & ~uint32_t(kMetaChildAligns);
        node = m_Tree->AddChild(m_Current);
        m_Tree->GetNode(node).m_MetaFlag = metaFlags | inherited;
    }

    m_Tree->SetTypeName(node, typeName);
    m_Tree->SetName(node, name);
    TypeTreeNode& record = m_Tree->GetNode(node);
    record.m_ByteSize = 0;
    // An omitted node takes no number, so the next numbered node continues without a gap.
    if ((record.m_MetaFlag & kMetaNoFieldIndex) && (m_Flags & kTransferOmitMarkedFieldIndices))
        record.m_Index = -1;
    else
        record.m_Index = m_NextFieldIndex++;

    // Offsets are kept to 32 bits like the stored format; the subtraction is done on integers so that
    // an address outside the object is an ordinary out-of-range number.
    if (fieldAddress != nullptr && m_ObjectAddress != nullptr)
    {
        uintptr_t field = reinterpret_cast<uintptr_t>(fieldAddress);
        int32_t offset = int32_t(uint32_t(field - reinterpret_cast<uintptr_t>(m_ObjectAddress)));
        int32_t secondary = int32_t(uint32_t(field - reinterpret_cast<uintptr_t>(m_SecondaryAddress)));
        // With the object at 0x1000 and size 0x40, a field at 0x1010 gets offset 16. A field 8
        // bytes into the secondary range gets 0x80000008, where the top bit tells the two ranges
        // apart.
        if (offset >= 0 && uint32_t(offset) < m_ObjectSize)
            m_Tree->SetByteOffset(node, offset);
        else if (m_SecondaryAddress != nullptr && secondary >= 0 && uint32_t(secondary) < m_SecondarySize)
            m_Tree->SetByteOffset(node, int32_t(uint32_t(secondary) | 0x80000000u));
    }
    m_Current = node;
    m_OpenNodes.push_back(node.Index());
}

void TypeTreeBuilder::LeaveField()
{
    TypeTreeIterator closed = m_Current;
    m_OpenNodes.pop_back();
    if (m_OpenNodes.empty())
    {
        m_Current = TypeTreeIterator();
        return;
    }
    m_Current = TypeTreeIterator(m_Tree, m_OpenNodes.back());
    const TypeTreeNode& child = m_Tree->GetNode(closed);
    TypeTreeNode& parent = m_Tree->GetNode(m_Current);
    // Sizes add up from the leaves: three 4-byte floats give their parent 12. One child of varying
    // size makes the parent -1, and that spreads to each enclosing node.
    if (parent.m_ByteSize != -1 && child.m_ByteSize != -1)
        parent.m_ByteSize += child.m_ByteSize;
    else
        parent.m_ByteSize = -1;
    // Passing the mark upward on each close lets it reach the root, so no ancestor is stepped over
    // by its byte size.
    if (child.m_MetaFlag & kMetaChildAligns)
        parent.m_MetaFlag |= kMetaChildAligns;
}

void TypeTreeBuilder::EnterArray(const char* name, const char* typeName, const void*, TransferMetaFlags metaFlags)
{
    EnterField(name, typeName, nullptr, metaFlags);
    m_Tree->GetNode(m_Current).m_IsArray = 1;
    // The count lives in a temporary of the caller, so it gets no byte offset.
    EnterField("size", "int", nullptr, kNoTransferMetaFlags);
    SetByteSize(4);
    LeaveField();
}

void TypeTreeBuilder::LeaveArray()
{
    // Replaces the sum of the count and one element, which says nothing about the size of the
    // whole array.
    SetByteSize(-1);
    LeaveField();
}

void TypeTreeBuilder::SetByteSize(int32_t size)
{
    m_Tree->GetNode(m_Current).m_ByteSize = size;
}

void TypeTreeBuilder::SetVersion(int version)
{
    m_Tree->GetNode(m_Current).m_Version = int16_t(version);
}

// Marks the field closed last, so it must be called after that field's LeaveField and before the
// parent's. As the field's children already exist by then, they do not inherit the align flag.
// Without a closed child there is nothing to mark.
void TypeTreeBuilder::Align()
{
    if (m_Current.IsEnd())
        return;
    TypeTreeIterator last = m_Current.LastChild();
    if (last.IsEnd())
        return;
    m_Tree->GetNode(last).m_MetaFlag |= kMetaAlignAfter;
    m_Tree->GetNode(m_Current).m_MetaFlag |= kMetaChildAligns;
}

void TypeTreeBuilder::TransferTypelessDataHeader(uint32_t&, const char* name, TransferMetaFlags metaFlags)
{
    int32_t scratchCount = 0;
    uint8_t scratchByte = 0;
    EnterArray(name, "TypelessData", &scratchCount, metaFlags);
    EnterField("data", "UInt8", &scratchByte, metaFlags);
    SetByteSize(1);
    LeaveField();
    SetByteSize(-1);
    LeaveField();
    // The data node is closed by now, so this marks it as the last child of the enclosing node.
    Align();
}

// Describes the stored form, 4 + 8 = 12 bytes, inside the node the caller has opened.
void TypeTreeBuilder::TransferReference(int32_t& instanceID)
{
    // In memory a reference is its instance ID, which is what "m_FileID" holds outside files; the path
    // ID has no place in the object.
    EnterField("m_FileID", "int", &instanceID, kMetaHidden);
    SetByteSize(4);
    LeaveField();
    EnterField("m_PathID", "SInt64", nullptr, kMetaHidden);
    SetByteSize(8);
    LeaveField();
}

/*
 * Stores a class layout as a flat array of depth-tagged nodes and rebuilds the hierarchy from the
 * depths alone: iterators hold a tree and an index and scan forward or backward to find relatives.
 * Names are offsets, either into the shared common-string table or into the tree's own buffer.
 * Trees are filled node by node through AddChild and the setters, or from metadata in one of two
 * encodings, a flat blob or nested records. Lookup by path and layout comparison then work on
 * iterators, so they rely on the depth order and string offsets having been established while the
 * tree was filled.
 */
#include "Runtime/Serialization/TypeTree.h"

#include <cstring>

#include "Runtime/Core/Utilities/Logging.h"
#include "Runtime/Serialization/ByteSwap.h"
#include "Runtime/Serialization/CommonStrings.h"
#include "Runtime/Serialization/TransferFlags.h"

namespace
{
// Limits of the recursive form, which carries no lengths of its own.
const uint32_t kMaxOldFormChildren = 5000;
const int kMaxOldFormLevels = 50;

// Offset 0 reads as the empty string only while the string buffer is empty; afterwards it names
// the first string stored there. Whoever adds a node therefore sets both its type name and its
// name.
TypeTreeNode FreshNode(uint8_t depth)
{
    TypeTreeNode node;
    node.m_Version = 1;
    node.m_Depth = depth;
    node.m_IsArray = 0;
    node.m_TypeStrOffset = 0;
    node.m_NameStrOffset = 0;
    node.m_ByteSize = -1;
    node.m_Index = -1;
    node.m_MetaFlag = 0;
    return node;
}

// The text must be an entry of the common-string table, since the lookup result goes straight into
// pointer arithmetic.
uint32_t CommonStringOffset(const char* text)
{
    return uint32_t(FindCommonString(text) - GetCommonStringTable()) | kCommonStringOffsetBit;
}
} // namespace

// ---------------------------------------------------------------------------------------------------
// TypeTreeIterator

const TypeTreeNode& TypeTreeIterator::Node() const
{
    return m_Tree->GetNode(m_Index);
}

const char* TypeTreeIterator::Name() const
{
    return m_Tree->GetString(Node().m_NameStrOffset);
}

const char* TypeTreeIterator::TypeName() const
{
    return m_Tree->GetString(Node().m_TypeStrOffset);
}

TypeTreeIterator TypeTreeIterator::FirstChild() const
{
    // In depth-first order a first child can only be the very next node, so no scan is needed.
    uint32_t next = m_Index + 1;
    if (next >= m_Tree->GetNodeCount() || m_Tree->GetNode(next).m_Depth != Node().m_Depth + 1)
        return TypeTreeIterator();
    return TypeTreeIterator(m_Tree, next);
}

// Deeper nodes are skipped as part of this node's own subtree. With depths 0 1 2 2 1, the search
// from index 1 passes indices 2 and 3 and returns 4; from index 3 it meets depth 1 at index 4 and
// stops.
TypeTreeIterator TypeTreeIterator::NextSibling() const
{
    uint8_t depth = Node().m_Depth;
    size_t count = m_Tree->GetNodeCount();
    for (size_t i = m_Index + 1; i < count; ++i)
    {
        uint8_t other = m_Tree->GetNode(i).m_Depth;
        if (other == depth)
            return TypeTreeIterator(m_Tree, uint32_t(i));
        if (other < depth)
            break;
    }
    return TypeTreeIterator();
}

TypeTreeIterator TypeTreeIterator::LastChild() const
{
    TypeTreeIterator child = FirstChild();
    if (child.IsEnd())
        return child;
    for (TypeTreeIterator next = child.NextSibling(); !next.IsEnd(); next = next.NextSibling())
        child = next;
    return child;
}

TypeTreeIterator TypeTreeIterator::Parent() const
{
    uint8_t depth = Node().m_Depth;
    if (depth == 0)
        return TypeTreeIterator();
    // The condition tests i before decrementing it, so the scan starts at the node before this
    // one, still visits index 0 and ends without unsigned wraparound.
    for (uint32_t i = m_Index; i-- > 0;)
    {
        if (m_Tree->GetNode(i).m_Depth == depth - 1)
            return TypeTreeIterator(m_Tree, i);
    }
    return TypeTreeIterator();
}

int32_t TypeTreeIterator::GetByteOffset() const
{
    // The offset array grows only as far as the last node given an offset, so it may be shorter
    // than the node array; nodes beyond its end count as having none.
    const dynamic_array<int32_t>& offsets = m_Tree->GetByteOffsets();
    return m_Index < offsets.size() ? offsets[m_Index] : -1;
}

TypeTreeIterator TypeTreeIterator::FindDescendant(const char* path) const
{
    TypeTreeIterator current = *this;
    while (!current.IsEnd())
    {
        size_t length = FieldPathComponentLength(path);
        TypeTreeIterator match;
        for (TypeTreeIterator child = current.FirstChild(); !child.IsEnd(); child = child.NextSibling())
        {
            const char* name = child.Name();
            // Comparing the length alone would let "m_Mat" match "m_Materials"; the check for the
            // terminator makes the match exact. strncmp stops at a shorter name's NUL, so
            // name[length] is read only when the name has at least that many characters.
            if (std::strncmp(name, path, length) == 0 && name[length] == '\0')
            {
                match = child;
                break;
            }
        }
        // The search ends at a missing component or at the last one. For "m_Materials.Array" the
        // first pass stops at the '.' after 11 characters, and the second looks for "Array" among
        // the children of the first match.
        if (match.IsEnd() || path[length] != '.')
            return match;
        current = match;
        path += length + 1;
    }
    return current;
}

// ---------------------------------------------------------------------------------------------------
// TypeTree

TypeTree::TypeTree(MemoryLabel label) : m_Nodes(label), m_StringBuffer(label), m_ByteOffsets(label)
{
    m_Nodes.push_back(FreshNode(0));
}

void TypeTree::Reset()
{
    m_Nodes.clear();
    m_Nodes.push_back(FreshNode(0));
    m_StringBuffer.clear();
    m_ByteOffsets.clear();
}

TypeTreeIterator TypeTree::AddChild(const TypeTreeIterator& parent)
{
    // The depth is read before push_back, which may move the node array. References from GetNode
    // do not survive this call, while iterators hold an index and do.
    uint8_t depth = uint8_t(m_Nodes[parent.Index()].m_Depth + 1);
    m_Nodes.push_back(FreshNode(depth));
    return TypeTreeIterator(this, uint32_t(m_Nodes.size() - 1));
}

void TypeTree::SetTypeName(const TypeTreeIterator& it, const char* typeName)
{
    m_Nodes[it.Index()].m_TypeStrOffset = InternString(typeName);
}

void TypeTree::SetName(const TypeTreeIterator& it, const char* name)
{
    m_Nodes[it.Index()].m_NameStrOffset = InternString(name);
}

void TypeTree::SetByteOffset(const TypeTreeIterator& it, int32_t offset)
{
    // Nodes skipped while the array grows are filled with -1, the value that means no offset.
    if (m_ByteOffsets.size() <= it.Index())
        m_ByteOffsets.ResizeWithValue(it.Index() + 1, -1, true);
    m_ByteOffsets[it.Index()] = offset;
}

// Looking in the common table first gives a common name the same offset in every tree, which
// NormalizeOldTypeName relies on. Otherwise the buffer is walked string by string: with "m_A" and
// "m_B" stored in 8 bytes, "m_B" yields 4 and a new "m_C" is appended at 8.
uint32_t TypeTree::InternString(const char* text)
{
    if (const char* common = FindCommonString(text))
        return uint32_t(common - GetCommonStringTable()) | kCommonStringOffsetBit;

    size_t size = m_StringBuffer.size();
    const char* buffer = m_StringBuffer.data();
    for (size_t offset = 0; offset < size;)
    {
        const char* entry = buffer + offset;
        size_t length = std::strlen(entry);
        if (std::strcmp(entry, text) == 0)
            return uint32_t(offset);
        offset += length + 1;
    }

    size_t length = std::strlen(text) + 1;
    m_StringBuffer.resize_uninitialized(size + length, true);
    std::memcpy(m_StringBuffer.data() + size, text, length);
    return uint32_t(size);
}

const char* TypeTree::GetString(uint32_t offset) const
{
    if (offset & kCommonStringOffsetBit)
    {
        uint32_t common = offset & ~kCommonStringOffsetBit;
        return GetCommonStringTable() + (common < kCommonStringTableSize ? common : kCommonStringTableSize - 1);
    }
    if (offset < m_StringBuffer.size())
        return m_StringBuffer.data() + offset;
    // The last byte of the common table serves as the empty string, so callers get a readable
    // pointer even for a bad offset.
    return GetCommonStringTable() + kCommonStringTableSize - 1;
}

// Old files use "SInt32" and "UInt32" where the builder writes "int". Renaming them lets name
// comparisons with current trees succeed. Comparing offsets is enough because InternString has
// already mapped common names to their table entries.
void TypeTree::NormalizeOldTypeName(TypeTreeNode& node)
{
    static const uint32_t sInt32 = CommonStringOffset("SInt32");
    static const uint32_t uInt32 = CommonStringOffset("UInt32");
    if (node.m_TypeStrOffset == sInt32)
        node.m_TypeStrOffset = CommonStringOffset("int");
    else if (node.m_TypeStrOffset == uInt32)
        node.m_TypeStrOffset = CommonStringOffset("unsigned int");
}

bool TypeTree::ReadFromMetadata(const uint8_t*& cursor, const uint8_t* end, int fileVersion, bool swapped)
{
    if (fileVersion == 10 || fileVersion >= 12)
        return ReadBlob(cursor, end, swapped);
    // Version 11 also takes this path. Node 0 is the root that the constructor made, so the tree
    // must be fresh.
    return ReadOldNode(0, 0, cursor, end, fileVersion, swapped);
}

// ---------------------------------------------------------------------------------------------------
// Blob form: node count, string-buffer size, the node records, the strings. The counts come from the
// file, so every size is computed in 64 bits and every offset and depth is checked before the tree is
// used: a reader walks the nodes by depth and dereferences the string offsets without further checks.

namespace
{
// The bytes are copied because the cursor need not be aligned for a 32-bit load.
uint32_t LoadUInt32(const uint8_t* bytes, bool swapped)
{
    uint32_t value;
    std::memcpy(&value, bytes, 4);
    return swapped ? SwapBytes32(value) : value;
}

// A local offset must lie inside the buffer and have a NUL somewhere after it, or a later strlen
// or strcmp would run past the end. With an empty buffer only common-table offsets pass.
bool StringOffsetIsValid(uint32_t offset, const dynamic_array<char>& strings)
{
    if (offset & kCommonStringOffsetBit)
        return (offset & ~kCommonStringOffsetBit) < kCommonStringTableSize;
    if (offset >= strings.size())
        return false;
    return std::memchr(strings.data() + offset, '\0', strings.size() - offset) != nullptr;
}
} // namespace

bool TypeTree::ReadBlob(const uint8_t*& cursor, const uint8_t* end, bool swapped)
{
    if (end - cursor < 8)
        return false;
    uint64_t nodeCount = LoadUInt32(cursor, swapped);
    uint64_t stringSize = LoadUInt32(cursor + 4, swapped);
    // Two nodes and 10 bytes of strings need 8 + 48 + 10 = 66 bytes. The largest 32-bit counts
    // stay far below the 64-bit limit, so the sum cannot wrap and slip past the check below.
    uint64_t needed = 8 + nodeCount * sizeof(TypeTreeNode) + stringSize;
    if (uint64_t(end - cursor) < needed || nodeCount == 0)
        return false;

    // Nodes and strings are built in local arrays and replace the members only after each node has
    // passed its checks. A failure leaves the tree and the cursor untouched.
    dynamic_array<TypeTreeNode> nodes(m_Nodes.GetLabel());
    nodes.resize_uninitialized(nodeCount);
    std::memcpy(nodes.data(), cursor + 8, nodeCount * sizeof(TypeTreeNode));
    dynamic_array<char> strings(m_StringBuffer.GetLabel());
    strings.resize_uninitialized(stringSize);
    if (stringSize)
        std::memcpy(strings.data(), cursor + 8 + nodeCount * sizeof(TypeTreeNode), stringSize);

    for (size_t i = 0; i < nodeCount; ++i)
    {
        TypeTreeNode& node = nodes[i];
        // Depth and array flag are single bytes and need no swapping. The swap must precede the
        // checks below, which read the offsets and the byte size.
        if (swapped)
        {
            SwapEndianBytes(node.m_Version);
            SwapEndianBytes(node.m_TypeStrOffset);
            SwapEndianBytes(node.m_NameStrOffset);
            SwapEndianBytes(node.m_ByteSize);
            SwapEndianBytes(node.m_Index);
            SwapEndianBytes(node.m_MetaFlag);
        }
        // One root at depth 0; every later node at least one level down and at most one level below
        // the node before it, so that parents, children and siblings are well defined.
        bool depthValid = i == 0 ? node.m_Depth == 0
                                 : node.m_Depth >= 1 && node.m_Depth <= nodes[i - 1].m_Depth + 1;
        if (!depthValid || node.m_ByteSize < -1 || !StringOffsetIsValid(node.m_TypeStrOffset, strings) ||
            !StringOffsetIsValid(node.m_NameStrOffset, strings))
            return false;
    }

    m_Nodes = static_cast<dynamic_array<TypeTreeNode>&&>(nodes);
    m_StringBuffer = static_cast<dynamic_array<char>&&>(strings);
    cursor += needed;
    return true;
}

// ---------------------------------------------------------------------------------------------------
// Recursive form of old files: one record, then the records of its children.

namespace
{
bool ReadOldUInt32(const uint8_t*& cursor, const uint8_t* end, bool swapped, uint32_t& value)
{
    if (end - cursor < 4)
        return false;
    value = LoadUInt32(cursor, swapped);
    cursor += 4;
    return true;
}

// The string at the cursor up to its NUL; fails when the metadata ends first.
const char* ReadOldString(const uint8_t*& cursor, const uint8_t* end)
{
    const void* nul = std::memchr(cursor, '\0', size_t(end - cursor));
    if (nul == nullptr)
        return nullptr;
    const char* text = reinterpret_cast<const char*>(cursor);
    cursor = static_cast<const uint8_t*>(nul) + 1;
    return text;
}
} // namespace

// Fills the node at nodeIndex, which already exists, then appends and fills each child in turn,
// giving the same depth-first array as the blob form. Unlike ReadBlob it writes into the tree and
// moves the cursor as it goes, so a failure leaves both partly advanced.
bool TypeTree::ReadOldNode(uint32_t nodeIndex, int level, const uint8_t*& cursor, const uint8_t* end,
                           int fileVersion, bool swapped)
{
    const char* typeName = ReadOldString(cursor, end);
    if (typeName == nullptr)
        return false;
    uint32_t typeOffset = InternString(typeName);
    const char* name = ReadOldString(cursor, end);
    if (name == nullptr)
        return false;
    uint32_t nameOffset = InternString(name);

    // The record varies by version: version 2 has an extra word after the byte size, and version 3
    // stores neither index nor meta flags, which then keep the defaults -1 and 0. That makes seven
    // words for version 2, four for version 3 and six otherwise.
    uint32_t byteSize, skipped, index = uint32_t(-1), isArray, version, metaFlags = 0, childCount;
    if (!ReadOldUInt32(cursor, end, swapped, byteSize))
        return false;
    if (fileVersion == 2 && !ReadOldUInt32(cursor, end, swapped, skipped))
        return false;
    if (fileVersion != 3 && !ReadOldUInt32(cursor, end, swapped, index))
        return false;
    if (!ReadOldUInt32(cursor, end, swapped, isArray) || !ReadOldUInt32(cursor, end, swapped, version))
        return false;
    if (fileVersion != 3 && !ReadOldUInt32(cursor, end, swapped, metaFlags))
        return false;
    if (!ReadOldUInt32(cursor, end, swapped, childCount))
        return false;

    // This reference must not be used once the loop below starts, because AddChild may move the
    // array.
    TypeTreeNode& node = m_Nodes[nodeIndex];
    node.m_TypeStrOffset = typeOffset;
    node.m_NameStrOffset = nameOffset;
    NormalizeOldTypeName(node);
    node.m_ByteSize = int32_t(byteSize);
    node.m_Index = int32_t(index);
    node.m_IsArray = uint8_t(isArray);
    node.m_Version = int16_t(version);
    node.m_MetaFlag = metaFlags;

    // Bounds the recursion as well as the child count. A node at level 50 is refused even without
    // children, so the deepest accepted level is 49.
    if (childCount > kMaxOldFormChildren || level >= kMaxOldFormLevels)
    {
        ErrorString("Fatal error while reading file. Header is invalid!");
        return false;
    }
    for (uint32_t i = 0; i < childCount; ++i)
    {
        TypeTreeIterator child = AddChild(TypeTreeIterator(this, nodeIndex));
        if (!ReadOldNode(child.Index(), level + 1, cursor, end, fileVersion, swapped))
            return false;
    }
    return true;
}

// ---------------------------------------------------------------------------------------------------
// Comparison

bool TypeTreeNameEquals(const char* treeString, const char* other)
{
    if (treeString == nullptr || other == nullptr)
        return treeString == other;
    // Comparing pointers avoids a strcmp for the names that occur most widely, since InternString
    // stores those as table offsets.
    if (IsInCommonStringTable(treeString) && IsInCommonStringTable(other))
        return treeString == other;
    return std::strcmp(treeString, other) == 0;
}

namespace
{
bool NodesDescribeSameField(const TypeTreeIterator& a, const TypeTreeIterator& b)
{
    const TypeTreeNode& na = a.Node();
    const TypeTreeNode& nb = b.Node();
    return na.m_ByteSize == nb.m_ByteSize && na.m_Version == nb.m_Version &&
           (na.m_MetaFlag & kMetaAlignAfter) == (nb.m_MetaFlag & kMetaAlignAfter) &&
           TypeTreeNameEquals(a.Name(), b.Name()) && TypeTreeNameEquals(a.TypeName(), b.TypeName());
}
} // namespace

bool TypeTreeLayoutEquals(const TypeTreeIterator& a, const TypeTreeIterator& b)
{
    if (!NodesDescribeSameField(a, b))
        return false;
    // Children are compared pairwise in order, so the same fields in a different order make the
    // layouts unequal.
    TypeTreeIterator childA = a.FirstChild();
    TypeTreeIterator childB = b.FirstChild();
    while (!childA.IsEnd() && !childB.IsEnd())
    {
        if (!TypeTreeLayoutEquals(childA, childB))
            return false;
        childA = childA.NextSibling();
        childB = childB.NextSibling();
    }
    // Both lists must run out together; a field left over on one side is a difference.
    return childA.IsEnd() && childB.IsEnd();
}

// For "m_Materials.Array" the result is 11; for "Array", which has no dot, it is 5.
size_t FieldPathComponentLength(const char* path)
{
    const char* dot = std::strchr(path, '.');
    return dot ? size_t(dot - path) : std::strlen(path);
}

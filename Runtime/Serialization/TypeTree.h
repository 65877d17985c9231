#pragma once
// The serialized layout of one class: one node per field (name, type name, byte size, version, array
// flag, meta flags) in depth-first order, a node followed by its whole subtree. Trees come from the
// current code (TypeTreeBuilder) or from the metadata of serialized files (ReadFromMetadata); the
// type-tree-driven reader walks a stored tree to find fields by name, and the file reader compares a
// stored tree with the current one to pick a reader. A complete tree is never changed, so any number
// of threads may read it; building or reading one belongs to one thread.
#include <cstddef>
#include <cstdint>

#include "Runtime/Core/Memory/dynamic_array.h"

// 24 bytes, the same layout in memory and in the blob encoding of a file's metadata.
struct TypeTreeNode
{
    int16_t m_Version;        // layout version of the field's type; 1 unless set
    uint8_t m_Depth;          // 0 for the root, parent's depth + 1 below
    uint8_t m_IsArray;        // 1 for "Array" and "TypelessData" nodes
    uint32_t m_TypeStrOffset; // string offsets: bit 31 set means the common-string table
    uint32_t m_NameStrOffset;
    int32_t m_ByteSize;       // -1 when the size varies
    int32_t m_Index;          // running field number given by the builder; -1 when none
    uint32_t m_MetaFlag;      // the field's meta flags (TransferFlags.h)
};
static_assert(sizeof(TypeTreeNode) == 24, "type-tree nodes are stored as 24-byte records");

class TypeTree;

// A node of a tree by index. The end iterator has no tree. Valid while no node is added to the tree.
// Sibling and parent steps scan the node array, so they cost the size of the subtrees passed over.
class TypeTreeIterator
{
public:
    TypeTreeIterator() = default;
    TypeTreeIterator(const TypeTree* tree, uint32_t index) : m_Tree(tree), m_Index(index) {}

    bool IsEnd() const { return m_Tree == nullptr; }
    const TypeTree* Tree() const { return m_Tree; }
    uint32_t Index() const { return m_Index; }

    const TypeTreeNode& Node() const;
    const char* Name() const;
    const char* TypeName() const;

    // The next node when it lies one level deeper; else the end.
    TypeTreeIterator FirstChild() const;
    // The next node at this depth before any shallower node; else the end.
    TypeTreeIterator NextSibling() const;
    TypeTreeIterator LastChild() const;
    // The nearest earlier node one level up; the end for the root.
    TypeTreeIterator Parent() const;

    // The byte offset recorded by the builder; -1 when none.
    int32_t GetByteOffset() const;

    // Follows a dotted path ("m_Materials.Array.data") down the children by exact name; end when a
    // component is not found.
    TypeTreeIterator FindDescendant(const char* path) const;

    bool operator==(const TypeTreeIterator& other) const
    {
        return m_Tree == other.m_Tree && (m_Tree == nullptr || m_Index == other.m_Index);
    }
    bool operator!=(const TypeTreeIterator& other) const { return !(*this == other); }

private:
    const TypeTree* m_Tree = nullptr;
    uint32_t m_Index = 0;
};

class TypeTree
{
public:
    // One fresh root node: version 1, depth 0, no array, empty names, byte size -1, index -1, meta 0.
    explicit TypeTree(MemoryLabel label = kMemTypeTree);

    // Back to the state of a freshly constructed tree (storage kept).
    void Reset();

    TypeTreeIterator Root() const { return TypeTreeIterator(this, 0); }
    size_t GetNodeCount() const { return m_Nodes.size(); }
    TypeTreeNode& GetNode(const TypeTreeIterator& it) { return m_Nodes[it.Index()]; }
    const TypeTreeNode& GetNode(size_t index) const { return m_Nodes[index]; }
    const dynamic_array<char>& GetStringBuffer() const { return m_StringBuffer; }
    const dynamic_array<int32_t>& GetByteOffsets() const { return m_ByteOffsets; }

    // Appends a fresh node one level below parent at the end of the array. Keeps depth-first order only
    // while parent's subtree is the last part of the array, as the builder guarantees.
    TypeTreeIterator AddChild(const TypeTreeIterator& parent);

    void SetTypeName(const TypeTreeIterator& it, const char* typeName);
    void SetName(const TypeTreeIterator& it, const char* name);
    void SetByteOffset(const TypeTreeIterator& it, int32_t offset);

    // The string offset of text: the common-string table first, then an equal string already in the
    // buffer, else text appended to the buffer. Scans the buffer: cost grows with the distinct names.
    uint32_t InternString(const char* text);
    // The string at an offset; the empty string for an offset that points nowhere.
    const char* GetString(uint32_t offset) const;

    // Fills a freshly constructed tree from a serialized file's metadata and advances the cursor past
    // it. File version 10 or 12 and later store the blob form, older ones the recursive form. Fails
    // (false) on data that does not fit the metadata or describes no well-formed tree; the caller then
    // discards the tree.
    bool ReadFromMetadata(const uint8_t*& cursor, const uint8_t* end, int fileVersion, bool swapped);

private:
    bool ReadBlob(const uint8_t*& cursor, const uint8_t* end, bool swapped);
    bool ReadOldNode(uint32_t nodeIndex, int level, const uint8_t*& cursor, const uint8_t* end, int fileVersion,
                     bool swapped);
    void NormalizeOldTypeName(TypeTreeNode& node);

    dynamic_array<TypeTreeNode> m_Nodes;
    dynamic_array<char> m_StringBuffer;
    dynamic_array<int32_t> m_ByteOffsets;
};

// Name equality as the readers use it: by content, except that two strings inside the common-string
// table are equal only when they are the same entry, and a null string equals only itself.
bool TypeTreeNameEquals(const char* treeString, const char* other);

// True when two subtrees describe the same layout: equal byte sizes, versions, names, type names and
// kMetaAlignAfter, node by node; field indices, array flags and other meta flags are not compared.
bool TypeTreeLayoutEquals(const TypeTreeIterator& a, const TypeTreeIterator& b);

// Characters before the first '.' or the end.
size_t FieldPathComponentLength(const char* path);

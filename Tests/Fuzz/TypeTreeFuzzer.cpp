// Fuzz target: a stored type tree as a file's metadata carries it. The first byte of the input
// chooses the format version (blob form for 10 and 12 and later, the old recursive form below) and
// the byte order; the rest is the metadata. A tree that reads is walked the way the type-tree-driven
// reader and the layout comparison walk it: every node's names, its children and siblings, a
// dotted-path lookup, and a comparison with itself.
#include <cstdint>
#include <cstring>
#include <vector>

#include "Runtime/Serialization/TypeTree.h"
#include "Tests/Fuzz/FuzzSupport.h"

namespace
{
const int kVersions[] = {3, 5, 9, 10, 11, 13, 15};

// Children by depth: each node's first child and next sibling, as the readers step through them.
void Walk(const TypeTreeIterator& node, volatile size_t& sink)
{
    for (TypeTreeIterator child = node.FirstChild(); !child.IsEnd(); child = child.NextSibling())
    {
        sink = sink + child.Node().m_ByteSize + (child.Name()[0] != 0) + (child.TypeName()[0] != 0);
        Walk(child, sink);
    }
}
} // namespace

// A game object's stored layout in the blob form of format version 15: a vector of pairs, a string,
// fixed-size fields, names from the shared table and from the tree's own strings.
extern "C" size_t ZentuFuzzBuiltinSeed(const uint8_t** data)
{
    static std::vector<uint8_t> seed;
    if (seed.empty())
    {
        TypeTree tree;
        auto add = [&tree](const TypeTreeIterator& parent, const char* type, const char* name, int32_t size,
                           uint32_t meta = 0) {
            TypeTreeIterator node = tree.AddChild(parent);
            tree.SetTypeName(node, type);
            tree.SetName(node, name);
            tree.GetNode(node).m_ByteSize = size;
            tree.GetNode(node).m_MetaFlag = meta;
            tree.GetNode(node).m_IsArray = std::strcmp(name, "Array") == 0;
            return node;
        };
        tree.SetTypeName(tree.Root(), "GameObject");
        tree.SetName(tree.Root(), "Base");
        TypeTreeIterator components = add(tree.Root(), "vector", "m_Component", -1, 0x10041);
        TypeTreeIterator array = add(components, "Array", "Array", -1);
        add(array, "int", "size", 4);
        TypeTreeIterator pair = add(array, "pair", "data", 16);
        add(pair, "int", "first", 4);
        TypeTreeIterator reference = add(pair, "PPtr<Component>", "second", 12);
        add(reference, "int", "m_FileID", 4, 1);
        add(reference, "SInt64", "m_PathID", 8, 1);
        add(tree.Root(), "unsigned int", "m_Layer", 4);
        TypeTreeIterator name = add(tree.Root(), "string", "m_Name", -1);
        TypeTreeIterator chars = add(name, "Array", "Array", -1, 0x4000);
        add(chars, "int", "size", 4);
        add(chars, "char", "data", 1);
        add(tree.Root(), "UInt16", "m_Tag", 2);
        add(tree.Root(), "bool", "m_IsActive", 1, 0x4000);
        add(tree.Root(), "Vector3f", "m_OwnName", 12);

        seed.push_back(6); // format version 15, little-endian
        auto put = [](std::vector<uint8_t>& out, const void* bytes, size_t count) {
            out.insert(out.end(), static_cast<const uint8_t*>(bytes), static_cast<const uint8_t*>(bytes) + count);
        };
        const uint32_t counts[2] = {uint32_t(tree.GetNodeCount()), uint32_t(tree.GetStringBuffer().size())};
        put(seed, counts, sizeof(counts));
        for (size_t i = 0; i < tree.GetNodeCount(); ++i)
            put(seed, &tree.GetNode(i), sizeof(TypeTreeNode));
        put(seed, tree.GetStringBuffer().data(), tree.GetStringBuffer().size());
    }
    *data = seed.data();
    return seed.size();
}

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    SilenceEngineLog();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const int version = kVersions[(data[0] & 0x7F) % (sizeof(kVersions) / sizeof(kVersions[0]))];
    const bool swapped = (data[0] & 0x80) != 0;
    const uint8_t* cursor = data + 1;
    TypeTree tree;
    if (!tree.ReadFromMetadata(cursor, data + size, version, swapped))
        return 0;
    volatile size_t sink = 0;
    const TypeTreeIterator root = tree.Root();
    sink = sink + (root.Name()[0] != 0);
    Walk(root, sink);
    root.FindDescendant("m_Component.Array.data");
    TypeTreeLayoutEquals(root, root);
    return 0;
}

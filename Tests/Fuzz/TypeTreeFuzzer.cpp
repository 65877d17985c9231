// Fuzz target: a stored type tree as a file's metadata carries it. The first byte of the input
// chooses the format version (blob form for 10 and 12 and later, the old recursive form below) and
// the byte order; the rest is the metadata. A tree that reads is walked the way the type-tree-driven
// reader and the layout comparison walk it: every node's names, its children and siblings, a
// dotted-path lookup, and a comparison with itself.
#include <cstdint>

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

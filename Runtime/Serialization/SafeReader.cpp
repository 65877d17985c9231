/*
 * Reads an object through the type tree it was stored with, turning field names into stream
 * positions. Begin sets the root; once the caller has attached the returned cursor, EnterField
 * pushes an entry for the field it finds, values are read at that entry's position, and LeaveField
 * pops it. An entry also remembers where the search among its children stopped. A second stack,
 * pushed by EnterArray and popped by LeaveArray, turns repeated lookups of an element node into
 * successive elements. SkipNode finds positions by stepping over stored nodes, and counts that
 * cannot fit fail the shared cursor.
 */
#include "Runtime/Serialization/SafeReader.h"

#include "Runtime/Core/Memory/Memory.h"
#include "Runtime/Core/Utilities/Logging.h"

namespace
{
// A node that aligns after itself or inside its children takes up a size that depends on where it
// starts, so its elements cannot be addressed by multiplication.
bool HasFixedLayout(const TypeTreeNode& node)
{
    return node.m_ByteSize != -1 && (node.m_MetaFlag & (kMetaAlignAfter | kMetaChildAligns)) == 0;
}
} // namespace

SafeReader::SafeReader()
{
    m_Fields.Reserve(64);
    m_Arrays.Reserve(64);
}

SafeReader::~SafeReader()
{
    ZentuDelete(m_OwnRenames, kMemSerialization);
}

// Statistics and user data carry over from the previous read, but a reference got from
// GetOwnRenameTable dies here, so renames must be added after this call.
CachedBlockReader& SafeReader::Begin(const TypeTreeIterator& storedRoot, uint64_t basePosition, uint64_t byteSize,
                                     TransferFlags flags, MemoryLabel label)
{
    m_StoredRoot = storedRoot;
    m_BasePosition = int64_t(basePosition);
    m_ByteSize = int64_t(byteSize);
    m_Flags = flags;
    m_MemoryLabel = label;
    m_Fields.clear();
    m_Arrays.clear();
    ZentuDelete(m_OwnRenames, kMemSerialization);
    m_OwnRenames = nullptr;
    return m_Reader;
}

FieldRenameTable& SafeReader::GetOwnRenameTable()
{
    if (m_OwnRenames == nullptr)
        m_OwnRenames = ZentuNew<FieldRenameTable>(kMemSerialization, true);
    return *m_OwnRenames;
}

void SafeReader::PushField(const TypeTreeIterator& node, int64_t position, const char* typeName)
{
    FieldEntry entry;
    entry.node = node;
    entry.expectedTypeName = typeName;
    entry.position = position;
    entry.expectedVersion = 1;
    // A node's first child starts where the node itself starts.
    entry.childSearchPosition = position;
    entry.childSearchNode = node.FirstChild();
    m_Fields.push_back(entry);
}

bool SafeReader::NameMatches(const TypeTreeIterator& child, const char* name, const FieldRenameTable::Range& own,
                             const FieldRenameTable::Range& global)
{
    ++m_Statistics.nameComparisons;
    const char* childName = child.Name();
    return TypeTreeNameEquals(childName, name) || own.Contains(childName) || global.Contains(childName);
}

// From child on, the first sibling that matches; position moves along to the match's stream position.
TypeTreeIterator SafeReader::FindChild(TypeTreeIterator child, int64_t& position, const char* name,
                                       const FieldRenameTable::Range& own, const FieldRenameTable::Range& global)
{
    for (; !child.IsEnd(); child = child.NextSibling())
    {
        if (NameMatches(child, name, own, global))
            return child;
        position = SkipNode(child, position);
    }
    return child;
}

int SafeReader::EnterField(const char* name, const char* typeName, ConversionFunction* conversion, bool matchAny)
{
    if (conversion != nullptr)
        *conversion = nullptr;
    m_DidReadLastField = false;

    if (m_Fields.empty())
    {
        // A different root name is only reported; the read goes on with the stored root.
        if (!TypeTreeNameEquals(m_StoredRoot.Name(), name))
            ErrorString("name != m_OldBaseType.Name ()");
        PushField(m_StoredRoot, m_BasePosition, typeName);
        return kFieldMatches;
    }

    // Fast search: fields are usually asked for in stored order, so the search resumes at the child
    // found last. Slow search: from the first child, also under former names.
    FieldEntry& parent = m_Fields.back();
    const FieldRenameTable::Range none;
    // The search moves a copy, so one that finds nothing leaves the parent's resume point as it
    // was.
    int64_t matchPosition = parent.childSearchPosition;
    TypeTreeIterator match = FindChild(parent.childSearchNode, matchPosition, name, none, none);
    if (match.IsEnd())
    {
        // Former names are looked up under the type name the code expects for the parent, not the
        // stored one.
        FieldRenameTable::Range own;
        if (m_OwnRenames != nullptr)
            own = m_OwnRenames->Find(parent.expectedTypeName, name);
        FieldRenameTable::Range global = GetFieldRenameTable().Find(parent.expectedTypeName, name);
        matchPosition = parent.position;
        match = FindChild(parent.node.FirstChild(), matchPosition, name, own, global);
        if (match.IsEnd())
            return kFieldMissing;
    }

    // The match itself is remembered, not its next sibling, so asking for an array's element node
    // again finds it at once. The position kept is that of the first element, which the index
    // below is applied to.
    parent.childSearchNode = match;
    parent.childSearchPosition = matchPosition;

    // The element node of an array: its position follows from the element index.
    int64_t fieldPosition = matchPosition;
    if (parent.node.Node().m_IsArray && match != parent.node.FirstChild() && !m_Arrays.empty())
    {
        ArrayEntry& array = m_Arrays.back();
        int32_t index = array.elementIndex;
        const TypeTreeNode& element = match.Node();
        if (HasFixedLayout(element))
        {
            // With 12-byte elements starting at 104, index 3 lies at 104 + 3 * 12 = 140.
            fieldPosition = matchPosition + int64_t(index) * element.m_ByteSize;
        }
        else
        {
            int32_t at = 0;
            int64_t stepped = matchPosition;
            // Stepping resumes at the cached element when it is not past the wanted one; going
            // backwards starts again at the first. EnterArray sets the cached index to the largest
            // int, so a new array's first lookup also starts at element 0.
            if (array.cachedIndex <= index)
            {
                at = array.cachedIndex;
                stepped = array.cachedPosition;
            }
            for (; at < index && !m_Reader.HasFailed(); ++at)
                stepped = SkipNode(match, stepped);
            array.cachedIndex = index;
            array.cachedPosition = stepped;
            fieldPosition = stepped;
        }
        // The next lookup of the element node moves on to the following element unless
        // SetArrayElementIndex intervenes.
        array.elementIndex = index + 1;
    }

    PushField(match, fieldPosition, typeName);

    const TypeTreeNode& stored = match.Node();
    if (matchAny || TypeTreeNameEquals(match.TypeName(), typeName))
        return HasFixedLayout(stored) ? kFieldMatchesFixed : kFieldMatches;
    // The field stays entered on a mismatch, so the caller owes a LeaveField even when no
    // conversion is registered.
    if (conversion != nullptr)
        *conversion = FindConversionFunction(match.TypeName(), typeName);
    return kFieldNeedsConversion;
}

void SafeReader::LeaveField()
{
    m_Fields.pop_back();
    m_DidReadLastField = true;
}

// A position outside the object fails the read and gives 0, so no loop runs on a made-up count.
int32_t SafeReader::ReadCountAt(int64_t position)
{
    int32_t count;
    ReadValueAt(position, count);
    return count;
}

bool SafeReader::EnterArray(const char* name, const char* typeName, int32_t& count)
{
    if (EnterField(name, typeName, nullptr, false) == kFieldMissing)
        return false;

    ConversionFunction conversion;
    int result = EnterField("size", "int", &conversion, false);
    if (result != kFieldMissing)
    {
        if (result >= kFieldMatches)
            count = ReadCountAt(CurrentEntry().position);
        else if (conversion != nullptr)
            conversion(&count, *this);
        LeaveField();

        // The count must fit in what is left of the object, elements taking at least their stored size
        // (one byte when it varies), before any container is sized or element stepped over.
        int64_t elementsStart = CurrentEntry().position + 4;
        int64_t bytesLeft = int64_t(m_Reader.GetRangeEnd()) - elementsStart;
        TypeTreeIterator element = CurrentEntry().node.FirstChild();
        element = element.IsEnd() ? element : element.NextSibling();
        int64_t elementSize = !element.IsEnd() && HasFixedLayout(element.Node()) ? element.Node().m_ByteSize : 1;
        // The product is taken in 64 bits: 1000000 elements of 4 bytes with 100 bytes left give
        // 4000000 and fail the read.
        if (count < 0 || (count > 0 && int64_t(count) * (elementSize > 0 ? elementSize : 1) > bytesLeft))
        {
            m_Reader.FailCorrupted();
            count = 0;
        }
    }

    ArrayEntry entry;
    entry.elementIndex = 0;
    entry.cachedPosition = -1;
    entry.cachedIndex = 0x7fffffff;
    m_Arrays.push_back(entry);
    return true;
}

// Pops what EnterArray pushed on both stacks; with LeaveField alone, an enclosing array would go
// on with this array's index.
void SafeReader::LeaveArray()
{
    m_Arrays.pop_back();
    m_Fields.pop_back();
    m_DidReadLastField = true;
}

void SafeReader::MoveToFixedElement(int64_t firstElement, int64_t elementSize, int32_t index)
{
    FieldEntry& entry = m_Fields.back();
    entry.position = firstElement + int64_t(index) * elementSize;
    // The one entry is reused for successive elements, so its child search must restart, or fields
    // would be found at the previous element's positions.
    entry.childSearchPosition = entry.position;
    entry.childSearchNode = entry.node.FirstChild();
    m_Arrays.back().elementIndex = index + 1;
}

// Steps over one stored node. Counts come from the file: a count whose elements cannot fit in the rest
// of the object fails the read instead of driving a long loop.
int64_t SafeReader::SkipNode(const TypeTreeIterator& node, int64_t position)
{
    ++m_Statistics.nodeSkips;
    const TypeTreeNode& record = node.Node();
    // Unlike in HasFixedLayout, alignment after the node does not rule out its stored size,
    // because it is added at the end.
    if (record.m_ByteSize != -1 && (record.m_MetaFlag & kMetaChildAligns) == 0)
    {
        position += record.m_ByteSize;
    }
    else if (record.m_IsArray)
    {
        int32_t count = ReadCountAt(position);
        position += 4;
        TypeTreeIterator element = node.FirstChild();
        element = element.IsEnd() ? element : element.NextSibling();
        if (element.IsEnd())
        {
            // An array without an element node describes nothing that can be stepped over.
            m_Reader.FailCorrupted();
            return position;
        }
        const TypeTreeNode& elementRecord = element.Node();
        bool fixed = HasFixedLayout(elementRecord);
        int64_t minimumSize = fixed && elementRecord.m_ByteSize > 0 ? elementRecord.m_ByteSize : 1;
        int64_t bytesLeft = int64_t(m_Reader.GetRangeEnd()) - position;
        if (count > 0 && int64_t(count) * minimumSize > bytesLeft)
        {
            m_Reader.FailCorrupted();
            return position;
        }
        if (fixed)
        {
            if (count > 0)
                position += int64_t(count) * elementRecord.m_ByteSize;
        }
        else
        {
            for (int32_t i = 0; i < count && !m_Reader.HasFailed(); ++i)
                position = SkipNode(element, position);
        }
    }
    else
    {
        for (TypeTreeIterator child = node.FirstChild(); !child.IsEnd(); child = child.NextSibling())
            position = SkipNode(child, position);
    }
    // Rounds up to a multiple of four: 13 becomes 16, and 16 stays.
    if (record.m_MetaFlag & kMetaAlignAfter)
        position = (position + 3) & ~int64_t(3);
    return position;
}

void SafeReader::SetExpectedVersion(int version)
{
    m_Fields.back().expectedVersion = version;
}

bool SafeReader::FileVersionMatchesExpected() const
{
    // The expected version is 1 until the transfer routine sets another for the current field.
    return CurrentEntry().node.Node().m_Version == CurrentEntry().expectedVersion;
}

bool SafeReader::FileVersionEquals(int version) const
{
    return CurrentEntry().node.Node().m_Version == version;
}

bool SafeReader::FileVersionAtMost(int version) const
{
    return CurrentEntry().node.Node().m_Version <= version;
}

// The name keys the rename lookups of the fields entered below this one. Only the pointer is kept,
// so the string must outlive the entry.
void SafeReader::SetExpectedTypeName(const char* typeName)
{
    m_Fields.back().expectedTypeName = typeName;
}

void SafeReader::TransferTypelessDataHeader(uint32_t& byteCount, const char* name, TransferMetaFlags)
{
    // Stays 0 when the array is not stored, and EnterArray turns a negative or oversized count
    // into 0, so the cast below keeps the value.
    int32_t count = 0;
    if (EnterArray(name, "TypelessData", count))
        LeaveArray();
    byteCount = uint32_t(count);
}

void SafeReader::TransferTypelessDataBody(uint32_t byteCount, void* data, TransferMetaFlags)
{
    // Reads at the cursor, not at a looked-up position. Leaving the bytes unread for a null target
    // does not shift later named fields, whose positions come from the stored tree.
    if (byteCount > 0 && data != nullptr)
        m_Reader.Read(data, byteCount);
}

void SafeReader::TransferReference(int32_t& instanceID)
{
    int32_t fileID = 0;
    int64_t pathID = 0;
    Transfer(fileID, "m_FileID");
    Transfer(pathID, "m_PathID");
    // Without kTransferFileIDs the stored file ID is itself the instance ID, and the path ID is
    // read but dropped.
    instanceID = (m_Flags & kTransferFileIDs) ? FileIDAndPathIDToInstanceID(fileID, pathID) : fileID;
}

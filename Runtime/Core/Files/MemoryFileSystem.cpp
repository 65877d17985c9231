/*
 * Keeps files and directories in memory as one flat, ordered map from normalized path to node; a
 * node with data is a file, one without is a directory. Path calls turn the path into a key with
 * MakeKey and look it up under the map's mutex. Open attaches a MemoryFile to the entry, and reads
 * and writes then go through that handle without touching the map. The node and each open file
 * hold their own reference to the data, so deleting or replacing a node leaves open files working.
 * The node's state keeps a second writer, and new readers, away from a file being written.
 */
#include "Runtime/Core/Files/MemoryFileSystem.h"

#include <cstring>

#include "Runtime/Core/Files/FileEntry.h"
#include "Runtime/Core/Files/MemoryFile.h"
#include "Runtime/Core/Files/MemoryFileData.h"
#include "Runtime/Core/Memory/Memory.h"
#include "Runtime/Core/Utilities/PathUtilities.h"

namespace
{
MemoryFile* FileOf(FileEntry& entry)
{
    return static_cast<MemoryFile*>(entry.GetHandle());
}
} // namespace

MemoryFileSystem::MemoryFileSystem(const char* prefix) : m_Prefix(prefix)
{
    // Stored without its final slash, because MakeKey skips slashes after the prefix and Enumerate
    // adds one itself.
    if (!m_Prefix.empty() && m_Prefix.back() == '/')
        m_Prefix.pop_back();
    // The empty key is the root directory. It exists from the start, and Delete and Move refuse
    // it, so Enumerate can count on finding it.
    FindOrCreate(Key(), false);
}

MemoryFileSystem::~MemoryFileSystem()
{
    while (!m_Nodes.empty())
        DestroyNode(m_Nodes.begin());
}

MemoryFileSystem::Key MemoryFileSystem::MakeKey(const char* path) const
{
    const char* rest = m_Prefix.empty() ? nullptr : std::strstr(path, m_Prefix.c_str());
    rest = rest ? rest + m_Prefix.size() : path;
    while (*rest == '/')
        ++rest;
    Key key(rest);
    if (!key.empty() && key.back() == '/')
        key.pop_back();
    for (char& c : key)
    {
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    }
    return key;
}

// The caller must hold m_Mutex, and may use the returned node only while holding it, since another
// thread could destroy it afterwards.
MemoryFileSystem::Node* MemoryFileSystem::Find(const Key& key)
{
    NodeMap::iterator it = m_Nodes.find(key);
    return it == m_Nodes.end() ? nullptr : it->second;
}

// An existing node is returned whatever its kind, so asFile matters only for a new one and callers
// must check data themselves. Only this exact key is added: creating "a/b" does not create "a".
MemoryFileSystem::Node* MemoryFileSystem::FindOrCreate(const Key& key, bool asFile)
{
    NodeMap::iterator it = m_Nodes.find(key);
    if (it != m_Nodes.end())
        return it->second;
    Node* node = ZentuNew<Node>(kMemFile);
    node->data = asFile ? ZentuNew<MultiBlocksMemoryFileData>(kMemFile, kMemFile, kMemoryFileBlockSize) : nullptr;
    node->modified = DateTime();
    node->state = kStateIdle;
    m_Nodes.emplace(key, node);
    return node;
}

void MemoryFileSystem::DestroyNode(NodeMap::iterator it)
{
    Node* node = it->second;
    // Drops the node's reference only; a MemoryFile still open on the data keeps it alive.
    if (node->data)
        node->data->Release(kMemFile);
    ZentuDelete(node, kMemFile);
    m_Nodes.erase(it);
}

// The slash test tells children from siblings: "a/b" is inside "a", but "ab" and "a" itself are
// not. Keys never start with a slash, so this is false for the root, which callers handle apart.
bool MemoryFileSystem::IsInside(const Key& key, const Key& directory) const
{
    return key.size() > directory.size() && key.compare(0, directory.size(), directory) == 0 &&
           key[directory.size()] == '/';
}

bool MemoryFileSystem::SetFileData(const char* path, void* bytes, uint64_t size, bool takeOwnership)
{
    ScopedMutexLock lock(m_Mutex);
    Node* node = FindOrCreate(MakeKey(path), false);
    // Files already open keep the old bytes through their own reference; only later opens see the
    // new ones.
    if (node->data)
        node->data->Release(kMemFile);
    node->data = ZentuNew<SingleBlockMemoryFileData>(kMemFile, kMemFile, bytes, size, takeOwnership);
    return true;
}

bool MemoryFileSystem::IsEmpty()
{
    ScopedMutexLock lock(m_Mutex);
    // The root node is always counted, so one node means empty.
    return m_Nodes.size() <= 1;
}

// ---- Open files ----

bool MemoryFileSystem::Open(FileEntry& entry, FileOpenMode mode)
{
    if (mode < kFileRead || mode > kFileAppend)
        return false;
    MemoryFile* file = nullptr;
    {
        ScopedMutexLock lock(m_Mutex);
        Key key = MakeKey(entry.GetPath());
        // Reading never creates a node; every other mode creates the file when it is missing.
        Node* node = mode == kFileRead ? Find(key) : FindOrCreate(key, true);
        if (node == nullptr)
            return false;
        if (mode == kFileRead)
        {
            if (node->data && node->state == kStateWriting)
                return false;
        }
        else if (node->data == nullptr || node->state == kStateWriting)
        {
            return false;
        }
        // A directory has no data: reading it gives an empty file of its own.
        file = ZentuNew<MemoryFile>(kMemFile, kMemFile, node->data, mode);
        if (file == nullptr || !file->IsValid())
        {
            ZentuDelete(file, kMemFile);
            entry.SetLastError(kFileSystemErrorOther);
            return false;
        }
        // Set under the same lock as the checks above, so two threads cannot both become the
        // writer.
        node->state = mode == kFileRead ? kStateReading : kStateWriting;
    }
    // The map's lock is no longer needed: the data has its own, and the writing state already
    // keeps other opens out. Append mode only chooses the starting position; the remaining modes
    // start at 0 with the contents kept.
    if (mode == kFileWrite)
        file->SetLength(0);
    else if (mode == kFileAppend)
        file->Seek(0, kFileOriginEnd);
    entry.SetHandle(file);
    entry.SetHandlers(this, this);
    return true;
}

bool MemoryFileSystem::ReadAt(FileEntry& entry, uint64_t position, uint64_t size, void* buffer, uint64_t* outCount)
{
    MemoryFile* file = FileOf(entry);
    return file && file->ReadAt(position, size, buffer, outCount);
}

bool MemoryFileSystem::Read(FileEntry& entry, uint64_t size, void* buffer, uint64_t* outCount)
{
    MemoryFile* file = FileOf(entry);
    return file && file->Read(size, buffer, outCount);
}

bool MemoryFileSystem::WriteAt(FileEntry& entry, uint64_t position, uint64_t size, const void* buffer,
                               uint64_t* outCount)
{
    MemoryFile* file = FileOf(entry);
    return file && file->WriteAt(position, size, buffer, outCount);
}

bool MemoryFileSystem::Write(FileEntry& entry, uint64_t size, const void* buffer, uint64_t* outCount)
{
    MemoryFile* file = FileOf(entry);
    return file && file->Write(size, buffer, outCount);
}

bool MemoryFileSystem::Close(FileEntry& entry)
{
    MemoryFile* file = FileOf(entry);
    if (file == nullptr)
        return false;
    // The file must go first, because its destructor releases the reference that the count below
    // would otherwise include.
    ZentuDelete(file, kMemFile);
    entry.SetLastError(kFileSystemErrorNone);
    entry.SetHandle(nullptr);
    ScopedMutexLock lock(m_Mutex);
    // Looked up again by path, since the node may have been deleted while the file was open. A
    // count of 1 means that only the node still refers to the data.
    Node* node = Find(MakeKey(entry.GetPath()));
    // Other readers may still have it open: the state stays until the last one closes.
    if (node && (node->data == nullptr || node->data->GetRefCount() == 1))
        node->state = kStateIdle;
    return true;
}

bool MemoryFileSystem::Seek(FileEntry& entry, int64_t offset, FileOrigin origin)
{
    MemoryFile* file = FileOf(entry);
    return file && file->Seek(offset, origin);
}

uint64_t MemoryFileSystem::GetPosition(FileEntry& entry)
{
    MemoryFile* file = FileOf(entry);
    return file ? file->GetPosition() : 0;
}

bool MemoryFileSystem::SetLength(FileEntry& entry, uint64_t length)
{
    MemoryFile* file = FileOf(entry);
    return file && file->SetLength(length);
}

uint64_t MemoryFileSystem::GetSize(FileEntry& entry)
{
    // An open entry answers from its own data, which stays right even after its node was deleted
    // or replaced. Otherwise the path is looked up, and a directory or missing file gives 0.
    if (MemoryFile* file = FileOf(entry))
        return file->GetSize();
    ScopedMutexLock lock(m_Mutex);
    Node* node = Find(MakeKey(entry.GetPath()));
    return node && node->data ? node->data->GetSize() : 0;
}

// ---- Paths ----

bool MemoryFileSystem::CanHandle(const char* path)
{
    // The prefix may stand anywhere in the path, matching the search in MakeKey. An empty prefix
    // is found in every path.
    return std::strstr(path, m_Prefix.c_str()) != nullptr;
}

EngineString MemoryFileSystem::ToAbsolutePath(const char* path)
{
    return JoinPath(m_Prefix.c_str(), path);
}

bool MemoryFileSystem::IsAbsolutePath(const char* path)
{
    // Stricter than CanHandle: the prefix has to be at the very start.
    return std::strncmp(path, m_Prefix.c_str(), m_Prefix.size()) == 0;
}

void MemoryFileSystem::InitEntry(FileEntry& entry)
{
    entry.SetHandlers(this, this);
}

const char* MemoryFileSystem::GetName()
{
    return "Memory";
}

bool MemoryFileSystem::GetParentDirectory(const char* path, EngineString& out)
{
    // The leading :: picks the free path function instead of this method. The result is stored in
    // out even when the parent does not exist and false is returned.
    out = ::GetParentDirectory(path);
    ScopedMutexLock lock(m_Mutex);
    return Find(MakeKey(out.c_str())) != nullptr;
}

const char* MemoryFileSystem::GetFileName(const char* path)
{
    return FindFileNameInPath(path);
}

bool MemoryFileSystem::IsDirectory(FileEntry& entry)
{
    ScopedMutexLock lock(m_Mutex);
    Node* node = Find(MakeKey(entry.GetPath()));
    return node && node->data == nullptr;
}

DateTime MemoryFileSystem::GetLastModified(FileEntry& entry)
{
    ScopedMutexLock lock(m_Mutex);
    Node* node = Find(MakeKey(entry.GetPath()));
    return node ? node->modified : DateTime();
}

bool MemoryFileSystem::IsLocked(FileEntry& entry)
{
    ScopedMutexLock lock(m_Mutex);
    Node* node = Find(MakeKey(entry.GetPath()));
    // Being read does not count as locked. After the writer closes, this stays true until the
    // remaining readers have closed too.
    return node && node->data && node->state == kStateWriting;
}

bool MemoryFileSystem::CreateAsFile(FileEntry& entry)
{
    ScopedMutexLock lock(m_Mutex);
    Key key = MakeKey(entry.GetPath());
    // Any node under this key, file or directory, makes the call fail. Check and creation share
    // one lock, so no other thread can slip in between.
    if (Find(key))
        return false;
    FindOrCreate(key, true);
    return true;
}

bool MemoryFileSystem::CreateAsDir(FileEntry& entry)
{
    const char* path = entry.GetPath();
    if (path[0] == '/' && path[1] != '/' && path[1] != '\0')
        ++path;
    ScopedMutexLock lock(m_Mutex);
    Key key = MakeKey(path);
    if (Find(key))
        return false;
    FindOrCreate(key, false);
    return true;
}

bool MemoryFileSystem::Delete(FileEntry& entry, bool recursive)
{
    Key key = MakeKey(entry.GetPath());
    // The root must survive, since Enumerate starts from it.
    if (key.empty())
        return false;
    ScopedMutexLock lock(m_Mutex);
    NodeMap::iterator it = m_Nodes.find(key);
    if (it == m_Nodes.end())
        return false;
    if (it->second->data == nullptr)
    {
        // Keys inside the directory follow it, but "a-b" and "a.b" sort between "a" and "a/":
        // look past siblings that merely share the name's start.
        Key inside = key + '/';
        NodeMap::iterator first = m_Nodes.lower_bound(inside);
        // All keys that begin with "a/" lie next to each other, so looking at the first one is
        // enough to tell whether "a" has children.
        bool hasChildren = first != m_Nodes.end() && IsInside(first->first, key);
        if (hasChildren && !recursive)
            return false;
        while (first != m_Nodes.end() && IsInside(first->first, key))
        {
            // Fetched before DestroyNode, which erases the entry and makes its iterator invalid.
            NodeMap::iterator next = std::next(first);
            DestroyNode(first);
            first = next;
        }
    }
    DestroyNode(m_Nodes.find(key));
    return true;
}

bool MemoryFileSystem::DeleteRecursively(FileEntry&)
{
    return false;
}

bool MemoryFileSystem::Move(FileEntry& from, FileEntry& to)
{
    Key fromKey = MakeKey(from.GetPath());
    if (fromKey.empty())
        return false;
    ScopedMutexLock lock(m_Mutex);
    NodeMap::iterator source = m_Nodes.find(fromKey);
    // Only files can be moved; for a directory the call fails, and its children would keep their
    // old keys anyway.
    if (source == m_Nodes.end() || source->second->data == nullptr)
        return false;
    Key toKey = MakeKey(to.GetPath());
    Node* destination = Find(toKey);
    if (destination)
    {
        // A directory, a file being written and the source itself are refused as targets. The last
        // check also stops a rename that changes only letter case, as both paths give the same
        // key.
        if (destination->data == nullptr || destination->state == kStateWriting || destination == source->second)
            return false;
        // The replaced contents live on for files that still have them open.
        destination->data->Release(kMemFile);
        destination->data = nullptr;
    }
    else
    {
        destination = FindOrCreate(toKey, false);
    }
    destination->data = source->second->data;
    // The reference passes to the destination without a change in its count. Were the pointer left
    // here, DestroyNode would release data the destination still uses.
    source->second->data = nullptr;
    DestroyNode(m_Nodes.find(fromKey));
    return true;
}

bool MemoryFileSystem::Enumerate(FileEntry& entry, FileEntryInfoList& list, bool recursive, uint32_t flags)
{
    const char* path = entry.GetPath();
    bool absolute = IsAbsolutePath(path);
    Key key = MakeKey(path);
    // MakeKey removes a single slash at the end; this catches a path that ended in two.
    if (!key.empty() && key.back() == '/')
        key.pop_back();
    ScopedMutexLock lock(m_Mutex);
    NodeMap::iterator it;
    size_t childStart;
    if (key.empty())
    {
        // The empty key sorts before all others, so the items start right after the root's node.
        it = std::next(m_Nodes.find(key));
        childStart = 0;
    }
    else
    {
        if (m_Nodes.find(key) == m_Nodes.end())
            return false;
        // Starts at the first key inside the directory and skips siblings such as "a-b", which
        // sort between "a" and "a/".
        it = m_Nodes.lower_bound(key + '/');
        childStart = key.size() + 1;
    }
    for (; it != m_Nodes.end(); ++it)
    {
        const Key& itemKey = it->first;
        // Children are contiguous in the map, so the first key outside ends the walk.
        if (!key.empty() && !IsInside(itemKey, key))
            break;
        const char* child = itemKey.c_str() + childStart;
        // For the directory "a", the item "a/b/c" leaves "b/c", whose slash shows that it lies
        // deeper than one level.
        if (!recursive && std::strchr(child, '/') != nullptr)
            continue;
        const char* name = FindFileNameInPath(itemKey.c_str());
        bool isDirectory = it->second->data == nullptr;
        if (IsFilteredOutOfEnumeration(flags, isDirectory, false, name))
            continue;
        // Items take the form of the path asked for: with the prefix and a slash if that was
        // absolute, otherwise the bare key. Either way the names come back in lower case.
        size_t prefixLength = absolute ? m_Prefix.size() + 1 : 0;
        // An item whose full path does not fit could not be addressed without reaching another file.
        if (prefixLength + itemKey.size() >= kFilePathCapacity)
            continue;
        FileEntryInfo& info = list.EmplaceBackSlot();
        if (absolute)
        {
            std::memcpy(info.path, m_Prefix.c_str(), m_Prefix.size());
            info.path[m_Prefix.size()] = '/';
        }
        // The extra byte is the terminating zero; the capacity check above, with its >=, leaves
        // room for it.
        std::memcpy(info.path + prefixLength, itemKey.c_str(), itemKey.size() + 1);
        info.lastModified = it->second->modified;
        info.isDirectory = isDirectory;
        info.isSymLink = 0;
        info.isHidden = 0;
    }
    return true;
}

bool MemoryFileSystem::Exists(FileEntry& entry)
{
    ScopedMutexLock lock(m_Mutex);
    return Find(MakeKey(entry.GetPath())) != nullptr;
}

/*
 * Turns instance IDs into live objects out of asset files. The remapper gives the file index and
 * local ID, that file's stream is opened on demand, and the object is produced, entered in
 * m_Pending and read. Objects produced without a read stay there as placeholders until
 * ReadPlaceholderObjects fills them; failed reads are discarded, and the integration functions
 * register and awake the rest. m_MainMutex covers files, paths, the remapper and reading, while
 * m_PendingMutex covers m_Pending. Nested calls take both again on the same thread, so both must
 * allow that.
 */
#include "Runtime/Persistence/PersistentManager.h"

#include <algorithm>
#include <cstring>

#include "Runtime/Core/Files/FileUtilities.h"
#include "Runtime/Core/Memory/Memory.h"
#include "Runtime/Core/Utilities/Logging.h"
#include "Runtime/Core/Utilities/StringUtilities.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/GlobalManagerLoading.h"
#include "Runtime/Objects/LoadedObjectAwakeQueue.h"
#include "Runtime/Objects/ObjectHooks.h"
#include "Runtime/Objects/ObjectRegistry.h"
#include "Runtime/Serialization/ConversionFunctions.h"
#include "Runtime/Serialization/PPtrRemapper.h"
#include "Runtime/Serialization/PersistentReferenceHooks.h"
#include "Runtime/Serialization/ResourceImage.h"

// Index
//   Paths, streams and file maps
//   Identifiers and queries
//   Reading objects
//   Integration
//   The path-name manager, creation and the seams

namespace
{
// The one message for a file whose header or metadata is broken: it names the file and the cause.
void ReportCorruptFile(const char* filePath, const char* cause)
{
    ErrorString(FormatString("The file '%s' is corrupted! Remove it and launch zentu again!\n[%s]", filePath, cause).c_str());
}

// Changes only the letters A to Z and leaves other bytes alone, so the result does not depend on
// the locale. "Library/Foo" becomes "library/foo".
EngineString AsciiLower(const char* text)
{
    EngineString lower(text);
    for (char& c : lower)
    {
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    }
    return lower;
}

// The order in which m_Redirections is kept; every lower_bound over that list has to use it.
bool LessIgnoringCase(const EngineString& a, const EngineString& b)
{
    return CompareIgnoreCase(a.c_str(), b.c_str()) < 0;
}
} // namespace

PersistentManager::PersistentManager() : m_Remapper(ZentuNew<InstanceIDRemapper>(kMemSerialization)) {}

// Streams go first, then the objects nobody has integrated, then the remapper. Closing with true
// also frees the lists of destroyed local IDs held by the open streams.
PersistentManager::~PersistentManager()
{
    m_MainMutex.Lock();
    for (size_t i = 0; i < m_Streams.size(); ++i)
        CloseStreamRecord(int32_t(i), true);
    // Objects still waiting for integration are in no map and owned by nobody else: without this they
    // would leak with the manager.
    for (const auto& item : m_Pending)
    {
        if (item.second.object != nullptr)
            DeleteObjectMemory(item.second.object);
    }
    m_Pending.clear();
    ZentuDelete(m_Remapper, kMemSerialization);
    m_Remapper = nullptr;
    m_MainMutex.Unlock();
}

// Grows the stream list and the file maps together, so that one file index serves both. The new
// record has open result 0, the same value as a successful open, although no file is open yet.
// Growth can move the records, so references to a StreamRecord do not survive this call.
void PersistentManager::AppendStreamRecord()
{
    m_Streams.push_back({nullptr, nullptr, 0});
    m_FileMaps.emplace_back(kMemSerialization);
}

// ===================================================================================================
// Paths, streams and file maps

void PersistentManager::RedirectPath(const char* pathName, const char* filePath)
{
    // The list is kept sorted without regard to case, and a new entry goes in at the position the
    // search found. A null or empty file path removes the entry instead.
    ScopedMutexLock lock(m_MainMutex);
    EngineString key(pathName);
    auto it = std::lower_bound(m_Redirections.begin(), m_Redirections.end(), key,
                               [](const auto& entry, const EngineString& name) { return LessIgnoringCase(entry.first, name); });
    bool present = it != m_Redirections.end() && CompareIgnoreCase(it->first.c_str(), pathName) == 0;
    if (filePath == nullptr || filePath[0] == '\0')
    {
        if (present)
            m_Redirections.erase(it);
        return;
    }
    if (!present)
        m_Redirections.insert(it, {key, EngineString(filePath)});
}

// A redirected name gives its stored file path as it is; any other name is made absolute.
EngineString PersistentManager::ResolveFilePath(const EngineString& pathName)
{
    auto it = std::lower_bound(m_Redirections.begin(), m_Redirections.end(), pathName,
                               [](const auto& entry, const EngineString& name) { return LessIgnoringCase(entry.first, name); });
    if (it != m_Redirections.end() && CompareIgnoreCase(it->first.c_str(), pathName.c_str()) == 0)
        return it->second;
    return GetAbsolutePath(pathName.c_str());
}

// Returns the record whether or not a file could be opened, so callers must test its file member.
// An unknown index, an empty path or a missing file leaves the record as it was, including the
// result of an earlier open. The reference is valid only until another path is registered.
StreamRecord& PersistentManager::EnsureStreamOpen(int32_t fileIndex)
{
    if (m_Streams[fileIndex].file != nullptr)
        return m_Streams[fileIndex];
    EngineString pathName = PathForFileIndex(fileIndex);
    if (pathName.empty())
        return m_Streams[fileIndex];
    EngineString filePath = ResolveFilePath(pathName);
    if (!FileExists(filePath.c_str()))
        return m_Streams[fileIndex];

    uint32_t options = 0;
    if (CompareIgnoreCase(pathName.c_str(), kBuiltinResourcesPathName) == 0 ||
        CompareIgnoreCase(pathName.c_str(), kBuiltinEditorResourcesPathName) == 0)
        options = kAssetFileOptionBuiltinResources;

    AssetFile* file = ZentuNew<AssetFile>(kMemSerialization);
    // Slots without a companion file stay null. Slot 2, the "resS" image, is the streamed one.
    // Open takes the images over, so releasing the file after a failed open disposes of them too.
    ResourceImage* images[kResourceImageCount] = {};
    for (int slot = 0; slot < kResourceImageCount; ++slot)
    {
        EngineString imagePath = filePath + "." + kResourceImageExtensions[slot];
        // Streamed images keep only their path: their objects read the bytes when they need them.
        if (FileExists(imagePath.c_str()))
            images[slot] = ZentuNew<ResourceImage>(kMemResource, imagePath.c_str(), slot == 2);
    }
    int result = file->Open(filePath.c_str(), images, kAssetFileBlockSize, options, 0, -1);
    // The open is tried again each time the file is needed; its cause is told once, the first time.
    if (result == AssetFile::kOpenInvalid && m_Streams[fileIndex].openResult != result && file->GetOpenError())
        ReportCorruptFile(filePath.c_str(), file->GetOpenError());
    m_Streams[fileIndex].openResult = result;
    if (result != AssetFile::kOpenSucceeded)
    {
        file->Release();
        return m_Streams[fileIndex];
    }
    // Stored before binding, because BindExternals fetches the file from the record.
    m_Streams[fileIndex].file = file;
    BindExternals(fileIndex);
    // Binding may have registered paths, which grows the stream list: look the record up again.
    return m_Streams[fileIndex];
}

// Keeps the map sorted by local file ID, as MapLocalFileID searches it by halving. An existing ID
// gets the new index in place.
void PersistentManager::SetFileMapEntry(int32_t fileIndex, int32_t localFileID, int32_t mappedIndex)
{
    FileMap& map = m_FileMaps[size_t(fileIndex)];
    auto it = std::lower_bound(map.begin(), map.end(), localFileID,
                               [](const FileMapEntry& entry, int32_t id) { return entry.localFileID < id; });
    if (it != map.end() && it->localFileID == localFileID)
    {
        it->fileIndex = mappedIndex;
        return;
    }
    // The position is kept as a number because push_back may move the storage and leave the
    // iterator dangling. The new entry is appended and then rotated into place: with IDs 1, 2
    // present, adding 0 gives 1, 2, 0 and then 0, 1, 2.
    size_t at = size_t(it - map.begin());
    map.push_back({localFileID, mappedIndex});
    std::rotate(map.begin() + at, map.end() - 1, map.end());
}

// Gives -1 for a file index out of range and for a local ID with no entry. A closed stream has an
// empty map, so every lookup in it also ends at -1.
int32_t PersistentManager::MapLocalFileID(int32_t fileIndex, int32_t localFileID) const
{
    if (fileIndex < 0 || size_t(fileIndex) >= m_FileMaps.size())
        return -1;
    const FileMap& map = m_FileMaps[size_t(fileIndex)];
    auto it = std::lower_bound(map.begin(), map.end(), localFileID,
                               [](const FileMapEntry& entry, int32_t id) { return entry.localFileID < id; });
    return it != map.end() && it->localFileID == localFileID ? it->fileIndex : -1;
}

// Translates the file's own numbering into the manager's: local ID k stands for external file k,
// and 0 for the file itself. External paths are registered but not opened, so a missing external
// file does no harm here. Registering may grow the stream list, which is why the file pointer is
// fetched once, beforehand.
void PersistentManager::BindExternals(int32_t fileIndex)
{
    AssetFile* file = m_Streams[fileIndex].file;
    for (int32_t k = 1; k <= file->GetExternalFileCount(); ++k)
        SetFileMapEntry(fileIndex, k, FileIndexForExternal(file->GetExternalFile(k), true));
    SetFileMapEntry(fileIndex, 0, fileIndex);
}

// Drops the manager's reference; a read in progress holds its own, so the file may live on until
// that ends. With dropDestroyedList false the list stays in the record, and the destroyed objects
// remain hidden when the file is opened again. The map is emptied because the next open binds the
// externals anew.
void PersistentManager::CloseStreamRecord(int32_t fileIndex, bool dropDestroyedList)
{
    StreamRecord& record = m_Streams[fileIndex];
    if (record.file == nullptr)
        return;
    record.file->Release();
    record.file = nullptr;
    if (dropDestroyedList && record.destroyedLocalIDs != nullptr)
    {
        ZentuDelete(record.destroyedLocalIDs, kMemSerialization);
        record.destroyedLocalIDs = nullptr;
    }
    m_FileMaps[size_t(fileIndex)].clear();
}

// Opens the file at filePath under the name pathName, with the caller's offset and size and no
// resource images. Unlike EnsureStreamOpen it looks up no redirection, and a stream already open
// under that name is an error. On success the file is marked so that UnloadUnusedStreams leaves it
// open.
bool PersistentManager::LoadStreamFromMemory(const char* pathName, const char* filePath, uint32_t options,
                                             uint32_t baseOffset, int64_t size)
{
    ScopedMutexLock lock(m_MainMutex);
    int32_t fileIndex = FileIndexForPath(pathName, true);
    if (m_Streams[fileIndex].file != nullptr)
    {
        ErrorString("Tryng to load a stream which is already loaded.");
        return false;
    }
    if (!FileExists(filePath))
        return false;
    AssetFile* file = ZentuNew<AssetFile>(kMemSerialization);
    ResourceImage* const noImages[kResourceImageCount] = {};
    int result = file->Open(filePath, noImages, kAssetFileBlockSize, options, baseOffset, size);
    if (result == AssetFile::kOpenInvalid && file->GetOpenError())
        ReportCorruptFile(filePath, file->GetOpenError());
    m_Streams[fileIndex].openResult = result;
    if (result != AssetFile::kOpenSucceeded)
    {
        file->Release();
        return false;
    }
    file->SetOpenedFromMemory(true);
    m_Streams[fileIndex].file = file;
    BindExternals(fileIndex);
    // The names of such streams have a mutex of their own, so IsStreamFromMemory can answer while
    // a long read holds the main mutex. Where both are needed, the main mutex is taken first.
    ScopedMutexLock memoryLock(m_MemoryStreamMutex);
    m_MemoryStreams.insert(EngineString(pathName));
    return true;
}

bool PersistentManager::IsStreamOpen(const char* pathName)
{
    ScopedMutexLock lock(m_MainMutex);
    // Looks the path up without registering it, so asking about an unknown path leaves no record
    // behind.
    int32_t fileIndex = FileIndexForPath(pathName, false);
    return fileIndex != -1 && m_Streams[fileIndex].file != nullptr;
}

bool PersistentManager::IsStreamFromMemory(const char* pathName)
{
    ScopedMutexLock lock(m_MemoryStreamMutex);
    return m_MemoryStreams.count(EngineString(pathName)) != 0;
}

void PersistentManager::CloseStream(const char* pathName, bool dropDestroyedList)
{
    ScopedMutexLock lock(m_MainMutex);
    int32_t fileIndex = FileIndexForPath(pathName, false);
    if (fileIndex == -1 || m_Streams[fileIndex].file == nullptr)
        return;
    CloseStreamRecord(fileIndex, dropDestroyedList);
    ScopedMutexLock memoryLock(m_MemoryStreamMutex);
    m_MemoryStreams.erase(EngineString(pathName));
}

void PersistentManager::UnloadUnusedStreams()
{
    ScopedMutexLock lock(m_MainMutex);
    int closed = 0;
    int stillLoaded = 0;
    for (size_t i = 0; i < m_Streams.size(); ++i)
    {
        StreamRecord& record = m_Streams[i];
        if (record.file == nullptr)
            continue;
        // Closing would drop the list of destroyed local IDs, and those objects would count as
        // stored again after the next open. A stream with such a list therefore stays open, like
        // one opened through LoadStreamFromMemory, whose special placement EnsureStreamOpen could
        // not repeat.
        bool destroyedObjects = record.destroyedLocalIDs != nullptr && !record.destroyedLocalIDs->empty();
        if (record.file->IsOpenedFromMemory() || destroyedObjects)
        {
            ++stillLoaded;
            continue;
        }
        CloseStreamRecord(int32_t(i), true);
        ++closed;
    }
    PrintToConsole("Unloading %d Unused Serialized files (Serialized files now loaded: %d)\n", closed, stillLoaded);
}

// Tries to open the stream and words the recorded result. A missing file does not change the
// result, so a path that was never opened keeps 0 and gives an empty string, just like success.
EngineString PersistentManager::StreamErrorMessage(const char* pathName)
{
    ScopedMutexLock lock(m_MainMutex);
    int32_t fileIndex = FileIndexForPath(pathName, true);
    int result = EnsureStreamOpen(fileIndex).openResult;
    if (result == AssetFile::kOpenTooNew)
        return FormatString("Failed to load '%s' because its serialized file version is higher than what this version "
                            "of Zentu supports.",
                            pathName);
    if (result == AssetFile::kOpenInvalid)
        return FormatString("Unknown error occurred while loading '%s'.", pathName);
    return EngineString();
}

// ===================================================================================================
// Identifiers and queries

int32_t PersistentManager::GetInstanceIDForPathAndLocalID(const char* pathName, int64_t localID)
{
    ScopedMutexLock lock(m_MainMutex);
    return m_Remapper->GetOrCreateInstanceID(FileIndexForPath(pathName, true), localID);
}

bool PersistentManager::FileAndLocalIDOf(int32_t instanceID, int32_t& fileIndex, int64_t& localID)
{
    ScopedMutexLock lock(m_MainMutex);
    return m_Remapper->FileAndLocalIDOf(instanceID, fileIndex, localID);
}

// Resolves a reference found in the data being read. File ID 0 means the file being read, and k
// means its external file k through the file map. The result is 0, a null reference, for path ID
// 0, for an unbound file ID and when no read is active. An ID is handed out without loading the
// object it names.
int32_t PersistentManager::InstanceIDForActiveFile(int32_t fileID, int64_t pathID)
{
    ScopedMutexLock lock(m_MainMutex);
    if (pathID == 0 || m_ActiveReadFile == -1)
        return 0;
    int32_t fileIndex = fileID == 0 ? m_ActiveReadFile : MapLocalFileID(m_ActiveReadFile, fileID);
    if (fileIndex == -1)
        return 0;
    return m_Remapper->GetOrCreateInstanceID(fileIndex, pathID);
}

void PersistentManager::ReserveLowInstanceIDs()
{
    ScopedMutexLock lock(m_MainMutex);
    m_Remapper->ReserveLowInstanceIDs();
}

// Takes no lock itself and relies on the caller holding the main mutex. The stream is opened if
// need be, because the list belongs to the open file; when it cannot be opened, nothing is
// recorded.
void PersistentManager::RecordDestroyedObject(int32_t instanceID)
{
    int32_t fileIndex;
    int64_t localID;
    if (!m_Remapper->FileAndLocalIDOf(instanceID, fileIndex, localID))
        return;
    StreamRecord& record = EnsureStreamOpen(fileIndex);
    if (record.file == nullptr)
        return;
    if (record.destroyedLocalIDs == nullptr)
        record.destroyedLocalIDs = ZentuNew<dynamic_array<int64_t>>(kMemSerialization, kMemSerialization);
    record.destroyedLocalIDs->push_back(localID);
}

// Works for an object that is not in memory too, since the mapping can exist without it. An object
// in memory that is not persistent has no file to leave, so the call ends early.
void PersistentManager::DetachObjectFromFile(int32_t instanceID, bool recordAsDestroyed)
{
    Object* object = FindObjectInMap(instanceID);
    if (object != nullptr && !object->IsPersistent())
        return;
    ScopedMutexLock lock(m_MainMutex);
    // Has to come before the removal below, as it needs the mapping to find the file and local ID.
    if (recordAsDestroyed)
        RecordDestroyedObject(instanceID);
    m_Remapper->Remove(instanceID);
    if (object != nullptr)
        object->SetIsPersistent(false);
}

// The outputs are meaningful only when a file is returned. The caller holds the main mutex, and
// the returned pointer carries no reference of its own.
AssetFile* PersistentManager::StoredFileOf(int32_t instanceID, int32_t& fileIndex, int64_t& localID)
{
    if (!m_Remapper->FileAndLocalIDOf(instanceID, fileIndex, localID))
        return nullptr;
    return FileIfObjectStored(fileIndex, localID);
}

// An object counts as stored when its file opens, the object table has it and it is not in the
// list of destroyed local IDs. That list is unsorted, hence the linear search.
AssetFile* PersistentManager::FileIfObjectStored(int32_t fileIndex, int64_t localID)
{
    if (fileIndex == -1)
        return nullptr;
    StreamRecord& record = EnsureStreamOpen(fileIndex);
    if (record.file == nullptr || !record.file->HasObject(localID))
        return nullptr;
    if (record.destroyedLocalIDs != nullptr &&
        std::find(record.destroyedLocalIDs->begin(), record.destroyedLocalIDs->end(), localID) !=
            record.destroyedLocalIDs->end())
        return nullptr;
    return record.file;
}

bool PersistentManager::IsObjectAvailableOnDisk(int32_t instanceID)
{
    ScopedMutexLock lock(m_MainMutex);
    int32_t fileIndex;
    int64_t localID;
    AssetFile* file = StoredFileOf(instanceID, fileIndex, localID);
    if (file == nullptr)
        return false;
    // Being in the file is not enough: a class unknown to the registry, or an abstract one, could
    // not be produced from the data.
    const ClassRecord* record = FindClassRecord(file->ClassIDOf(localID));
    return record != nullptr && !record->isAbstract;
}

int32_t PersistentManager::StoredClassIDOf(int32_t instanceID)
{
    ScopedMutexLock lock(m_MainMutex);
    int32_t fileIndex;
    int64_t localID;
    AssetFile* file = StoredFileOf(instanceID, fileIndex, localID);
    return file ? file->ClassIDOf(localID) : -1;
}

// Appends to both arrays, one class ID for each local ID added, and leaves earlier contents alone.
void PersistentManager::ObjectsInFile(const char* pathName, dynamic_array<int64_t>& localIDs,
                                      dynamic_array<int32_t>& classIDs)
{
    ScopedMutexLock lock(m_MainMutex);
    size_t first = localIDs.size();
    LoadableLocalIDsInFile(pathName, localIDs);
    // This may be null when the open failed, but then no local ID was added and the loop does not
    // run.
    AssetFile* file = m_Streams[FileIndexForPath(pathName, true)].file;
    for (size_t i = first; i < localIDs.size(); ++i)
        classIDs.push_back(file->ClassIDOf(localIDs[i]));
}

void PersistentManager::LoadableLocalIDsInFile(const char* pathName, dynamic_array<int64_t>& localIDs)
{
    ScopedMutexLock lock(m_MainMutex);
    StreamRecord& record = EnsureStreamOpen(FileIndexForPath(pathName, true));
    if (record.file == nullptr)
        return;
    size_t first = localIDs.size();
    record.file->LoadableLocalIDs(localIDs);
    if (record.destroyedLocalIDs == nullptr)
        return;
    // Filters only the part appended by this call, from first onward, so IDs the caller already
    // had in the array stay even if they are in the destroyed list.
    const dynamic_array<int64_t>& destroyed = *record.destroyedLocalIDs;
    auto kept = std::remove_if(localIDs.begin() + first, localIDs.end(), [&](int64_t id) {
        return std::find(destroyed.begin(), destroyed.end(), id) != destroyed.end();
    });
    localIDs.resize_uninitialized(size_t(kept - localIDs.begin()));
}

// ===================================================================================================
// Reading objects

Object* PersistentManager::ProduceObjectOfClass(AssetFile& file, int32_t fileIndex, int64_t localID, int32_t instanceID)
{
    int32_t classID;
    ScriptTypeRef script;
    if (!file.DescribeObject(localID, classID, script))
        return nullptr;
    Object* object = ProduceObject(classID, instanceID, kMemBaseObject, kCreateObjectFromLoadingThread);
    if (object == nullptr)
    {
        ErrorString(FormatString("Could not produce class with ID %d", classID).c_str());
        return nullptr;
    }
    if (script.pathID == 0 || !object->IsDerivedFrom(kClassMonoBehaviour))
        return object;

    // The script reference is relative to the file, so it is translated like any other reference:
    // 0 is this file, k its external file k. An unbound external file gives script ID 0.
    int32_t scriptFile = script.localFileIndex == 0 ? fileIndex : MapLocalFileID(fileIndex, script.localFileIndex);
    int32_t scriptID = scriptFile == -1 ? 0 : m_Remapper->GetOrCreateInstanceID(scriptFile, script.pathID);
    // The script may have been loaded but not yet integrated, in which case only m_Pending knows
    // it; the object map is the second place to look. It is not loaded from here, so the seam may
    // receive a script ID with a null script object.
    Object* scriptObject = nullptr;
    {
        ScopedMutexLock pendingLock(m_PendingMutex);
        auto pending = m_Pending.find(scriptID);
        if (pending != m_Pending.end() && pending->second.object != nullptr)
            scriptObject = pending->second.object;
    }
    if (scriptObject == nullptr)
        scriptObject = FindObjectInMap(scriptID);
    // A reference in the data can name an object of any class, so one that is not a script is
    // treated as absent.
    if (scriptObject != nullptr && !scriptObject->IsDerivedFrom(kClassMonoScript))
        scriptObject = nullptr;
    if (m_CreateScriptInstance != nullptr)
        m_CreateScriptInstance(*object, scriptID, scriptObject);
    return object;
}

// Returns the pending entry for the ID, creating it with a fresh object when there is none, so one
// ID never has two pending objects. With requestRead false the entry is a placeholder. With true
// it is marked as requested, which stops ReadPlaceholderObjects from collecting it; the caller
// must then read it. Null means the object could not be produced, and no entry is left behind.
PendingObjectEntry* PersistentManager::ProduceObjectForLoad(AssetFile& file, int32_t fileIndex, int64_t localID,
                                                            int32_t instanceID, bool requestRead)
{
    ScopedMutexLock lock(m_PendingMutex);
    auto pending = m_Pending.find(instanceID);
    if (pending != m_Pending.end())
    {
        if (requestRead)
            pending->second.readRequested = true;
        return &pending->second;
    }
    Object* object = ProduceObjectOfClass(file, fileIndex, localID, instanceID);
    if (object == nullptr)
        return nullptr;
    PendingObjectEntry entry = {instanceID, nullptr, object, false, false, requestRead};
    return &m_Pending.emplace(instanceID, entry).first->second;
}

// Looks the entry up again by ID instead of trusting a pointer from before the read. The object is
// prepared and flagged under one hold of the lock, so another thread sees it either as unread or
// as fully prepared.
void PersistentManager::MarkObjectRead(int32_t instanceID, TypeTree* storedTree, bool readByTypeTree)
{
    ScopedMutexLock lock(m_PendingMutex);
    auto pending = m_Pending.find(instanceID);
    if (pending == m_Pending.end())
        return;
    pending->second.object->PrepareAfterRead();
    pending->second.storedTree = storedTree;
    pending->second.readByTypeTree = readByTypeTree;
    pending->second.readComplete = true;
}

// The entry's object is read with the active read file set, so that the references in its data resolve
// against this file's external files.
bool PersistentManager::ReadIntoEntry(AssetFile& file, int32_t fileIndex, int64_t localID, PendingObjectEntry& entry,
                                      bool persistent)
{
    // Copied out first, because after MarkObjectRead another thread may integrate the object and
    // erase the entry.
    int32_t instanceID = entry.instanceID;
    Object* object = entry.object;
    TypeTree* storedTree = nullptr;
    bool readByTypeTree = false;
    // Saved and put back rather than reset to -1, so that a read nested in another leaves the
    // outer file active.
    int32_t previous = m_ActiveReadFile;
    m_ActiveReadFile = fileIndex;
    // The file stays alive through the read even when a nested step closes its stream.
    file.Retain();
    bool read = file.ReadObject(localID, persistent, storedTree, readByTypeTree, *object);
    file.Release();
    m_ActiveReadFile = previous;
    if (read)
    {
        MarkObjectRead(instanceID, storedTree, readByTypeTree);
        return true;
    }
    {
        ScopedMutexLock lock(m_PendingMutex);
        // The entry stays in the map, marked as requested, so that nobody reads it a second time.
        // DiscardFailedReads later removes it, using the ID noted in m_FailedReads.
        entry.readFailed = true;
        entry.readRequested = true;
    }
    m_FailedReads.push_back(instanceID);
    return false;
}

// Reads the object but does not integrate it; on success it waits in m_Pending. Despite its name
// the function takes the main mutex itself.
Object* PersistentManager::LoadObjectUnlocked(int32_t instanceID)
{
    ScopedMutexLock lock(m_MainMutex);
    {
        ScopedMutexLock pendingLock(m_PendingMutex);
        auto pending = m_Pending.find(instanceID);
        // A read already requested is not started again, even if it has not finished, which also
        // ends loops of objects that refer to each other. A failed one answers null. A mere
        // placeholder passes on and is read below.
        if (pending != m_Pending.end() && pending->second.readRequested)
            return pending->second.readFailed ? nullptr : pending->second.object;
    }
    int32_t fileIndex;
    int64_t localID;
    AssetFile* file = StoredFileOf(instanceID, fileIndex, localID);
    if (file == nullptr)
        return nullptr;
    PendingObjectEntry* entry = ProduceObjectForLoad(*file, fileIndex, localID, instanceID, true);
    if (entry == nullptr)
        return nullptr;
    // Fetched before the read, as the entry may be gone once the object is marked as read.
    Object* object = entry->object;
    return ReadIntoEntry(*file, fileIndex, localID, *entry, true) ? object : nullptr;
}

// Gives the object in memory, the pending one or a new placeholder, without reading any data. The
// caller may keep the pointer, but the contents are filled in later by ReadPlaceholderObjects.
Object* PersistentManager::LoadObjectByInstanceID(int32_t instanceID)
{
    ScopedMutexLock pendingLock(m_PendingMutex);
    if (Object* object = FindObjectInMap(instanceID))
        return object;
    auto pending = m_Pending.find(instanceID);
    if (pending != m_Pending.end())
        return pending->second.readFailed ? nullptr : pending->second.object;
    ScopedMutexLock lock(m_MainMutex);
    int32_t fileIndex;
    int64_t localID;
    AssetFile* file = StoredFileOf(instanceID, fileIndex, localID);
    if (file == nullptr)
        return nullptr;
    PendingObjectEntry* entry = ProduceObjectForLoad(*file, fileIndex, localID, instanceID, false);
    return entry ? entry->object : nullptr;
}

// Repeats until a pass finds nothing, because reading one object can create further placeholders.
// If reading A adds B, the first pass reads A, the second reads B and the third finds none and
// returns.
void PersistentManager::ReadPlaceholderObjects()
{
    dynamic_array<int32_t> placeholders(kMemTempAlloc);
    placeholders.Reserve(100);
    for (;;)
    {
        placeholders.clear();
        {
            // The IDs are copied out first: the reads below add entries to m_Pending, which must
            // not happen while it is being walked.
            ScopedMutexLock lock(m_PendingMutex);
            for (const auto& [instanceID, entry] : m_Pending)
            {
                if (!entry.readRequested)
                    placeholders.push_back(instanceID);
            }
        }
        if (placeholders.empty())
            return;
        for (int32_t instanceID : placeholders)
        {
            if (LoadObjectUnlocked(instanceID) != nullptr)
                continue;
            // Its file was found when the placeholder was made and the main mutex has been held since,
            // so this cannot happen; if it did, the entry must not be collected again forever.
            ScopedMutexLock lock(m_PendingMutex);
            auto pending = m_Pending.find(instanceID);
            if (pending != m_Pending.end())
                pending->second.readRequested = true;
        }
    }
}

namespace
{
// Maps the instance IDs of discarded objects to 0 and leaves every other reference as it is.
class DiscardedReferenceFunctor : public GenerateIDFunctor
{
public:
    // Keeps a reference, not a copy, so the list must stay alive, sorted and unchanged while the
    // functor is in use.
    explicit DiscardedReferenceFunctor(const dynamic_array<int32_t>& sortedIDs) : m_SortedIDs(sortedIDs) {}
    int32_t GenerateInstanceID(int32_t instanceID, TransferMetaFlags) override
    {
        // With 12 and 40 in the list, a reference to 40 becomes 0 and one to 13 stays 13.
        return std::binary_search(m_SortedIDs.begin(), m_SortedIDs.end(), instanceID) ? 0 : instanceID;
    }

private:
    const dynamic_array<int32_t>& m_SortedIDs;
};

// Walks the references the object holds and replaces each with the functor's answer.
void ForgetDiscardedReferences(Object& object, DiscardedReferenceFunctor& functor)
{
    PPtrRemapper remapper(kNoTransferFlags, true);
    remapper.SetGenerateIDFunctor(&functor);
    object.TransferRemapPPtrs(remapper);
}
} // namespace

// Removes the objects whose read failed, after clearing the references that other objects hold to
// them. The order matters: erase the entries, clear the references, and only then free the memory.
void PersistentManager::DiscardFailedReads(Object* alsoReferring)
{
    if (m_FailedReads.empty())
        return;
    // The functor searches this list by halving, so it must be sorted before the walk. The list is
    // cleared only at the end because the functor refers to it.
    std::sort(m_FailedReads.begin(), m_FailedReads.end());
    dynamic_array<Object*> discarded(kMemTempAlloc);
    DiscardedReferenceFunctor functor(m_FailedReads);
    {
        // Held through the walk, so that the main thread integrates none of these objects meanwhile.
        ScopedMutexLock lock(m_PendingMutex);
        for (int32_t instanceID : m_FailedReads)
        {
            auto pending = m_Pending.find(instanceID);
            // The same ID may be listed twice, or its entry may be gone already; the second visit
            // finds nothing and is skipped, so no object is deleted twice.
            if (pending == m_Pending.end() || !pending->second.readFailed)
                continue;
            discarded.push_back(pending->second.object);
            m_Pending.erase(pending);
        }
        // Only objects read by now can hold such a reference: a placeholder's data has not been read.
        for (auto& item : m_Pending)
        {
            if (item.second.readComplete)
                ForgetDiscardedReferences(*item.second.object, functor);
        }
        // An object reloaded in place is not in m_Pending, so the loop above misses it and the
        // caller has to name it.
        if (alsoReferring != nullptr)
            ForgetDiscardedReferences(*alsoReferring, functor);
    }
    for (Object* object : discarded)
        DeleteObjectMemory(object);
    m_FailedReads.clear();
}

Object* PersistentManager::ReadObjectForDereference(int32_t instanceID)
{
    // An object already read is integrated at once. The pending mutex is only tried: when the loading
    // thread holds it, the main mutex below waits for its read, and the object is integrated there.
    if (m_PendingMutex.TryLock())
    {
        // IntegrateReadObject releases the mutex on both of its paths, which is why there is no
        // unlock here.
        if (Object* object = IntegrateReadObject(instanceID))
            return object;
    }
    ScopedMutexLock lock(m_MainMutex);
    // Checked after taking the main mutex, so the active file can only belong to this thread. A
    // read started here would integrate objects in the middle of the outer read.
    if (m_ActiveReadFile != -1)
    {
        ErrorString("Recursive Serialization is not supported. You can't dereference a PPtr while loading. "
                    "(Constructors of C# classes may not load objects either eg. EditorGUIUtility.TextContent "
                    "should be moved to OnEnable. See stacktrace.)");
        return nullptr;
    }
    // The object is integrated together with everything else pending, so the objects it refers to
    // are read and awake as well when it is returned.
    Object* object = LoadObjectUnlocked(instanceID);
    if (object != nullptr)
        IntegrateAllPending();
    else
        DiscardFailedReads(nullptr);
    return object;
}

// Sets the IDs that need no loading to 0 without moving the others, so the array stays parallel to
// any local IDs beside it. With 12 pending, {10, 12, 14} becomes {10, 0, 14}. The registry call at
// the end handles objects no longer in m_Pending.
void PersistentManager::ClearLoadedIDs(int32_t* instanceIDs, int count)
{
    dynamic_array<int32_t> pendingIDs(kMemTempAlloc);
    {
        ScopedMutexLock lock(m_PendingMutex);
        pendingIDs.Reserve(m_Pending.size());
        for (const auto& item : m_Pending)
            pendingIDs.push_back(item.first);
    }
    std::sort(pendingIDs.begin(), pendingIDs.end());
    for (int i = 0; i < count; ++i)
    {
        if (std::binary_search(pendingIDs.begin(), pendingIDs.end(), instanceIDs[i]))
            instanceIDs[i] = 0;
    }
    ClearLoadedInstanceIDs(instanceIDs, count);
}

// Returns the ID when the object was read and 0 otherwise. The callbacks run only after a
// successful read, with the main mutex still held by the caller.
int32_t PersistentManager::ReadOneListedObject(int32_t instanceID, LoadProgress& progress)
{
    int32_t fileIndex;
    int64_t localID;
    AssetFile* file = StoredFileOf(instanceID, fileIndex, localID);
    PendingObjectEntry* entry = file ? ProduceObjectForLoad(*file, fileIndex, localID, instanceID, true) : nullptr;
    if (entry == nullptr)
        return 0;
    Object* object = entry->object;
    if (!ReadIntoEntry(*file, fileIndex, localID, *entry, true))
        return 0;
    for (const LoadProgress::Callback& callback : progress.callbacks)
        callback.function(object, callback.userData);
    return instanceID;
}

// The objects are left in m_Pending for a later integration. Placeholders created on the way are
// read as well, but they count as no progress step and reach no callback.
void PersistentManager::LoadObjectsForOperation(const int32_t* instanceIDs, int count, LoadProgress& progress)
{
    if (count <= 0)
        return;
    ScopedMutexLock lock(m_MainMutex);
    // A working copy, because ClearLoadedIDs overwrites entries and the caller's list is constant.
    dynamic_array<int32_t> ids(kMemTempAlloc);
    ids.AssignRange(instanceIDs, instanceIDs + count);
    ClearLoadedIDs(ids.data(), count);
    for (int32_t instanceID : ids)
    {
        // Steps before the check for 0, so skipped objects count too and the progress reaches its
        // total.
        progress.Step();
        if (instanceID != 0)
            ReadOneListedObject(instanceID, progress);
    }
    ReadPlaceholderObjects();
    DiscardFailedReads(nullptr);
}

// Returns true when the file could not be opened and false when the load ran, even if single
// objects failed. A count of -1 means the whole file: both arrays are then replaced and the
// progress total grows by the number found.
bool PersistentManager::LoadFileObjects(const char* pathName, dynamic_array<int64_t>& localIDs,
                                        dynamic_array<int32_t>& instanceIDs, int count, bool preallocate,
                                        LoadProgress& progress)
{
    ScopedMutexLock lock(m_MainMutex);
    int32_t fileIndex = FileIndexForPath(pathName, true);
    AssetFile* file = EnsureStreamOpen(fileIndex).file;
    if (file == nullptr)
        return true;
    if (count == -1)
    {
        localIDs.clear();
        LoadableLocalIDsInFile(pathName, localIDs);
        count = int(localIDs.size());
        progress.totalObjects += float(count);
        instanceIDs.clear();
        instanceIDs.ResizeWithValue(size_t(count), 0);
    }
    // Limits the count to the shorter array, so neither is read past its end.
    count = std::min(count, int(std::min(localIDs.size(), instanceIDs.size())));

    // A range must stay inside the positive 32-bit IDs: local IDs too large for that, or negative ones
    // (which would land below the range, on other objects' or run-time IDs), give the objects their IDs
    // one at a time instead, which only changes the ID values.
    int64_t highest = 0;
    int64_t lowest = 0;
    for (int i = 0; i < count; ++i)
    {
        highest = std::max(highest, localIDs[i]);
        lowest = std::min(lowest, localIDs[i]);
    }
    // Testing highest first keeps 2 * highest well inside 64 bits. With last ID 1000 and highest
    // local ID 5, the sum is 1000 + 2 + 10 = 1012 and fits; a local ID of 1100000000 doubles to
    // 2200000000, above the limit of 2147483647.
    bool rangeFits = lowest >= 0 && highest <= INT32_MAX &&
                     int64_t(m_Remapper->GetLastInstanceID()) + 2 + 2 * highest <= INT32_MAX;
    bool useRange = preallocate && rangeFits;
    if (useRange)
    {
        // Each object's ID follows from its local ID at two per step: with a base of 1002, local
        // IDs 1 and 5 get 1004 and 1012. The sum is formed in unsigned arithmetic, where overflow
        // is defined.
        int32_t base = m_Remapper->OpenActiveRange(fileIndex, highest);
        for (int i = 0; i < count; ++i)
            instanceIDs[i] = int32_t(uint32_t(base) + 2u * uint32_t(localIDs[i]));
    }
    else
    {
        for (int i = 0; i < count; ++i)
            instanceIDs[i] = m_Remapper->GetOrCreateInstanceID(fileIndex, localIDs[i]);
        // IDs from the remapper may have been given out earlier and their objects loaded since, so
        // those are set to 0 and skipped by the loop below.
        ClearLoadedIDs(instanceIDs.data(), count);
    }

    int32_t previous = m_ActiveReadFile;
    // Stays set for the whole loop, not only for each read. A progress callback that dereferences
    // an object still to be read therefore gets the recursion error and null.
    m_ActiveReadFile = fileIndex;
    // A progress callback may close the stream; the file must outlive the loop.
    file->Retain();
    for (int i = 0; i < count; ++i)
    {
        progress.Step();
        if (instanceIDs[i] == 0)
            continue;
        PendingObjectEntry* entry = ProduceObjectForLoad(*file, fileIndex, localIDs[i], instanceIDs[i], true);
        if (entry == nullptr)
            continue;
        Object* object = entry->object;
        // Objects of a preallocated load are read as not persistent, whether or not the range of
        // IDs fitted.
        if (!ReadIntoEntry(*file, fileIndex, localIDs[i], *entry, !preallocate))
            continue;
        for (const LoadProgress::Callback& callback : progress.callbacks)
            callback.function(object, callback.userData);
    }
    file->Release();
    m_ActiveReadFile = previous;
    ReadPlaceholderObjects();
    DiscardFailedReads(nullptr);
    // Closed last, because reading the placeholders still asks the remapper for the IDs of the
    // references in their data.
    if (useRange)
        m_Remapper->CloseActiveRange();
    return false;
}

// Reads the stored data over an object that already exists. It never enters m_Pending, so the
// steps an entry would get, preparation, clearing of discarded references and awakening, are done
// here by hand.
bool PersistentManager::ReloadFromDisk(Object& object)
{
    ScopedMutexLock lock(m_MainMutex);
    int32_t fileIndex;
    int64_t localID;
    if (!m_Remapper->FileAndLocalIDOf(object.GetInstanceID(), fileIndex, localID))
    {
        ErrorString("Trying to reload asset from disk that is not stored on disk", object.GetInstanceID());
        return false;
    }
    AssetFile* file = FileIfObjectStored(fileIndex, localID);
    if (file == nullptr)
    {
        ErrorString("Trying to reload asset but can't find object on disk", object.GetInstanceID());
        return false;
    }
    TypeTree* storedTree = nullptr;
    bool readByTypeTree = false;
    int32_t previous = m_ActiveReadFile;
    m_ActiveReadFile = fileIndex;
    file->Retain();
    // Corrupt data leaves the object in place (it exists already) with defined values, reported.
    bool read = file->ReadObject(localID, true, storedTree, readByTypeTree, object);
    file->Release();
    object.PrepareAfterRead();
    // Put back before the placeholders are read, as each of those reads sets its own file.
    m_ActiveReadFile = previous;
    ReadPlaceholderObjects();
    DiscardFailedReads(&object);
    object.Awake(kAwakeFromLoad);
    IntegrateAllPending();
    return read;
}

// ===================================================================================================
// Integration

Object* PersistentManager::IntegrateReadObject(int32_t instanceID)
{
    auto pending = m_Pending.find(instanceID);
    if (pending == m_Pending.end() || !pending->second.readComplete)
    {
        m_PendingMutex.Unlock();
        return nullptr;
    }
    Object* object = pending->second.object;
    // The entry is erased and the object registered under one hold of the lock.
    // LoadObjectByInstanceID checks the map and m_Pending under the same lock, so it cannot find
    // the object in neither place and make a second one.
    m_Pending.erase(pending);
    SetObjectClassIDBits(*object);
    RegisterObjectInMapLocked(*object);
    // Released before the awakening below, which runs code of the object's class that may ask for
    // further objects.
    m_PendingMutex.Unlock();
    // What was read from a file is repaired before anything uses it.
    object->CheckConsistency();
    object->Awake(kAwakeFromLoad);
    return object;
}

// Takes every entry, read or not, so placeholders must have been read and failed reads discarded
// beforehand, as IntegrateAllPending does.
void PersistentManager::MovePendingToAwakeQueue(LoadedObjectAwakeQueue& queue)
{
    ScopedMutexLock lock(m_PendingMutex);
    queue.Reserve(m_Pending.size());
    for (const auto& item : m_Pending)
    {
        if (item.second.object != nullptr)
            queue.Add(*item.second.object);
    }
    m_Pending.clear();
}

void PersistentManager::IntegratePendingObjects()
{
    LoadedObjectAwakeQueue queue(kMemTempAlloc);
    MovePendingToAwakeQueue(queue);
    // All objects are registered before the first one awakes, so an object can find its companions
    // from the same load while awaking.
    queue.RegisterObjects();
    queue.AwakeObjectsByInstanceID(kAwakeFromLoad, true);
}

// Awaking can ask for more objects and so fill m_Pending again, hence the loop until it is empty.
// The lock is held throughout, which keeps other threads from adding entries between the steps.
void PersistentManager::IntegrateAllPending()
{
    ScopedMutexLock lock(m_PendingMutex);
    while (!m_Pending.empty())
    {
        ReadPlaceholderObjects();
        DiscardFailedReads(nullptr);
        IntegratePendingObjects();
    }
}

// Moves just the listed objects. It does not check that a read is complete, so the list should
// name objects that have been read. An ID listed twice is found once, since its entry is erased
// the first time.
void PersistentManager::MoveListedToAwakeQueue(const int32_t* instanceIDs, int count, LoadedObjectAwakeQueue& queue)
{
    ScopedMutexLock lock(m_PendingMutex);
    // A negative count would turn into a huge size when converted, so it is raised to 0.
    queue.Reserve(size_t(std::max(count, 0)));
    for (int i = 0; i < count; ++i)
    {
        auto pending = m_Pending.find(instanceIDs[i]);
        // A failed read stays for the loading thread to discard.
        if (pending == m_Pending.end() || pending->second.readFailed)
            continue;
        if (pending->second.object != nullptr)
            queue.Add(*pending->second.object);
        m_Pending.erase(pending);
    }
}

// Appends the IDs of all entries, including placeholders and failed reads, and leaves the entries
// where they are.
void PersistentManager::QueuePendingIDs(dynamic_array<int32_t>& queue)
{
    ScopedMutexLock lock(m_PendingMutex);
    for (const auto& item : m_Pending)
        queue.push_back(item.first);
}

// May return a placeholder or an object whose read failed; FindReadObject is the one that insists
// on a completed read.
Object* PersistentManager::FindPendingObject(int32_t instanceID)
{
    ScopedMutexLock lock(m_PendingMutex);
    auto pending = m_Pending.find(instanceID);
    return pending != m_Pending.end() ? pending->second.object : nullptr;
}

Object* PersistentManager::FindReadObject(int32_t instanceID)
{
    ScopedMutexLock lock(m_PendingMutex);
    auto pending = m_Pending.find(instanceID);
    return pending != m_Pending.end() && pending->second.readComplete ? pending->second.object : nullptr;
}

// ===================================================================================================
// The path-name manager, creation and the seams

int32_t PathNamePersistentManager::FileIndexForPath(const char* pathName, bool registerPath)
{
    EngineString lower = AsciiLower(pathName);
    auto found = m_IndexByLowerPath.find(lower);
    if (found != m_IndexByLowerPath.end())
        return found->second;
    if (!registerPath)
        return -1;
    // The index is the position in m_PathNames, and AppendStreamRecord adds the matching stream
    // record and file map. The three lists must grow together, or an index would name different
    // files in each.
    int32_t fileIndex = int32_t(m_PathNames.size());
    m_IndexByLowerPath.emplace(lower, fileIndex);
    m_PathNames.emplace_back(pathName);
    AppendStreamRecord();
    return fileIndex;
}

// Identifies the external file by its path name alone; the type and GUID of the entry are ignored.
int32_t PathNamePersistentManager::FileIndexForExternal(const ExternalFileEntry& entry, bool registerPath)
{
    return FileIndexForPath(entry.pathName.c_str(), registerPath);
}

// An index out of range gives an empty string, which EnsureStreamOpen takes to mean that there is
// nothing to open.
EngineString PathNamePersistentManager::PathForFileIndex(int32_t fileIndex)
{
    if (fileIndex < 0 || size_t(fileIndex) >= m_PathNames.size())
        return EngineString();
    return m_PathNames[size_t(fileIndex)];
}

// Fills in the path name only, leaving the type at 0 and the GUID at its default.
ExternalFileEntry PathNamePersistentManager::ExternalEntryForFileIndex(int32_t fileIndex)
{
    ExternalFileEntry entry;
    entry.pathName = PathForFileIndex(fileIndex);
    return entry;
}

namespace
{
PersistentManager* s_PersistentManager = nullptr;

// These functions use the manager pointer without testing it, so they may be installed only while
// a manager exists. In the first one, mode 1 also records the object as destroyed, while any other
// mode just detaches it.
const PersistentManagerHooks kObjectModelHooks = {
    [](int instanceID, int mode) { s_PersistentManager->DetachObjectFromFile(instanceID, mode == 1); },
    [](int instanceID, int) { return s_PersistentManager->ReadObjectForDereference(instanceID); },
    [](int instanceID) { return s_PersistentManager->LoadObjectByInstanceID(instanceID); },
    [](int instanceID) { return s_PersistentManager->FindReadObject(instanceID); },
    [](int instanceID) { return s_PersistentManager->IsObjectAvailableOnDisk(instanceID); },
};

int32_t ReferenceFromActiveFile(int32_t fileID, int64_t pathID)
{
    return s_PersistentManager->InstanceIDForActiveFile(fileID, pathID);
}

// The lock is taken by one call and released by another, which the analysis cannot follow.
const ManagerFileSource kManagerFileSource = {
    []() ZENTU_NO_THREAD_SAFETY_ANALYSIS { s_PersistentManager->Lock(); },
    []() ZENTU_NO_THREAD_SAFETY_ANALYSIS { s_PersistentManager->Unlock(); },
    [](const char* path, dynamic_array<int64_t>& localIDs, dynamic_array<int32_t>& classIDs) {
        s_PersistentManager->ObjectsInFile(path, localIDs, classIDs);
    },
    [](const char* path, int64_t localID) { return s_PersistentManager->GetInstanceIDForPathAndLocalID(path, localID); },
    [] { s_PersistentManager->ReserveLowInstanceIDs(); },
};
} // namespace

void CreatePersistentManager()
{
    // Must come first, because the hooks installed below call through this pointer.
    s_PersistentManager = ZentuNew<PathNamePersistentManager>(kMemManager);
    RegisterStandardConversionFunctions();
    SetPersistentManagerHooks(&kObjectModelHooks);
    SetManagerFileSource(&kManagerFileSource);
    // The hooks are fetched, changed in one member and stored again, so that members set elsewhere
    // keep their values.
    PersistentReferenceHooks hooks = GetPersistentReferenceHooks();
    hooks.fileIDAndPathIDToInstanceID = &ReferenceFromActiveFile;
    SetPersistentReferenceHooks(hooks);
}

PersistentManager& GetPersistentManager()
{
    return *s_PersistentManager;
}

PersistentManager* GetPersistentManagerPtr()
{
    return s_PersistentManager;
}

void DestroyPersistentManager()
{
    // The hooks are taken out before the manager is deleted, so no call can reach it through them
    // while it is being destroyed.
    SetPersistentManagerHooks(nullptr);
    SetManagerFileSource(nullptr);
    PersistentReferenceHooks hooks = GetPersistentReferenceHooks();
    hooks.fileIDAndPathIDToInstanceID = nullptr;
    SetPersistentReferenceHooks(hooks);
    ZentuDelete(s_PersistentManager, kMemManager);
    s_PersistentManager = nullptr;
    ClearConversionFunctions();
}

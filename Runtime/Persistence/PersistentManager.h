#pragma once
// The one registry of serialized files and of the objects stored in them. It numbers every path name
// with a file index (never reused), gives every stored object an instance ID through the
// InstanceIDRemapper, opens a file's AssetFile the first time it is needed and keeps it in a stream
// record, binds each file's external-file numbers to file indexes, converts references read from a
// file into instance IDs, reads objects on demand (a dereference) or in bulk (a load operation on the
// loading thread), and integrates read objects: registers them in the instance-ID map and awakens them.
//
// Objects that have been read wait in the pending map until they are integrated; until then only
// FindPendingObject and FindReadObject see them. An object whose data is corrupt is not created: a
// load ends by deleting it and nulling the references to it that the load's other objects read, as if
// the file did not hold it.
//
// Threads: the main thread and the loading thread. Three recursive mutexes, always taken in the order
// main, pending, then the object model's registry lock:
//   main    streams, file maps, remapper, redirections, the active read file; held for the whole of
//           any object read, and by a load operation around its calls (Lock/Unlock)
//   pending the pending-object map; the main thread only try-locks it while it integrates a load
//           operation's objects (GetPendingMutex), so it never waits for the loading thread's reads
//   memory  the set of streams opened from memory
// The two paths that take the pending mutex before the main one (LoadObjectByInstanceID and
// IntegrateAllPending) are entered only by a thread that already holds the main mutex.
#include <cstdint>
#include <set>
#include <unordered_map>
#include <vector>

#include "Runtime/Core/Memory/EngineString.h"
#include "Runtime/Core/Memory/dynamic_array.h"
#include "Runtime/Core/Threads/Mutex.h"
#include "Runtime/Objects/InstanceIDRemapper.h"
#include "Runtime/Persistence/AssetFile.h"
#include "Runtime/Persistence/LoadProgress.h"

class LoadedObjectAwakeQueue;
class Object;
class TypeTree;

struct PendingObjectEntry
{
    int32_t instanceID;
    TypeTree* storedTree; // borrowed from the file's type entry; null when none
    Object* object;
    bool readByTypeTree;
    bool readComplete;
    bool readRequested; // false for a placeholder: created for a reference, not read yet
    bool readFailed = false; // its data was corrupt: it is discarded, never integrated
};

// One file index's stream: the open file (holding its reference), the local IDs destroyed while the
// file was open, and the result of the last open (0 opened or never tried, -1 invalid, 1 too new).
struct StreamRecord
{
    AssetFile* file;
    dynamic_array<int64_t>* destroyedLocalIDs;
    int32_t openResult;
};

// The scripting bridge's part of producing a script behaviour read from a file: it stores the script
// reference (an instance ID) in the behaviour and creates the behaviour's managed instance of the
// script's class (script is null when the script object is not found).
typedef void (*CreateScriptInstanceFunction)(Object& behaviour, int32_t scriptInstanceID, Object* script);

class PersistentManager
{
public:
    PersistentManager();
    virtual ~PersistentManager();
    PersistentManager(const PersistentManager&) = delete;
    PersistentManager& operator=(const PersistentManager&) = delete;

    // ----- the mapping of path names, left to the concrete manager -----
    virtual int32_t FileIndexForExternal(const ExternalFileEntry& entry, bool registerPath) = 0;
    // -1 when unknown and not to register.
    virtual int32_t FileIndexForPath(const char* pathName, bool registerPath) = 0;
    virtual EngineString PathForFileIndex(int32_t fileIndex) = 0;
    virtual ExternalFileEntry ExternalEntryForFileIndex(int32_t fileIndex) = 0;

    // For callers that make several calls in a row (load operations, the global-manager loading).
    void Lock() ZENTU_ACQUIRE(m_MainMutex) { m_MainMutex.Lock(); }
    void Unlock() ZENTU_RELEASE(m_MainMutex) { m_MainMutex.Unlock(); }
    // The main thread try-locks it before IntegrateReadObject.
    Mutex& GetPendingMutex() ZENTU_RETURN_CAPABILITY(m_PendingMutex) { return m_PendingMutex; }

    // ----- paths and streams -----
    // The first redirection of a path name stays; an empty file path removes it.
    void RedirectPath(const char* pathName, const char* filePath);
    bool LoadStreamFromMemory(const char* pathName, const char* filePath, uint32_t options, uint32_t baseOffset,
                              int64_t size);
    bool IsStreamOpen(const char* pathName);
    bool IsStreamFromMemory(const char* pathName);
    void CloseStream(const char* pathName, bool dropDestroyedList);
    // Closes every open file that was not opened from memory and has no destroyed objects; loaded
    // objects stay loaded and a later read reopens their file.
    void UnloadUnusedStreams();
    // Empty when the path's file opened or does not exist.
    EngineString StreamErrorMessage(const char* pathName);

    // ----- identifiers -----
    int32_t GetInstanceIDForPathAndLocalID(const char* pathName, int64_t localID);
    bool FileAndLocalIDOf(int32_t instanceID, int32_t& fileIndex, int64_t& localID);
    // A reference read from the file being read; 0 when no read is under way.
    int32_t InstanceIDForActiveFile(int32_t fileID, int64_t pathID);
    // Once, after the global managers are loaded: later file objects get 10002 or more.
    void ReserveLowInstanceIDs();
    void DetachObjectFromFile(int32_t instanceID, bool recordAsDestroyed);

    // ----- queries -----
    bool IsObjectAvailableOnDisk(int32_t instanceID);
    int32_t StoredClassIDOf(int32_t instanceID);
    void ObjectsInFile(const char* pathName, dynamic_array<int64_t>& localIDs, dynamic_array<int32_t>& classIDs);
    void LoadableLocalIDsInFile(const char* pathName, dynamic_array<int64_t>& localIDs);

    // ----- reading -----
    // A positive ID the instance-ID map lacks: reads and integrates it (and what its read left pending).
    Object* ReadObjectForDereference(int32_t instanceID);
    // A reference met while reading with kTransferManagerLoad: the object, or a placeholder produced
    // now and read before the outer load returns. The caller holds the main mutex.
    Object* LoadObjectByInstanceID(int32_t instanceID);
    // Reads the object into a new pending object; it stays pending until integrated.
    Object* LoadObjectUnlocked(int32_t instanceID);
    // Loading thread: reads the listed objects (those already loaded or pending are skipped).
    void LoadObjectsForOperation(const int32_t* instanceIDs, int count, LoadProgress& progress);
    // Loading thread: reads a file's listed objects (count -1: all of them) and fills their instance IDs.
    // With preallocate the objects get IDs base + 2 x local ID from one range and are not persistent.
    // True when the file could not be opened.
    bool LoadFileObjects(const char* pathName, dynamic_array<int64_t>& localIDs, dynamic_array<int32_t>& instanceIDs,
                         int count, bool preallocate, LoadProgress& progress);
    // Reads an object's data again into it; false (logged) when it is not stored on disk.
    bool ReloadFromDisk(Object& object);

    // ----- integration -----
    // Called with the pending mutex held; releases it. The read object, registered and awakened, or null.
    Object* IntegrateReadObject(int32_t instanceID) ZENTU_RELEASE(m_PendingMutex);
    void QueuePendingIDs(dynamic_array<int32_t>& queue);
    void MoveListedToAwakeQueue(const int32_t* instanceIDs, int count, LoadedObjectAwakeQueue& queue);
    // The caller holds the main mutex.
    void IntegrateAllPending();
    Object* FindReadObject(int32_t instanceID);
    Object* FindPendingObject(int32_t instanceID);

    void SetCreateScriptInstanceFunction(CreateScriptInstanceFunction function) { m_CreateScriptInstance = function; }

protected:
    // A concrete manager registering a path appends its stream record and file map.
    void AppendStreamRecord();

private:
    struct FileMapEntry
    {
        int32_t localFileID;
        int32_t fileIndex;
    };
    typedef dynamic_array<FileMapEntry> FileMap;

    StreamRecord& EnsureStreamOpen(int32_t fileIndex);
    EngineString ResolveFilePath(const EngineString& pathName);
    void BindExternals(int32_t fileIndex);
    void SetFileMapEntry(int32_t fileIndex, int32_t localFileID, int32_t mappedIndex);
    int32_t MapLocalFileID(int32_t fileIndex, int32_t localFileID) const;
    void CloseStreamRecord(int32_t fileIndex, bool dropDestroyedList);
    AssetFile* FileIfObjectStored(int32_t fileIndex, int64_t localID);
    // The file that stores the object of this instance ID, null when none does (any more).
    AssetFile* StoredFileOf(int32_t instanceID, int32_t& fileIndex, int64_t& localID);
    void RecordDestroyedObject(int32_t instanceID);

    PendingObjectEntry* ProduceObjectForLoad(AssetFile& file, int32_t fileIndex, int64_t localID, int32_t instanceID,
                                             bool requestRead);
    Object* ProduceObjectOfClass(AssetFile& file, int32_t fileIndex, int64_t localID, int32_t instanceID);
    // False when the data was corrupt: the entry is marked failed, for DiscardFailedReads.
    bool ReadIntoEntry(AssetFile& file, int32_t fileIndex, int64_t localID, PendingObjectEntry& entry, bool persistent);
    void MarkObjectRead(int32_t instanceID, TypeTree* storedTree, bool readByTypeTree);
    void ReadPlaceholderObjects();
    // Deletes the objects whose read failed, after nulling the references to them held by the pending
    // objects read so far and by alsoReferring (an object read again in place). The caller holds the
    // main mutex.
    void DiscardFailedReads(Object* alsoReferring);
    void MovePendingToAwakeQueue(LoadedObjectAwakeQueue& queue);
    void IntegratePendingObjects();
    void ClearLoadedIDs(int32_t* instanceIDs, int count);
    int32_t ReadOneListedObject(int32_t instanceID, LoadProgress& progress);

    dynamic_array<StreamRecord> m_Streams{kMemSerialization};
    std::vector<FileMap> m_FileMaps;
    InstanceIDRemapper* m_Remapper;
    // Sorted by path name ignoring ASCII letter case.
    std::vector<std::pair<EngineString, EngineString>> m_Redirections;
    int32_t m_ActiveReadFile = -1;
    dynamic_array<int32_t> m_FailedReads{kMemSerialization}; // guarded by the main mutex
    std::set<EngineString> m_MemoryStreams ZENTU_GUARDED_BY(m_MemoryStreamMutex);
    Mutex m_MainMutex;
    Mutex m_PendingMutex;
    Mutex m_MemoryStreamMutex;
    std::unordered_map<int32_t, PendingObjectEntry> m_Pending ZENTU_GUARDED_BY(m_PendingMutex){32};
    CreateScriptInstanceFunction m_CreateScriptInstance = nullptr;
};

// The concrete manager the player creates: files are named by path names, compared ignoring ASCII
// letter case; the spelling registered first is the one kept.
class PathNamePersistentManager : public PersistentManager
{
public:
    int32_t FileIndexForExternal(const ExternalFileEntry& entry, bool registerPath) override;
    int32_t FileIndexForPath(const char* pathName, bool registerPath) override;
    EngineString PathForFileIndex(int32_t fileIndex) override;
    ExternalFileEntry ExternalEntryForFileIndex(int32_t fileIndex) override;

private:
    std::map<EngineString, int32_t> m_IndexByLowerPath;
    std::vector<EngineString> m_PathNames;
};

// Player start-up, before anything is loaded: creates the manager, registers the type-tree reader's
// conversions and installs the manager behind the object model's and the transfers' seams.
void CreatePersistentManager();
PersistentManager& GetPersistentManager();
PersistentManager* GetPersistentManagerPtr();
// Player shutdown, after the loading thread has stopped: closes every stream and removes the seams.
void DestroyPersistentManager();

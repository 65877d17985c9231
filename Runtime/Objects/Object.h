#pragma once
// Object: the root of every engine class. An object carries its instance ID (the only identity that
// crosses subsystem borders), a packed flag word, a list of per-object event listeners and its managed
// wrapper. Objects are produced by their class's factory (ClassRegistry.h), enter the instance-ID map
// when they receive an instance ID (ObjectRegistry.h) and leave it through DeleteObject.
//
// Virtual operations are called on the main thread unless noted; the ones the loader calls on its
// thread say so.
#include <cstdint>

#include "Runtime/Core/Memory/MemoryLabel.h"
#include "Runtime/Objects/ClassID.h"

#include "Runtime/Serialization/TransferKinds.h"

class Object;
class TypeTree;

// Second argument of every factory and of ProduceObject.
enum ObjectCreationMode
{
    kCreateObjectDefault = 0,          // main thread: registered under the object-registry lock
    kCreateObjectFromLoadingThread = 1, // an object given an instance ID is left for the loader to register
    kCreateObjectRegistryLocked = 2     // the caller already holds the object-registry lock
};

// Awake modes that the object model passes. The underlying type is fixed because the loader passes
// values of its own (3 for loaded objects, 1 and 2 in other load paths) that have no names here.
enum AwakeMode : int
{
    kAwakeDefault = 0,
    kAwakeFromLoad = 3,
    kAwakeAddedFromCode = 4,
    kAwakeActivation = 8
};

// Event kinds fired through the per-object listeners. The object model fires only kObjectWillDelete;
// renderers and animation fire the others on themselves.
enum ObjectEventKind
{
    kObjectBecameVisible = 0,
    kObjectBecameInvisible = 1,
    kObjectWillDelete = 2,
    kObjectAnimationEvent = 3
};

typedef void (*ObjectEventCallback)(void* userData, Object* object, int eventKind);

// One listener; 24 bytes, taken from the "EventManager" pool.
struct EventCallbackNode
{
    void* userData;
    EventCallbackNode* next;
    ObjectEventCallback callback;
};

class Object
{
public:
    // Flag word, from the lowest bit:
    //
    //   31                    21 20 19        14 13 12 11               0
    //  +------------------------+--+------------+-----+------------------+
    //  |       class ID (11)    |P | hide flags |  0  |  memory label    |
    //  +------------------------+--+------------+-----+------------------+
    //
    // The class-ID bits are set when the object receives its instance ID; nothing reads them before.
    static constexpr uint32_t kLabelMask = 0xFFFu;
    static constexpr int kHideFlagsShift = 14;
    static constexpr uint32_t kHideFlagsMask = 0x3Fu << kHideFlagsShift;
    static constexpr uint32_t kPersistentBit = 1u << 20;
    static constexpr int kClassIDShift = 21;

    explicit Object(MemoryLabel label);
    virtual ~Object();
    Object(const Object&) = delete;
    Object& operator=(const Object&) = delete;

    // Runs while the object is still whole, after it left the instance-ID map (UnregisterObjectForDelete).
    virtual void CleanupBeforeDelete() {}
    // After creation from code or loading, and whenever its game object's activity changes (AwakeMode).
    virtual void Awake(AwakeMode /*mode*/) {}
    // Right after the object's data was read from its file; may run on the loading thread.
    virtual void PrepareAfterRead() {}
    // Validates and repairs an object after loading.
    virtual void CheckConsistency() {}
    // Restores the default values of all fields.
    virtual void Reset() {}
    // The second reset step after Reset when a component is added from code.
    virtual void ResetAfterAdd() {}
    // Managers answer their class name, components their game object's, named objects their own.
    virtual const char* GetName() const { return ""; }
    virtual void SetName(const char* /*name*/) {}
    // True tells the unloading of unused assets that this object's references need not be followed.
    virtual bool SkipReferencesWhenUnloading() const { return false; }
    // Stores the low 6 bits unchanged; the object model only keeps them for other code to read.
    virtual void SetHideFlags(int flags);
    // Bytes the object keeps outside its instance (meshes, textures, materials report theirs).
    virtual int GetRuntimeMemorySize() const { return 0; }
    // The class ID of the most derived class; each class with a class ID overrides it.
    virtual int GetClassIDVirtual() const { return kClassObject; }
    // Tells renderers, meshes and canvases that graphics data they cache must be rebuilt.
    virtual void InvalidateCachedGraphicsData() {}
    // With a wrapper: pins it with a runtime handle and keeps both, replacing what was stored (callers
    // detach first). With null: detaches a cached wrapper (its native pointer becomes null, the handle
    // is freed); nothing when there is none.
    virtual void SetScriptingObject(void* wrapper);
    // True only for script behaviours.
    virtual bool IsScriptBehaviour() const { return false; }

    // The six transfer kinds, each running the class's one transfer routine. A class with serialized
    // fields declares them with ZENTU_DECLARE_OBJECT_TRANSFERS and defines them with
    // ZENTU_IMPLEMENT_OBJECT_TRANSFERS (ObjectTransfer.h); its routine first calls its base class's.
    // The type-tree and type-tree-driven kinds add the root level "Base" with the class name.
    virtual void TransferStreamedWrite(StreamedWriter& transfer);
    virtual void TransferStreamedRead(StreamedReader& transfer);
    virtual void TransferRemapPPtrs(PPtrRemapper& transfer);
    virtual void TransferTypeTree(TypeTreeBuilder& transfer);
    virtual void TransferSwappedRead(SwappedReader& transfer);
    virtual void TransferSafeRead(SafeReader& transfer);
    // Object transfers no field of its own: a class's fields begin with its nearest base's that has any.
    template <class TransferFunction>
    void Transfer(TransferFunction&)
    {
    }

    int GetInstanceID() const { return m_InstanceID; }
    // For the object registry and the loader only: an object's ID changes together with its map entry.
    void SetInstanceID(int instanceID) { m_InstanceID = instanceID; }

    uint32_t GetFlagWord() const { return m_FlagWord; }
    MemoryLabel GetMemoryLabel() const { return MemoryLabel(m_FlagWord & kLabelMask); }
    int GetHideFlags() const { return int((m_FlagWord & kHideFlagsMask) >> kHideFlagsShift); }
    bool IsPersistent() const { return (m_FlagWord & kPersistentBit) != 0; }
    void SetIsPersistent(bool persistent);
    // The class-ID bits of the flag word (0 until the object was given an instance ID).
    int GetClassID() const { return int(m_FlagWord >> kClassIDShift); }
    void SetClassIDBits(int classID);
    // The registered name of the class-ID bits; "" for an unregistered class ID.
    const char* GetClassName() const;
    // True when the object's class is classID or derives from it.
    bool IsDerivedFrom(int classID) const;

    void* GetCachedScriptingObject() const { return m_CachedScriptingObject; }
    uintptr_t GetScriptingObjectHandle() const { return m_ScriptingObjectHandle; }

    // Per-object listeners, main thread only. The same pair may be added twice; test with
    // HasEventCallback first where that matters.
    void AddEventCallback(ObjectEventCallback callback, void* userData);
    void RemoveEventCallback(ObjectEventCallback callback, void* userData);
    bool HasEventCallback(ObjectEventCallback callback, void* userData) const;
    // Calls every listener front to back. A listener may remove its own node; listeners added during
    // the walk are not called in it.
    void InvokeEventCallbacks(int eventKind);
    // Fires kObjectWillDelete and returns every node to the pool (the object is being unregistered).
    void FireWillDeleteAndClearCallbacks();

private:
    int32_t m_InstanceID;
    uint32_t m_FlagWord;
    EventCallbackNode* m_EventCallbacks;
    uintptr_t m_ScriptingObjectHandle;
    void* m_CachedScriptingObject;
};

// The current type tree of one object: its fields under "Base" with its class name, byte offsets inside
// the object (its class's registered instance size) and, for a script behaviour, inside its managed
// instance (offsets with bit 31 set). Used to compare stored layouts with the current
// ones and to find fields by path and offset.
void GenerateObjectTypeTree(Object& object, TypeTree& tree, uint32_t transferFlags);

// The allocation helper every concrete class's factory uses: the instance under the given label with
// 16-byte alignment, constructed with (label, mode). Null when the allocation failed.
template <class T>
Object* ProduceClassInstance(MemoryLabel label, ObjectCreationMode mode);

// Immediate-destroy guard, main thread: physics sets it around trigger and contact callbacks,
// animation around animation events; immediate destruction of components and game objects is refused
// while it is set.
void SetDisallowImmediateDestroy(bool disallow);
bool IsImmediateDestroyDisallowed();

#include "Runtime/Core/Memory/Memory.h"

template <class T>
Object* ProduceClassInstance(MemoryLabel label, ObjectCreationMode mode)
{
    void* memory = AllocateWithLabel(sizeof(T), alignof(T) < 16 ? 16 : alignof(T), label);
    return memory ? new (memory) T(label, mode) : nullptr;
}

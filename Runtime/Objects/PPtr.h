#pragma once
// References between objects, in the two forms serialized fields take. Both are stored as a
// "PPtr<Class>" node of "m_FileID" and "m_PathID": in a file relative to the file being read or
// written, in memory copies the instance ID itself.
//
// PPtr<T> keeps the instance ID and resolves it when asked (loading the object from its file when it
// is not in memory). ImmediatePtr<T> keeps the object pointer: reading resolves the stored reference
// at once (on the loading path through the persistent manager), writing stores the object's ID.
//
// A resolved object whose class is not T's (a damaged file, a stale ID) gives null: a reference never
// hands out an object of the wrong class.
#include <cstdint>

#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/ObjectRegistry.h"
#include "Runtime/Serialization/SerializeTraits.h"

// The class ID and the reference type name of each class that references name.
template <class T>
struct ObjectClassTraits;

#define ZENTU_OBJECT_CLASS_TRAITS(Class)                                   \
    template <>                                                           \
    struct ObjectClassTraits<Class>                                       \
    {                                                                     \
        static constexpr int kClassID = kClass##Class;                    \
        static const char* GetPPtrTypeString() { return "PPtr<" #Class ">"; } \
    };

ZENTU_OBJECT_CLASS_TRAITS(Object)

// The object with the ID when it is a T, else null.
template <class T>
T* CastObjectTo(Object* object)
{
    if (object == nullptr || !IsDerivedFromClassID(object->GetClassID(), ObjectClassTraits<T>::kClassID))
        return nullptr;
    return static_cast<T*>(object);
}

template <class T>
class PPtr
{
public:
    PPtr() = default;
    explicit PPtr(int instanceID) : m_InstanceID(instanceID) {}
    PPtr(const T* object) : m_InstanceID(object ? object->GetInstanceID() : 0) {}

    int GetInstanceID() const { return m_InstanceID; }
    void SetInstanceID(int instanceID) { m_InstanceID = instanceID; }

    // Null for 0; the map's object; otherwise read by the persistent manager (positive IDs only).
    T* Dereference() const { return CastObjectTo<T>(DereferenceInstanceID(m_InstanceID)); }
    T* operator->() const { return Dereference(); }
    operator T*() const { return Dereference(); }

    bool operator==(const PPtr& other) const { return m_InstanceID == other.m_InstanceID; }
    void StoreReadInstanceID(int32_t instanceID, TransferFlags) { m_InstanceID = instanceID; }

private:
    int32_t m_InstanceID = 0;
};

template <class T>
class ImmediatePtr
{
public:
    ImmediatePtr() = default;
    ImmediatePtr(T* object) : m_Object(object) {}

    T* Get() const { return m_Object; }
    T* operator->() const { return m_Object; }
    operator T*() const { return m_Object; }
    int GetInstanceID() const { return m_Object ? m_Object->GetInstanceID() : 0; }
    // Only references in file form read on the loading path go through the persistent manager; in-memory
    // copies and remapped IDs name objects that exist.
    void StoreReadInstanceID(int32_t instanceID, TransferFlags flags)
    {
        bool loadingPath = (flags & kTransferFileIDs) && (flags & kTransferManagerLoad);
        m_Object = CastObjectTo<T>(ResolveInstanceIDForRead(instanceID, loadingPath));
    }

private:
    T* m_Object = nullptr;
};

// Both forms go through the kind's reference operation as an instance ID; readers store what they
// read, the remapper what its functor answers when it writes back. Holder supplies the ID and takes the
// new one (resolving it as its form needs).
template <class Holder, class TransferFunction>
void TransferReferenceHolder(Holder& data, TransferFunction& transfer)
{
    const int32_t stored = data.GetInstanceID();
    int32_t instanceID = stored;
    transfer.TransferReference(instanceID);
    if constexpr (TransferFunction::kIsReading)
        data.StoreReadInstanceID(instanceID, transfer.GetFlags());
    else if constexpr (TransferFunction::kIsRemapping)
    {
        // Only a changed reference is stored back: storing an unchanged one resolves it again, which for
        // an object still waiting to be integrated after a load would read and integrate it early.
        if (transfer.GetWriteBack() && instanceID != stored)
            data.StoreReadInstanceID(instanceID, kNoTransferFlags);
    }
}

template <class Holder, class T>
struct ReferenceSerializeTraits
{
    static constexpr bool kIsBasicType = false;
    static const char* GetTypeString() { return ObjectClassTraits<T>::GetPPtrTypeString(); }
    template <class TransferFunction>
    static void Transfer(Holder& data, TransferFunction& transfer)
    {
        TransferReferenceHolder(data, transfer);
    }
};

template <class T>
struct SerializeTraits<PPtr<T>> : ReferenceSerializeTraits<PPtr<T>, T>
{
};
template <class T>
struct SerializeTraits<ImmediatePtr<T>> : ReferenceSerializeTraits<ImmediatePtr<T>, T>
{
};

// m_FileID and m_PathID: 4 + 8 bytes.
template <class T>
struct MinimumStreamedSize<PPtr<T>>
{
    static constexpr size_t kValue = 12;
};
template <class T>
struct MinimumStreamedSize<ImmediatePtr<T>>
{
    static constexpr size_t kValue = 12;
};

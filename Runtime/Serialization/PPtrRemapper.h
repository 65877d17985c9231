#pragma once
// The transfer kind that visits every object reference of an object: each reference's instance ID goes
// to a functor together with the meta flags in force (the flags of the enclosing fields, combined),
// and with write-back on the reference receives the functor's answer. One walk serves redirecting
// references after cloning, collecting dependencies and marking reachable objects. One remapper
// visits one object, on the thread that owns it; every push of meta flags is popped again.
#include <cstdint>

#include "Runtime/Core/Memory/dynamic_array.h"
#include "Runtime/Serialization/GenerateIDFunctor.h"
#include "Runtime/Serialization/SerializeTraits.h"
#include "Runtime/Serialization/TransferFlags.h"

class PPtrRemapper
{
public:
    static constexpr bool kIsReading = false;
    static constexpr bool kIsWriting = false;
    static constexpr bool kIsRemapping = true;
    static constexpr bool kIsTypeTreeGeneration = false;

    PPtrRemapper(TransferFlags flags, bool writeBack);

    TransferFlags GetFlags() const { return m_Flags; }
    // One pointer of the caller's choosing that class transfers may need (the animation runtime's
    // allocator for its offset-pointer arrays); null unless set.
    void SetUserData(void* userData) { m_UserData = userData; }
    void* GetUserData() const { return m_UserData; }
    bool GetWriteBack() const { return m_WriteBack; }
    // Set by the caller before the visit; not owned.
    void SetGenerateIDFunctor(GenerateIDFunctor* functor) { m_Functor = functor; }

    void PushMetaFlags(TransferMetaFlags metaFlags);
    void PopMetaFlags();
    TransferMetaFlags GetCurrentMetaFlags() const { return m_CurrentMetaFlags; }

    // A field's meta flags, when it has any, apply to every reference inside it.
    template <class T>
    void Transfer(T& data, const char*, TransferMetaFlags metaFlags = kNoTransferMetaFlags)
    {
        if (metaFlags != kNoTransferMetaFlags)
            PushMetaFlags(metaFlags);
        SerializeTraits<T>::Transfer(data, *this);
        if (metaFlags != kNoTransferMetaFlags)
            PopMetaFlags();
    }

    template <class T>
    void TransferBasicData(T&)
    {
    }

    template <class Container>
    void TransferSTLStyleArray(Container& data, TransferMetaFlags = kNoTransferMetaFlags)
    {
        typedef ContainerTraits<Container> Traits;
        typedef typename Traits::Element Element;
        if constexpr (SerializeTraits<Element>::kIsBasicType)
            return;
        else if constexpr (Traits::kIsAssociative)
        {
            // Keys and values may change, so the container is rebuilt from visited copies.
            Container visited;
            for (const auto& stored : data)
            {
                Element element(stored);
                SerializeTraits<Element>::Transfer(element, *this);
                if (m_WriteBack)
                    visited.insert(static_cast<Element&&>(element));
            }
            if (m_WriteBack)
                data.swap(visited);
        }
        else
        {
            for (Element& element : data)
                SerializeTraits<Element>::Transfer(element, *this);
        }
    }

    void TransferTypelessDataHeader(uint32_t&, const char*, TransferMetaFlags = kNoTransferMetaFlags) {}
    void TransferTypelessDataBody(uint32_t, void*, TransferMetaFlags = kNoTransferMetaFlags) {}

    void TransferReference(int32_t& instanceID)
    {
        int32_t remapped = m_Functor->GenerateInstanceID(instanceID, m_CurrentMetaFlags);
        if (m_WriteBack)
            instanceID = remapped;
    }

    void Align() {}
    void SetVersion(int) {}
    bool FileVersionEquals(int) const { return false; }
    bool FileVersionAtMost(int) const { return false; }

private:
    void* m_UserData = nullptr;
    TransferFlags m_Flags;
    GenerateIDFunctor* m_Functor = nullptr;
    dynamic_array<TransferMetaFlags> m_MetaFlagStack;
    TransferMetaFlags m_CurrentMetaFlags = kNoTransferMetaFlags;
    bool m_WriteBack;
};

#pragma once
// The transfer kind that writes an object's fields one after another in the machine's byte order, the
// stream the streamed reader reads back. In this program it serves object cloning, which writes the
// source object into memory blocks and reads the copy from them. One thread.
#include <cstdint>
#include <type_traits>

#include "Runtime/Serialization/CachedBlockWriter.h"
#include "Runtime/Serialization/PersistentReferenceHooks.h"
#include "Runtime/Serialization/SerializeTraits.h"
#include "Runtime/Serialization/TransferFlags.h"

class StreamedWriter
{
public:
    static constexpr bool kIsReading = false;
    static constexpr bool kIsWriting = true;
    static constexpr bool kIsRemapping = false;
    static constexpr bool kIsTypeTreeGeneration = false;

    // Object cloning passes target platform -2.
    static constexpr int64_t kTargetPlatformUnset = -2;

    // Sets the flags and target platform and returns the cursor, which the caller attaches with
    // InitWrite and ends with CompleteWriting.
    CachedBlockWriter& Begin(TransferFlags flags, int64_t targetPlatform)
    {
        m_Flags = flags;
        m_TargetPlatform = targetPlatform;
        return m_Writer;
    }

    TransferFlags GetFlags() const { return m_Flags; }
    // One pointer of the caller's choosing that class transfers may need (the animation runtime's
    // allocator for its offset-pointer arrays); null unless set.
    void SetUserData(void* userData) { m_UserData = userData; }
    void* GetUserData() const { return m_UserData; }
    int64_t GetTargetPlatform() const { return m_TargetPlatform; }
    CachedBlockWriter& GetCachedWriter() { return m_Writer; }

    template <class T>
    void Transfer(T& data, const char*, TransferMetaFlags = kNoTransferMetaFlags)
    {
        SerializeTraits<T>::Transfer(data, *this);
    }

    template <class T>
    void TransferBasicData(T& data)
    {
        if constexpr (std::is_same_v<T, bool>)
            m_Writer.WriteByte(data ? 1 : 0);
        else
            m_Writer.WriteValue(data);
    }

    template <class Container>
    void TransferSTLStyleArray(Container& data, TransferMetaFlags = kNoTransferMetaFlags)
    {
        typedef ContainerTraits<Container> Traits;
        typedef typename Traits::Element Element;
        int32_t count = int32_t(data.size());
        m_Writer.WriteValue(count);
        if constexpr (Traits::kIsAssociative)
        {
            for (const auto& stored : data)
            {
                Element element(stored);
                SerializeTraits<Element>::Transfer(element, *this);
            }
        }
        else if constexpr (SerializeTraits<Element>::kIsBasicType && !std::is_same_v<Element, bool>)
        {
            if (count > 0)
                m_Writer.Write(&data[0], uint64_t(count) * sizeof(Element));
        }
        else
        {
            for (Element& element : data)
                SerializeTraits<Element>::Transfer(element, *this);
        }
    }

    void TransferTypelessDataHeader(uint32_t& byteCount, const char*, TransferMetaFlags = kNoTransferMetaFlags)
    {
        m_Writer.WriteValue(byteCount);
    }
    // The bytes, then alignment (even after zero bytes).
    void TransferTypelessDataBody(uint32_t byteCount, void* data, TransferMetaFlags = kNoTransferMetaFlags)
    {
        if (data != nullptr)
            m_Writer.Write(data, byteCount);
        m_Writer.Align();
    }

    // In file form the (m_FileID, m_PathID) the persistent manager gives for the instance ID; otherwise
    // the instance ID and a zero path ID.
    void TransferReference(int32_t& instanceID)
    {
        int32_t fileID = instanceID;
        int64_t pathID = 0;
        if (m_Flags & kTransferFileIDs)
            InstanceIDToFileIDAndPathID(instanceID, fileID, pathID);
        m_Writer.WriteValue(fileID);
        m_Writer.WriteValue(pathID);
    }

    void Align() { m_Writer.Align(); }
    void SetVersion(int) {}
    bool FileVersionEquals(int) const { return false; }
    bool FileVersionAtMost(int) const { return false; }

private:
    void* m_UserData = nullptr;
    TransferFlags m_Flags = kNoTransferFlags;
    CachedBlockWriter m_Writer;
    int64_t m_TargetPlatform = kTargetPlatformUnset;
};

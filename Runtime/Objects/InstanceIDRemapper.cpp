/*
 * Gives places in files their instance IDs and finds the place of an ID again. One counter serves
 * mapped IDs and ranges alike, so a range starts beyond the IDs already mapped. The open range is
 * answered by arithmetic, before the maps are searched, and its IDs stop resolving once it is
 * closed.
 */
#include "Runtime/Objects/InstanceIDRemapper.h"

#include <cstdint>

#include "Runtime/Core/Utilities/Logging.h"
#include "Runtime/Objects/ObjectRegistry.h"

int32_t InstanceIDRemapper::GetOrCreateInstanceID(int32_t fileIndex, int64_t localID)
{
    if (fileIndex == -1)
        return 0;
    if (m_RangeFile != -1 && fileIndex == m_RangeFile)
        return int32_t(uint32_t(m_RangeBase) + uint32_t(2 * localID));

    Place place(fileIndex, localID);
    auto found = m_Forward.find(place);
    if (found != m_Forward.end())
        return found->second;
    // Advanced before use, so the first ID is 2 and 0 stays free for file index -1.
    m_Next += 2;
    m_Forward.emplace(place, m_Next);
    m_Backward.emplace(m_Next, place);
    return m_Next;
}

bool InstanceIDRemapper::FileAndLocalIDOf(int32_t instanceID, int32_t& fileIndex, int64_t& localID) const
{
    if (m_RangeFile != -1 && instanceID >= m_RangeBase && instanceID <= m_RangeEnd)
    {
        fileIndex = m_RangeFile;
        localID = (int64_t(instanceID) - m_RangeBase) / 2;
        return true;
    }
    auto found = m_Backward.find(instanceID);
    if (found == m_Backward.end())
    {
        fileIndex = -1;
        localID = 0;
        return false;
    }
    fileIndex = found->second.first;
    localID = found->second.second;
    return true;
}

void InstanceIDRemapper::Remove(int32_t instanceID)
{
    auto found = m_Backward.find(instanceID);
    if (found == m_Backward.end())
        return;
    // The forward entry goes first, because its key is read from the backward entry that the next
    // line destroys.
    m_Forward.erase(found->second);
    m_Backward.erase(found);
}

int32_t InstanceIDRemapper::OpenActiveRange(int32_t fileIndex, int64_t highestLocalID)
{
    int64_t highest = highestLocalID > 0 ? highestLocalID : 0;
    // The local IDs come from a file: a range that would run past the positive IDs would hand out
    // IDs of run-time objects.
    int64_t end = int64_t(m_Next) + 2 + 2 * highest;
    if (highest > INT32_MAX || end > INT32_MAX)
    {
        ErrorString("Instance-ID range of a file does not fit: its local IDs are too large");
        return 0;
    }
    // With m_Next at 10 and a highest local ID of 3, the range runs from 12 to 18 and the next
    // mapped ID is 20.
    m_RangeBase = m_Next + 2;
    m_RangeEnd = int32_t(end);
    m_Next = m_RangeEnd;
    m_RangeFile = fileIndex;
    return m_RangeBase;
}

void InstanceIDRemapper::CloseActiveRange()
{
    m_RangeBase = 0;
    m_RangeEnd = 0;
    m_RangeFile = -1;
}

void InstanceIDRemapper::ReserveLowInstanceIDs()
{
    if (m_Next <= 9999)
        m_Next = 10000;
    LowerRuntimeInstanceIDCounter();
}

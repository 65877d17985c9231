#pragma once
// The two-way map between the instance IDs of objects stored in files and their place, the pair
// (file index, local ID). It hands out the positive instance IDs of file objects: even, 2 apart, in
// the order they are first asked for; or, inside an open active range, base + 2 x local ID without a
// map entry per object (a scene's objects while the scene is read).
//
// Owned by the persistent manager and used only under its main mutex: no lock of its own.
#include <cstdint>
#include <map>
#include <utility>

#include "Runtime/Core/Memory/STLAllocator.h"

class InstanceIDRemapper
{
public:
    // File index -1 gives instance ID 0.
    int32_t GetOrCreateInstanceID(int32_t fileIndex, int64_t localID);
    // False (with file index -1 and local ID 0) when the ID is neither mapped nor in the open range.
    bool FileAndLocalIDOf(int32_t instanceID, int32_t& fileIndex, int64_t& localID) const;
    // Forgets a mapped ID; IDs of the open range stay resolvable while it is open.
    void Remove(int32_t instanceID);

    // Reserves base .. base + 2 x highestLocalID for the file and returns base; even an empty range uses
    // up the ID base. A negative highest local ID counts as 0. A range that would pass the largest
    // positive ID is refused with an error: 0, and no range is opened.
    int32_t OpenActiveRange(int32_t fileIndex, int64_t highestLocalID);
    void CloseActiveRange();

    // After the global managers are loaded: later file objects get 10002 or more.
    void ReserveLowInstanceIDs();

    int32_t GetLastInstanceID() const { return m_Next; }

private:
    typedef std::pair<int32_t, int64_t> Place;
    std::map<Place, int32_t, std::less<Place>, stl_allocator<std::pair<const Place, int32_t>, kMemSerialization>>
        m_Forward;
    std::map<int32_t, Place, std::less<int32_t>, stl_allocator<std::pair<const int32_t, Place>, kMemSerialization>>
        m_Backward;
    int32_t m_Next = 0;
    int32_t m_RangeBase = 0;
    int32_t m_RangeEnd = 0;
    int32_t m_RangeFile = -1;
};

#pragma once
// The functors of reference remapping: each maps one reference's instance ID, seen with the meta flags
// in force at that point, to the ID to store. RemapFunctorTempRemapTable redirects references after
// objects were copied; IDCollectorFunctor collects everything reachable through references marked
// kMetaCollectReference. Used on the thread that owns the objects being visited.
#include <cstddef>
#include <cstdint>
#include <set>

#include "Runtime/Core/Memory/STLAllocator.h"
#include "Runtime/Core/Memory/dynamic_array.h"
#include "Runtime/Serialization/TransferFlags.h"

class GenerateIDFunctor
{
public:
    virtual int32_t GenerateInstanceID(int32_t instanceID, TransferMetaFlags metaFlags) = 0;
    virtual ~GenerateIDFunctor() = default;
};

// An ordered set of instance IDs.
typedef std::set<int32_t, std::less<int32_t>, stl_allocator<int32_t, kMemSerialization>> InstanceIDSet;

// Adds the objects reached through marked references to a set, following each newly found object's
// own references in turn (each object once, so cycles end). Objects are found, and loaded when needed,
// through the persistent-reference hooks. Newly found objects wait in a list and are visited one after
// another, so a long chain of references costs no stack depth (the loading thread's stack is small).
class IDCollectorFunctor : public GenerateIDFunctor
{
public:
    explicit IDCollectorFunctor(InstanceIDSet& collected) : m_Collected(&collected) {}
    int32_t GenerateInstanceID(int32_t instanceID, TransferMetaFlags metaFlags) override;

private:
    InstanceIDSet* m_Collected;
    dynamic_array<int32_t> m_Pending{kMemTempAlloc};
    bool m_Visiting = false;
};

// One (source, copy) pair of object cloning.
struct InstanceIDRemapPair
{
    int32_t oldID;
    int32_t newID;
};

// Replaces IDs found in a table of (old, new) pairs sorted by old ID; other IDs stay. The table is not
// owned. Costs a binary search per reference.
class RemapFunctorTempRemapTable : public GenerateIDFunctor
{
public:
    explicit RemapFunctorTempRemapTable(const dynamic_array<InstanceIDRemapPair>& table) : m_Table(&table) {}
    int32_t GenerateInstanceID(int32_t instanceID, TransferMetaFlags metaFlags) override;

private:
    const dynamic_array<InstanceIDRemapPair>* m_Table;
};

// Adds to the set the object and everything it reaches through references marked
// kMetaCollectReference. May load objects through the persistent manager.
void CollectDependencies(int32_t instanceID, InstanceIDSet& collected);

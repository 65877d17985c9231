/*
 * Checks the reference-counted record between weak pointers and their target: clearing the target
 * turns the weak pointers null, while the record lives until its last reference is released.
 */
#include <gtest/gtest.h>

#include "Runtime/Core/Memory/Memory.h"
#include "Runtime/Core/Utilities/WeakPtrSharedData.h"

namespace
{
struct Channel
{
    int id = 3;
};
} // namespace

TEST(WeakPtrSharedData, WeakPointersSeeNullOnceTheTargetDied)
{
    Channel channel;
    // Create leaves the caller holding one reference and the weak pointer adds another, hence the
    // count of 2; the Release below gives up the caller's.
    WeakPtr<Channel>::SharedData* record = WeakPtr<Channel>::SharedData::Create(&channel, kMemAudio);
    WeakPtr<Channel> weak(record);
    EXPECT_EQ(weak.Get(), &channel);
    EXPECT_EQ(record->GetRefCount(), 2);

    record->ClearTarget();
    record->Release();
    EXPECT_EQ(weak.Get(), nullptr);
    EXPECT_EQ(weak.GetSharedData()->GetRefCount(), 1) << "the record outlives its target";
}

namespace
{
class CountedRecord : public WeakPtrSharedData
{
public:
    CountedRecord(MemoryLabel label, bool* destroyed) : WeakPtrSharedData(label), m_Destroyed(destroyed) {}
    ~CountedRecord() override { *m_Destroyed = true; }
    void* GetTarget() const override { return nullptr; }

private:
    // Points at the test's own flag, which must outlive the record because the destructor writes
    // through it.
    bool* m_Destroyed;
};
} // namespace

TEST(WeakPtrSharedData, TheLastReleaseFreesTheRecordUnderItsOwnLabel)
{
    bool destroyed = false;
    uint64_t before = GetLabelAllocationCount(kMemAudio);
    // The label goes in twice: once for the allocation, once for the record to keep.
    CountedRecord* record = ZentuNew<CountedRecord>(kMemAudio, kMemAudio, &destroyed);
    EXPECT_EQ(GetLabelAllocationCount(kMemAudio), before + 1);
    EXPECT_EQ(record->GetMemoryLabel(), kMemAudio);
    record->AddRef();
    record->Release();
    EXPECT_FALSE(destroyed);
    // Whoever drops the last reference, the record goes back under the label it was made with.
    record->Release();
    EXPECT_TRUE(destroyed);
}

/*
 * Supplies the unloading tests with a destructor probe, reference transfers that expose a plain
 * list of references, and scripting callbacks answered from a FakeManagedRuntime owned by the
 * test. The callbacks reach that runtime through s_Runtime, so they work only while a
 * ScopedFakeManagedRuntime is in scope. A pass enters at Begin, which stores the report function
 * that FromStatics and FromRoot later use through Report, and leaves at End. The fixture resets
 * the probe and saves the manager slots in SetUp; TearDown deletes the leftovers by instance ID,
 * restores the slots and waits for pending destructors.
 */
#include "Tests/Runtime/Persistence/UnloadTestSupport.h"

#include <chrono>

#include "Runtime/Objects/BatchDelete.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/ManagerSlots.h"
#include "Runtime/Objects/ObjectDestruction.h"
#include "Runtime/Objects/Transform/Transform.h"

void DestructorProbe::Record()
{
    // The sleep comes before the counters, so s_Count covers only destructors whose delay is
    // already over.
    if (int sleep = s_SleepMicroseconds.load())
        std::this_thread::sleep_for(std::chrono::microseconds(sleep));
    if (std::this_thread::get_id() == s_MainThread)
        ++s_OnMainThread;
    ++s_Count;
}

template <class TransferFunction>
void UnloadTestAsset::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    // The listed references must go through the transfer, because that is where a walk over the
    // object's references finds them.
    transfer.Transfer(m_References, "m_References");
}
ZENTU_IMPLEMENT_OBJECT_TRANSFERS(UnloadTestAsset)

template <class TransferFunction>
void UnloadTestComponent::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_References, "m_References");
}
ZENTU_IMPLEMENT_OBJECT_TRANSFERS(UnloadTestComponent)

template <class TransferFunction>
void UnloadTestManager::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_References, "m_References");
}
ZENTU_IMPLEMENT_OBJECT_TRANSFERS(UnloadTestManager)

namespace
{
FakeManagedRuntime* s_Runtime = nullptr;
ReportManagedLiveObjectsFunction s_Report = nullptr;
void* s_ReportUserData = nullptr;

void Report(const std::vector<FakeWrapper*>& wrappers)
{
    // The report function takes an array of void pointers, so the wrappers are copied into a local
    // one that lives only for this call.
    std::vector<void*> batch(wrappers.begin(), wrappers.end());
    s_Report(batch.data(), int(batch.size()), s_ReportUserData);
}

void* Begin(int nativeClassID, int objectLimit, ReportManagedLiveObjectsFunction report, void* userData)
{
    EXPECT_EQ(nativeClassID, 0);
    EXPECT_GT(objectLimit, 0);
    s_Report = report;
    s_ReportUserData = userData;
    ++s_Runtime->passes;
    // Goes back to zero only when each Begin gets its End, which lets a test detect a pass left
    // open.
    ++s_Runtime->openPasses;
    return s_Runtime;
}

void FromStatics(void*)
{
    Report(s_Runtime->statics);
}

void FromRoot(void*, void* managedObject)
{
    // An object without an entry reaches nothing, and then no report is made at all.
    auto found = s_Runtime->reachableFrom.find(managedObject);
    if (found != s_Runtime->reachableFrom.end())
        Report(found->second);
}

void End(void*)
{
    --s_Runtime->openPasses;
}

int32_t InstanceIDOf(void* wrapper)
{
    return static_cast<FakeWrapper*>(wrapper)->instanceID;
}

void* WrapperOf(Object* behaviour)
{
    auto found = s_Runtime->behaviourWrappers.find(behaviour);
    return found == s_Runtime->behaviourWrappers.end() ? nullptr : found->second;
}

int32_t ScriptOf(Object* behaviour)
{
    auto found = s_Runtime->scripts.find(behaviour);
    return found == s_Runtime->scripts.end() ? 0 : found->second;
}

void ForEachCoroutine(Object* behaviour, VisitManagedObjectFunction visit, void* userData)
{
    // Indexing inserts an empty list for a behaviour without coroutines, so the loop simply visits
    // nothing.
    for (void* enumerator : s_Runtime->coroutines[behaviour])
        visit(enumerator, userData);
}

void Disable(Object* behaviour)
{
    int32_t instanceID = behaviour->GetInstanceID();
    // The lookup happens at the moment of the call, so the flag records whether the behaviour was
    // still registered when it was disabled.
    s_Runtime->disabled.push_back({instanceID, FindObjectInMap(instanceID) == behaviour});
}

const UnloadScriptingHooks s_Hooks = {&Begin,    &FromStatics, &FromRoot,         &End,    &InstanceIDOf,
                                      &WrapperOf, &ScriptOf,   &ForEachCoroutine, &Disable};
} // namespace

ScopedFakeManagedRuntime::ScopedFakeManagedRuntime(FakeManagedRuntime& runtime)
{
    // The runtime is set before the hooks go in, and the destructor undoes both in reverse,
    // because the callbacks dereference s_Runtime unchecked.
    s_Runtime = &runtime;
    SetUnloadScriptingHooks(&s_Hooks);
}

ScopedFakeManagedRuntime::~ScopedFakeManagedRuntime()
{
    SetUnloadScriptingHooks(nullptr);
    s_Runtime = nullptr;
}

void UnloadUnusedAssetsTest::SetUp()
{
    DestructorProbe::s_MainThread = std::this_thread::get_id();
    DestructorProbe::s_Count = 0;
    DestructorProbe::s_OnMainThread = 0;
    DestructorProbe::s_SleepMicroseconds = 0;
    for (int slot = 0; slot < kManagerSlotCount; ++slot)
        m_SavedSlots[slot] = GetManagerInSlotOrNull(slot);
}

void UnloadUnusedAssetsTest::TearDown()
{
    // IDs are kept instead of pointers because the unload under test may already have deleted the
    // object, in which case the lookup finds nothing.
    for (int32_t instanceID : m_GameObjects)
        DestroyObjectImmediate(FindObjectInMap(instanceID));
    for (int32_t instanceID : m_Created)
        DeleteObject(FindObjectInMap(instanceID));
    // A test may have put its own managers into the slots; those were deleted just above, so the
    // saved ones must return.
    for (int slot = 0; slot < kManagerSlotCount; ++slot)
        SetManagerInSlot(slot, m_SavedSlots[slot]);
    // Destructors still pending would otherwise raise the probe's counters during the next test.
    Flush();
}

GameObject& UnloadUnusedAssetsTest::NewGameObject(const char* name, bool persistent)
{
    GameObject& gameObject = CreateGameObjectWithHideFlags(name, false, 0, "Transform", nullptr);
    gameObject.SetIsPersistent(persistent);
    // The transform is an object of its own with its own persistent flag, so both are set alike.
    gameObject.GetTransform().SetIsPersistent(persistent);
    m_GameObjects.push_back(gameObject.GetInstanceID());
    return gameObject;
}

bool UnloadUnusedAssetsTest::Alive(int32_t instanceID) const
{
    return instanceID != 0 && FindObjectInMap(instanceID) != nullptr;
}

void UnloadUnusedAssetsTest::Flush()
{
    WaitForBatchDeletes();
}

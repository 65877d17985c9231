/*
 * Steps script enumerators as coroutines. CreateCoroutine builds a record and Run calls MoveNext;
 * ProcessCurrent then reads Current, and HandleYieldedValue parks the record on a delayed call,
 * another coroutine, a web request or an async operation, which comes back through Continue. A
 * parked wait owns one reference and Run holds its own while the script executes, so a record that
 * queues no new wait ends in Release once its count reaches zero. The managed holder is tracked by
 * a separate mark, and the memory goes only when count and mark are both clear. Counts and links
 * are main-thread state.
 */
#include "Runtime/Mono/Coroutine.h"

#include <atomic>
#include <cstring>
#include <utility>

#include "Platform/ManagedRuntime/Boxing.h"

#include "Runtime/Core/Memory/Memory.h"
#include "Runtime/Core/Memory/dynamic_array.h"
#include "Runtime/Core/Threads/CurrentThread.h"
#include "Runtime/Core/Threads/Mutex.h"
#include "Runtime/Core/Utilities/Logging.h"
#include "Runtime/Core/Utilities/StringUtilities.h"
#include "Runtime/Mono/CoroutineInternalCalls.h"
#include "Runtime/Mono/CoroutineWaits.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/ScriptingInvocation.h"
#include "Runtime/Mono/ScriptingManager.h"
#include "Runtime/Mono/ScriptingStackTraces.h"
#include "Runtime/Mono/ScriptingWrapper.h"
#include "Runtime/Objects/DelayedCallManager.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/ManagerSlots.h"

namespace
{
// The fallback wait: a null, unrecognised or unusable yielded value resumes with this mode and no
// delay, and WaitForSeconds uses it with its seconds as the delay.
constexpr int kNextFrameMode = kRunDynamicFrameRate | kWaitForNextFrame;

// Raised in CreateCoroutine and lowered in FreeRecord, so it also counts ended records that a
// managed object still refers to.
int s_LiveRecords;
const AsyncOperationWaitHooks* s_OperationHooks;
const WebRequestWaitHooks* s_WebRequestHooks;

// Managed releases that arrived on another thread, done by the main thread's next coroutine call.
Mutex s_PendingReleasesLock;
dynamic_array<Coroutine*>
    s_PendingReleases ZENTU_GUARDED_BY(s_PendingReleasesLock) = dynamic_array<Coroutine*>(kMemMono);
// Lets the drain skip the lock when nothing is queued. It is written only under the lock, together
// with the list, so the two agree.
std::atomic<bool> s_HasPendingReleases{false};

const CommonScriptingClasses* Common()
{
    // Null when there is no scripting manager, so callers check the result before they read a
    // class from it.
    ScriptingManager* manager = GetScriptingManagerOrNull();
    return manager ? &manager->GetCommonClasses() : nullptr;
}

DelayedCallManager* DelayedCalls()
{
    return static_cast<DelayedCallManager*>(GetManagerInSlotOrNull(kDelayedCallManagerSlot));
}

// The yield instructions and native-pointer holders keep their one value in the first field.
template <class T> T ReadFirstField(System::Object* object)
{
    // The bytes right behind the object header are copied unchecked: the object must not be null,
    // and the caller must have established that its first field is a T.
    T value;
    std::memcpy(&value, reinterpret_cast<const char*>(object) + zm::kObjectHeaderSize, sizeof(T));
    return value;
}

bool IsSubclass(zm::ClassRecord* klass, zm::ClassRecord* of)
{
    // A class that was not found matches nothing, so a value of that kind falls through to the
    // later cases.
    return of != nullptr && IsScriptingSubclassOf(klass, of);
}

void FreeRecord(Coroutine* record)
{
    // Reached only when refCount is zero and the managed mark is clear, from whichever of the two
    // sides lets go last.
    ZentuDelete(record, kMemMono);
    --s_LiveRecords;
}

void ReleaseFromManagedNow(Coroutine* record)
{
    if (record->referencedByManaged == 0)
        return;
    // With refCount 1 and the mark set, only the mark is cleared here and the final Release frees
    // the record. With refCount 0 the coroutine has already ended and this call frees it.
    if (record->refCount != 0)
    {
        record->referencedByManaged = 0;
        return;
    }
    // Its last Release unlinked it: a linked record here means the counts went wrong somewhere.
    if (record->IsInList())
    {
        ErrorString("coroutine->IsInList()");
        record->Unlink();
    }
    FreeRecord(record);
}

void DrainPendingManagedReleases()
{
    if (!s_HasPendingReleases.load(std::memory_order_acquire))
        return;
    dynamic_array<Coroutine*> pending(kMemMono);
    {
        ScopedMutexLock lock(s_PendingReleasesLock);
        // The list is taken over whole and the flag reset under one lock, so a release queued
        // afterwards raises the flag again. The records are then handled without holding the lock.
        pending = std::move(s_PendingReleases);
        s_HasPendingReleases.store(false, std::memory_order_release);
    }
    for (Coroutine* record : pending)
        ReleaseFromManagedNow(record);
}

// The completion of an awaited operation: the wait is over, so the record forgets the operation
// before it steps on. (A record that kept it would give back a reference it no longer holds when
// stopped later.)
void ContinueAfterOperation(Object* behaviour, void* userData)
{
    auto* record = static_cast<Coroutine*>(userData);
    if (void* operation = record->awaitedOperation)
    {
        record->awaitedOperation = nullptr;
        if (s_OperationHooks)
            s_OperationHooks->release(operation);
    }
    Coroutine::Continue(behaviour, record);
}

System::Object* TryStartFromMethodHook(MonoBehaviour& behaviour, ScriptingMethodRef method, System::Object* result)
{
    // The result is dropped and no managed object is made, so the record's mark stays clear and
    // its last Release frees it.
    behaviour.TryStartCoroutineFromMethod(method, result);
    return nullptr;
}

void StopAllCoroutinesHook(MonoBehaviour& behaviour)
{
    behaviour.StopAllCoroutines();
}

const MonoBehaviourCoroutineHooks kRunnerHooks = {&TryStartFromMethodHook, &StopAllCoroutinesHook};
} // namespace

// ---- Seams -----------------------------------------------------------------------------------------

void SetAsyncOperationWaitHooks(const AsyncOperationWaitHooks* hooks)
{
    // Only the pointer is kept, so the table must outlive its use. With null, yielding an async
    // operation just waits for the next frame.
    s_OperationHooks = hooks;
}

const AsyncOperationWaitHooks* GetAsyncOperationWaitHooks()
{
    return s_OperationHooks;
}

void SetWebRequestWaitHooks(const WebRequestWaitHooks* hooks)
{
    // The table is kept by pointer here too. With null, a coroutine that yields a web request ends
    // instead of waiting.
    s_WebRequestHooks = hooks;
}

const WebRequestWaitHooks* GetWebRequestWaitHooks()
{
    return s_WebRequestHooks;
}

void InstallCoroutineRunner()
{
    SetMonoBehaviourCoroutineHooks(&kRunnerHooks);
}

int GetLiveCoroutineRecordCount()
{
    return s_LiveRecords;
}

// ---- The record ------------------------------------------------------------------------------------

void Coroutine::Run(Coroutine* record)
{
    // This reference keeps the record alive while MoveNext runs, since the script may stop its own
    // coroutine in the middle of the step.
    ++record->refCount;
    MonoBehaviour* behaviour = record->behaviour;
    ScriptingInvocationNoArgs invocation(record->moveNext);
    invocation.object = record->enumerator;
    invocation.objectInstanceIDContextForException = behaviour ? behaviour->GetInstanceID() : 0;
    invocation.classContextForProfiler = behaviour ? behaviour->GetClass() : nullptr;
    System::Exception* exception = nullptr;
    System::Object* result = invocation.Invoke(&exception);
    // MoveNext returns a boxed bool, read as one byte. An exception or a missing result counts as
    // not moved.
    bool moved = exception == nullptr && result != nullptr &&
                 *(reinterpret_cast<const uint8_t*>(result) + zm::kBoxedValueOffset) != 0;

    // Read before Release, which may free the record. The count includes this call's own
    // reference, so at 1 the record is gone after Release and must not be touched. In a first run
    // that nobody stops, it goes from CreateCoroutine's 1 to 2 here and back to 1, which leaves
    // the record usable below.
    int count = record->refCount;
    Release(record);
    // Nothing else held it (it was stopped meanwhile) or the script threw: it has ended.
    if (count == 1 || exception != nullptr)
        return;
    if (moved)
    {
        // The script may have stopped the coroutine during MoveNext while another holder kept the
        // record; then Current is not read and no wait is set up.
        if (record->behaviour != nullptr)
            record->ProcessCurrent();
        return;
    }
    if (Coroutine* waiter = record->waitingCoroutine)
    {
        // Both links are cut before the waiter runs, because its next yield may set them up anew.
        // Its waiting reference is given back only after Run, so the record lasts through its own
        // step.
        record->waitingCoroutine = nullptr;
        waiter->awaitedCoroutine = nullptr;
        if (waiter->behaviour != nullptr)
            Run(waiter);
        Release(waiter);
    }
}

void Coroutine::ProcessCurrent()
{
    // The caller must have checked that behaviour is not null. If Current throws, no wait is
    // queued, so the coroutine ends once its remaining references are given back.
    ScriptingInvocationNoArgs invocation(current);
    invocation.object = enumerator;
    invocation.objectInstanceIDContextForException = behaviour->GetInstanceID();
    invocation.classContextForProfiler = behaviour->GetClass();
    System::Exception* exception = nullptr;
    System::Object* value = invocation.Invoke(&exception);
    // Current may have stopped its own coroutine: then no wait is queued either.
    if (exception != nullptr || behaviour == nullptr)
        return;
    if (value == nullptr)
        QueueDelayedContinue(kNextFrameMode, 0.0f);
    else
        HandleYieldedValue(value);
}

void Coroutine::QueueDelayedContinue(int mode, float delay)
{
    // Without the manager no reference is taken, so the coroutine ends when its current holder
    // lets go.
    DelayedCallManager* calls = DelayedCalls();
    if (calls == nullptr)
        return;
    // This reference belongs to the queued call, which receives Release as the cleanup that gives
    // it back.
    ++refCount;
    calls->Schedule(&Coroutine::Continue, behaviour->GetInstanceID(), this, &Coroutine::Release, mode, delay, 0.0f);
}

void Coroutine::HandleYieldedValue(System::Object* value)
{
    // The tests below run in order and the first matching class decides the wait. Branches that
    // return without taking a reference or continuing let the coroutine end.
    const CommonScriptingClasses* common = Common();
    zm::ClassRecord* klass = value->GetClass();
    if (common == nullptr)
    {
        QueueDelayedContinue(kNextFrameMode, 0.0f);
        return;
    }
    if (IsSubclass(klass, common->waitForSeconds))
    {
        QueueDelayedContinue(kNextFrameMode, ReadFirstField<float>(value));
        return;
    }
    if (IsSubclass(klass, common->waitForFixedUpdate))
    {
        QueueDelayedContinue(kRunFixedFrameRate, 0.0f);
        return;
    }
    if (IsSubclass(klass, common->waitForEndOfFrame))
    {
        QueueDelayedContinue(kEndOfFrame, -1.0f);
        return;
    }
    if (IsSubclass(klass, common->coroutine))
    {
        // An ended coroutine can still be yielded, because its managed object keeps the record
        // with done set; the yielder then steps on at once. A running one accepts a single waiter,
        // and a second one is logged and gets no wait.
        auto* awaited = ReadFirstField<Coroutine*>(value);
        // A managed Coroutine without a record waits for nothing: it counts as any other value.
        if (awaited == nullptr)
            QueueDelayedContinue(kNextFrameMode, 0.0f);
        else if (awaited->done)
            Continue(behaviour, this);
        else if (awaited->waitingCoroutine != nullptr)
            LogString("Another coroutine is already waiting for this coroutine!\nCurrently only one coroutine can wait "
                      "for another coroutine!",
                      behaviour->GetInstanceID());
        else
        {
            // The waiter's reference is given back by Run when the awaited coroutine finishes, by
            // Release when that one ends early, or by Stop when the waiter itself is stopped.
            ++refCount;
            awaited->waitingCoroutine = this;
            awaitedCoroutine = awaited;
        }
        return;
    }
    if (IsSubclass(klass, common->www))
    {
        void* request = ReadFirstField<void*>(value);
        // Without a request (or without the web-request layer) nothing could ever resume it: it ends.
        if (request == nullptr || s_WebRequestHooks == nullptr)
            return;
        // The reference passes to the web-request layer along with Release as its cleanup.
        ++refCount;
        s_WebRequestHooks->resumeCoroutineWhenDone(request, &Coroutine::Continue, behaviour, this, &Coroutine::Release);
        return;
    }
    // Any value that is no async operation also arrives here as null and waits for the next frame,
    // as does an operation that is already done.
    void* operation = IsSubclass(klass, common->asyncOperation) ? ReadFirstField<void*>(value) : nullptr;
    if (operation == nullptr || s_OperationHooks == nullptr || s_OperationHooks->isDone(operation))
    {
        QueueDelayedContinue(kNextFrameMode, 0.0f);
        return;
    }
    // An operation holds one completion callback, so a second yielder must not replace the first
    // one's; it resumes next frame without waiting for the operation.
    if (s_OperationHooks->hasCompletionCallback(operation))
    {
        ErrorString("This asynchronous operation is already being yielded from another coroutine. An asynchronous "
                    "operation can only be yielded once.");
        QueueDelayedContinue(kNextFrameMode, 0.0f);
        return;
    }
    // Two separate references are involved: this one keeps the record alive for the callback,
    // while the retain below keeps the operation alive for the record.
    ++refCount;
    s_OperationHooks->setCompletionCallback(operation, &ContinueAfterOperation, behaviour, this, &Coroutine::Release);
    if (awaitedOperation != nullptr)
        s_OperationHooks->release(awaitedOperation);
    awaitedOperation = operation;
    s_OperationHooks->retain(operation);
}

void Coroutine::Continue(Object* behaviour, void* userData)
{
    // Draining does not free a record that still has references, it only clears the mark, so the
    // record about to continue survives as long as its wait holds it.
    DrainPendingManagedReleases();
    auto* record = static_cast<Coroutine*>(userData);
    // Stop clears behaviour, so a continuation that still arrives for a stopped record is reported
    // and not run.
    if (record->behaviour != nullptr && static_cast<Object*>(record->behaviour) == behaviour)
        Run(record);
    else
        ErrorString("Coroutine continue failure");
}

void Coroutine::Release(void* userData)
{
    auto* record = static_cast<Coroutine*>(userData);
    // Each call must match one earlier increment. Callers must not touch the record afterwards
    // unless they know of another reference.
    if (--record->refCount > 0)
        return;
    // Set before anything else is taken apart, since the record may stay allocated for its managed
    // object, and done is what later yields and StopCoroutine look at.
    record->done = true;
    if (Coroutine* waiter = record->waitingCoroutine)
    {
        // A waiter still linked here was not resumed by Run, because this coroutine was stopped or
        // threw. It loses its waiting reference without running, so a chain ends together: if A
        // waits for B and B for C, stopping C can end all three.
        record->waitingCoroutine = nullptr;
        waiter->awaitedCoroutine = nullptr;
        Release(waiter);
    }
    if (Coroutine* awaited = record->awaitedCoroutine)
    {
        // The awaited coroutine keeps running, but must not keep a pointer to a record that may be
        // freed below.
        awaited->waitingCoroutine = nullptr;
        record->awaitedCoroutine = nullptr;
    }
    record->Unlink();
    if (void* operation = record->awaitedOperation)
    {
        record->awaitedOperation = nullptr;
        if (s_OperationHooks)
        {
            // The callback carries this record as its user data, so it is cleared before the
            // operation is given back and the record can go.
            s_OperationHooks->clearCompletionCallback(operation);
            s_OperationHooks->release(operation);
        }
    }
    if (record->enumeratorHandle != 0)
        FreeScriptingGCHandle(record->enumeratorHandle);
    record->enumeratorHandle = 0;
    record->enumerator = nullptr;
    // A record with a managed holder stays allocated, and ReleaseFromManagedNow frees it later.
    if (record->referencedByManaged == 0)
        FreeRecord(record);
}

void Coroutine::Stop(Coroutine* record)
{
    // Unlinking comes first so that loops taking the front of the list advance even when the
    // record itself lives on.
    record->Unlink();
    record->behaviour = nullptr;
    // Only the references of these two waits are given back here. A queued delayed call owns its
    // own, which StopCoroutine and StopAllCoroutines cancel beforehand. The record may be freed by
    // the Release, so nothing follows it.
    if (Coroutine* awaited = record->awaitedCoroutine)
    {
        awaited->waitingCoroutine = nullptr;
        record->awaitedCoroutine = nullptr;
        Release(record);
    }
    else if (record->awaitedOperation != nullptr)
        Release(record);
}

void Coroutine::ReleaseFromManaged(Coroutine* record)
{
    if (record == nullptr)
        return;
    // The record's count and links belong to the main thread.
    if (!CurrentThreadIsMainThread())
    {
        // Finalizers may run on a thread other than the main one, so the record is only queued; a
        // later coroutine call on the main thread handles it.
        ScopedMutexLock lock(s_PendingReleasesLock);
        s_PendingReleases.push_back(record);
        s_HasPendingReleases.store(true, std::memory_order_release);
        return;
    }
    DrainPendingManagedReleases();
    ReleaseFromManagedNow(record);
}

// ---- The behaviour's list and managed objects ------------------------------------------------------

CoroutineList::~CoroutineList()
{
    // The front is read anew each time, because stopping one record can end others that wait for
    // it and take them off the list too.
    while (Coroutine* record = Front())
        Coroutine::Stop(record);
}

Coroutine* CoroutineList::FindByEnumerator(System::Object* enumerator) const
{
    // The list is circular with m_Head as its sentinel, so an empty one ends at once. New records
    // go to the back, so the earliest started match is returned.
    for (ListElement* element = m_Head.next; element != &m_Head; element = element->next)
        if (static_cast<Coroutine*>(element)->enumerator == enumerator)
            return static_cast<Coroutine*>(element);
    return nullptr;
}

System::Object* CreateManagedCoroutine(Coroutine* record)
{
    const CommonScriptingClasses* common = Common();
    if (record == nullptr || common == nullptr || common->coroutine == nullptr)
        return nullptr;
    System::Object* managed = CreateScriptingObject(common->coroutine);
    if (managed == nullptr)
        return nullptr;
    // Marked only once the object exists: a mark without an object would keep the record forever.
    record->referencedByManaged = 1;
    std::memcpy(reinterpret_cast<char*>(managed) + zm::kObjectHeaderSize, &record, sizeof(record));
    return managed;
}

Coroutine* GetCoroutineFromManaged(System::Object* managedCoroutine)
{
    return managedCoroutine ? ReadFirstField<Coroutine*>(managedCoroutine) : nullptr;
}

// The native of the managed object's finalizer. A holder without a record has nothing to give back.
void Coroutine_ReleaseCoroutine(System::Object* self)
{
    Coroutine* record = GetCoroutineFromManaged(self);
    if (record == nullptr)
        return;
    // The field is cleared before the release, which may free the record, so a repeated call finds
    // null and does nothing.
    std::memset(reinterpret_cast<char*>(self) + zm::kObjectHeaderSize, 0, sizeof(record));
    Coroutine::ReleaseFromManaged(record);
}

bool CoroutinePointerEquals(void* callRecord, void* record)
{
    // Narrows StopCoroutine's cancellation to the calls of one record, since all coroutines of a
    // behaviour share its instance ID and the Continue callback.
    return callRecord == record;
}

// ---- MonoBehaviour's coroutine operations ----------------------------------------------------------

Coroutine* MonoBehaviour::CreateCoroutine(System::Object* enumerator, ScriptingMethodRef sourceMethod)
{
    ZENTU_ASSERT_MAIN_THREAD();
    DrainPendingManagedReleases();
    const CommonScriptingClasses* common = Common();
    ScriptingMethodRef moveNext;
    ScriptingMethodRef current;
    if (enumerator != nullptr && common != nullptr && common->enumerator_MoveNext && common->enumerator_get_Current)
    {
        // The interface methods are resolved to the enumerator's own implementations once, and the
        // record reuses them for each step.
        moveNext = GetScriptingVirtualMethod(enumerator, common->enumerator_MoveNext);
        current = GetScriptingVirtualMethod(enumerator, common->enumerator_get_Current);
        // A class that does not implement them answers the interface's own methods, which have no body.
        if (moveNext.method == common->enumerator_MoveNext.method)
            moveNext = ScriptingMethodRef();
        if (current.method == common->enumerator_get_Current.method)
            current = ScriptingMethodRef();
    }
    if (!moveNext || !current)
    {
        if (sourceMethod)
            LogString(FormatString("Coroutine '%s' couldn't be started!", GetScriptingMethodName(sourceMethod)).c_str(),
                      GetInstanceID());
        else
            LogString("Coroutine couldn't be started!", GetInstanceID());
        return nullptr;
    }

    Coroutine* record = ZentuNew<Coroutine>(kMemMono);
    ++s_LiveRecords;
    record->enumerator = enumerator;
    // The handle is freed in Release, where the raw enumerator pointer is cleared as well.
    record->enumeratorHandle = CreateScriptingGCHandle(enumerator);
    record->sourceMethod = sourceMethod;
    record->moveNext = moveNext;
    record->current = current;
    record->behaviour = this;
    // The creator's own reference, which keeps the record valid through the first step and until
    // the count is read below.
    record->refCount = 1;
    // Linked before the first step, so that a script that stops its coroutines from within it
    // finds this one.
    m_Coroutines.PushBack(*record);

    Coroutine::Run(record);
    // Only the creator's reference is left if the first step ended the coroutine: count is 1,
    // Release ends the record and null is returned. With a wait queued, count is 2, one reference
    // remains and the record can be handed out.
    int count = record->refCount;
    Coroutine::Release(record);
    return count < 2 ? nullptr : record;
}

Coroutine* MonoBehaviour::TryStartCoroutineFromMethod(ScriptingMethodRef method, System::Object* result)
{
    const CommonScriptingClasses* common = Common();
    const zm::TypeRecord* returnType = method ? GetScriptingMethodReturnType(method) : nullptr;
    // The declared return type must be exactly IEnumerator; methods declared otherwise are quietly
    // not started, whatever object they returned.
    if (common == nullptr || returnType == nullptr || returnType->klass != common->systemIEnumerator)
        return nullptr;
    return CreateCoroutine(result, method);
}

Coroutine* MonoBehaviour::StartCoroutineByName(const char* name, System::Object* argument)
{
    if (!IsActiveAndAttached())
    {
        ErrorString(FormatString("Coroutine '%s' couldn't be started because the the game object '%s' is inactive!",
                                 name, GetName())
                        .c_str(),
                    GetInstanceID());
        return nullptr;
    }
    ScriptingMethodRef method = FindScriptMethod(name);
    if (!method)
    {
        ErrorString(FormatString("Coroutine '%s' couldn't be started!", name).c_str(), GetInstanceID());
        return nullptr;
    }
    // Fetched before the call, because the invoked method may destroy this behaviour. The checks
    // afterwards go through the managed instance, and a destroyed native object ends the start
    // before any member is used.
    System::Object* instance = GetInstance();
    System::Exception* exception = nullptr;
    System::Object* result = InvokeMethodWithArgumentCheck(method, argument, &exception);
    if (exception != nullptr)
    {
        LogScriptingException(exception, GetInstanceIDFromWrapper(instance), "");
        return nullptr;
    }
    if (result == nullptr || GetNativeObjectFromWrapper(instance) == nullptr)
        return nullptr;
    return TryStartCoroutineFromMethod(method, result);
}

System::Object* MonoBehaviour::StartCoroutineByNameManaged(const char* name, System::Object* argument)
{
    // A coroutine that failed to start or ended within its first step arrives as null, and the
    // script gets null as well.
    return CreateManagedCoroutine(StartCoroutineByName(name, argument));
}

System::Object* MonoBehaviour::StartCoroutineFromManaged(System::Object* enumerator)
{
    if (!IsActiveAndAttached())
    {
        ErrorString(
            FormatString("Coroutine couldn't be started because the the game object '%s' is inactive!", GetName())
                .c_str(),
            GetInstanceID());
        return nullptr;
    }
    // No source method is known here, so a failed start is logged without a name.
    return CreateManagedCoroutine(CreateCoroutine(enumerator, ScriptingMethodRef()));
}

void MonoBehaviour::StopCoroutine(Coroutine* record)
{
    // A done record is unlinked and waits for nothing: there is nothing to stop.
    if (record == nullptr || record->done)
        return;
    // Held across the cancellation, whose cleanup may give back the record's last reference.
    ++record->refCount;
    // For a coroutine waiting on a delayed call, the count goes from 1 to 2 above, back to 1
    // through the cancelled call's cleanup, and to 0 in the final Release.
    if (DelayedCallManager* calls = DelayedCalls())
        calls->CancelCalls(GetInstanceID(), &Coroutine::Continue, &CoroutinePointerEquals, record);
    Coroutine::Stop(record);
    Coroutine::Release(record);
}

void MonoBehaviour::StopCoroutineByEnumerator(System::Object* enumerator)
{
    // Only the first record that runs the enumerator loses its wait: cancelling by enumerator would
    // also end a second coroutine started on the same enumerator, which is not being stopped.
    if (enumerator == nullptr)
        return;
    if (Coroutine* record = m_Coroutines.FindByEnumerator(enumerator))
        StopCoroutine(record);
}

void MonoBehaviour::StopAllCoroutines()
{
    if (m_Coroutines.IsEmpty())
        return;
    // Cancelling gives back the references of the queued calls, which can already end and unlink
    // some records. The loop below stops what remains, such as records waiting for another
    // coroutine or an operation.
    if (DelayedCallManager* calls = DelayedCalls())
        calls->CancelCallsWithEitherCallback(GetInstanceID(), &Coroutine::Continue,
                                             s_WebRequestHooks ? s_WebRequestHooks->waitCallback : nullptr);
    while (Coroutine* record = m_Coroutines.Front())
        Coroutine::Stop(record);
}

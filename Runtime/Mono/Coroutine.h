#pragma once
// Coroutines: a managed enumerator that a script behaviour runs step by step. A step calls MoveNext,
// reads Current and, from the yielded value, queues when the next step runs:
//
//   yielded value             resumes                                             wait held by
//   null, anything else       pass after the Update behaviours, next frame        delayed call, mode 2|8
//   WaitForSeconds(s)         same pass, once s seconds of game time passed       delayed call, mode 2|8
//   WaitForFixedUpdate        pass after the next fixed step                      delayed call, mode 1
//   WaitForEndOfFrame         end-of-frame pass                                   delayed call, mode 32
//   Coroutine (running)       inside the awaited one's last step                  the awaited record
//   Coroutine (finished)      at once, inside this step                           -
//   AsyncOperation            when the operation completes (done: next frame)     the operation
//   WWW                       when the request is done                            the web request
//
// Reference counting (the record's own count, main thread only, not atomic): the creator holds one
// while the first step runs, every step one for its duration, every pending wait one, given back by
// its cleanup (Coroutine::Release). A record is done when the count reaches 0 and freed when it is
// done and no managed ZentuEngine.Coroutine object points at it (that object's finalizer frees it).
//
// Everything runs on the main thread. The one entry from elsewhere, the managed object's release,
// is handed to the main thread when it arrives on another thread (ReleaseFromManaged).
//
// Costs: a step is two managed invokes (MoveNext, get_Current) and one delayed-call node; nothing is
// looked up by name after the record is created.
#include <cstdint>

#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Objects/BehaviourList.h"

class MonoBehaviour;
class Object;

struct Coroutine : ListElement // previous and next: the link in the owning behaviour's list
{
    System::Object* enumerator;
    uint32_t enumeratorHandle; // strong GC handle: the record is memory the collector does not scan
    ScriptingMethodRef sourceMethod;
    ScriptingMethodRef moveNext;
    ScriptingMethodRef current;
    MonoBehaviour* behaviour; // cleared when stopped
    int32_t refCount;
    int32_t referencedByManaged;
    bool done;
    Coroutine* waitingCoroutine; // the one coroutine that waits for this one
    Coroutine* awaitedCoroutine;
    void* awaitedOperation; // a retained asynchronous operation (CoroutineWaits.h)

    bool IsInList() const { return IsLinked(); }

    // One step (MoveNext, then the yielded value).
    static void Run(Coroutine* record);
    // The callback of every wait: runs a step when the record still belongs to this behaviour, else
    // logs "Coroutine continue failure". Delayed-call form: (behaviour, record).
    static void Continue(Object* behaviour, void* record);
    // Drops one reference; the cleanup of every wait.
    static void Release(void* record);
    // Detaches the record from its behaviour (the caller has cancelled its queued delayed call).
    static void Stop(Coroutine* record);
    // The release of the managed object that points at the record. Main thread: at once; any other
    // thread: queued and done by the main thread's next coroutine call.
    static void ReleaseFromManaged(Coroutine* record);

private:
    void ProcessCurrent();
    void HandleYieldedValue(System::Object* value);
    void QueueDelayedContinue(int mode, float delay);
};

// The coroutines of one behaviour, in order of creation. Records are appended at the end. A list that
// is destroyed with records in it stops them, so that no record keeps a pointer to a freed behaviour.
class CoroutineList
{
public:
    CoroutineList() { m_Head.prev = m_Head.next = &m_Head; }
    ~CoroutineList();
    CoroutineList(const CoroutineList&) = delete;
    CoroutineList& operator=(const CoroutineList&) = delete;

    bool IsEmpty() const { return m_Head.next == &m_Head; }
    Coroutine* Front() const { return IsEmpty() ? nullptr : static_cast<Coroutine*>(m_Head.next); }
    void PushBack(Coroutine& record) { record.InsertBefore(m_Head); }
    // The first record that runs the enumerator; null when none does.
    Coroutine* FindByEnumerator(System::Object* enumerator) const;

private:
    ListElement m_Head;
};

// The managed ZentuEngine.Coroutine for the record: null for null; otherwise marks the record as
// referenced by managed and returns a new object (no constructor run) holding the record.
System::Object* CreateManagedCoroutine(Coroutine* record);
// The record a managed ZentuEngine.Coroutine holds; null for null.
Coroutine* GetCoroutineFromManaged(System::Object* managedCoroutine);

// Delayed-call predicate for cancelling the waits of one record.
bool CoroutinePointerEquals(void* callRecord, void* record);

// Records alive (created, not yet freed): what tests and the benchmark check for leaks.
int GetLiveCoroutineRecordCount();

// Installs the runner into the script behaviours' coroutine seam (MonoBehaviour.h). Done when the
// MonoBehaviour class is initialised.
void InstallCoroutineRunner();

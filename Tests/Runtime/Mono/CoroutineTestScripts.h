#pragma once
// Managed classes of the coroutine tests, in the test scripts' image. A ScriptedRoutine is an
// enumerator whose steps the test writes down: step i journals "<name>.<i>" (into ScriptJournal) and
// yields the i-th value; after the last value MoveNext answers false (journalling "<name>.end").
#include <cstdint>
#include <initializer_list>

#include "Managed/ZentuEngine/Component.h"
#include "Platform/ManagedRuntime/Array.h"
#include "Platform/ManagedRuntime/Interfaces.h"
#include "Platform/ManagedRuntime/String.h"

class ScriptedRoutine : public System::Object
{
    ZM_CLASS(ScriptedRoutine, System::Object)
public:
    System::String* name;
    zm::Array<System::Object*>* yields;
    System::Object* current;
    int32_t step;
    int32_t throwAtStep; // MoveNext of this step raises; -1: never

    static ScriptedRoutine* Make(const char* name, std::initializer_list<System::Object*> values);
    // Called at the start of every MoveNext with the step about to run (tests act from inside a step).
    static void (*onStep)(ScriptedRoutine* routine, int32_t step);

    bool MoveNext();
    System::Object* get_Current() { return current; }
    void Reset() {}
};

// A class that is no enumerator: starting it as a coroutine must fail.
class NotARoutine : public System::Object
{
    ZM_CLASS(NotARoutine, System::Object)
};

// The script behaviour that owns the coroutines. Methods return the routine the test prepared in
// s_Next (and journal their call).
class CoroutineScript : public ZentuEngine::MonoBehaviour
{
    ZM_CLASS(CoroutineScript, ZentuEngine::MonoBehaviour)
public:
    static ScriptedRoutine* s_Next;
    System::Collections::IEnumerator* Dive();
    System::Collections::IEnumerator* DiveTo(int32_t depth);
    int32_t Surface();
};

// Start is a coroutine: it runs the routine prepared in s_Next.
class StartRoutineScript : public ZentuEngine::MonoBehaviour
{
    ZM_CLASS(StartRoutineScript, ZentuEngine::MonoBehaviour)
public:
    static ScriptedRoutine* s_Next;
    System::Collections::IEnumerator* Start();
};

// Stands in for the managed web request: a holder of the native request in its first field.
class TestWebRequest : public System::Object
{
    ZM_CLASS(TestWebRequest, System::Object)
public:
    void* m_Ptr;
};
System::Object* NewTestWebRequest(void* request);

// Yield-instruction values the scheduler tells apart by class.
System::Object* NewWaitForSeconds(float seconds);
System::Object* NewWaitForFixedUpdate();
System::Object* NewWaitForEndOfFrame();
// A managed AsyncOperation holding the native operation pointer.
System::Object* NewAsyncOperationObject(void* operation);

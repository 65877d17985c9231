/*
 * Supplies the managed objects that the coroutine tests feed to the scheduler and registers their
 * classes in the test image. A test builds a routine with Make, then either starts it directly or
 * parks it in the s_Next of a behaviour class, whose method hands it out when called. From then on
 * each MoveNext consumes one step and writes to the shared ScriptJournal, so the order of the
 * entries shows what ran when. onStep and both s_Next pointers are statics that outlive a test and
 * have to be reset between tests.
 */
#include "Tests/Runtime/Mono/CoroutineTestScripts.h"

#include <string>

#include "Managed/ZentuEngine/YieldInstructions.h"
#include "Platform/ManagedRuntime/Exception.h"
#include "Platform/ManagedRuntime/StackTrace.h"
#include "Tests/Runtime/Mono/MonoBehaviourTestScripts.h"
#include "Tests/Runtime/Mono/MonoTestScripts.h"

void (*ScriptedRoutine::onStep)(ScriptedRoutine*, int32_t);
ScriptedRoutine* CoroutineScript::s_Next;
ScriptedRoutine* StartRoutineScript::s_Next;

ScriptedRoutine* ScriptedRoutine::Make(const char* name, std::initializer_list<System::Object*> values)
{
    ScriptedRoutine* routine = zm::New<ScriptedRoutine>();
    routine->name = zm::NewString(name);
    routine->yields = zm::Array<System::Object*>::New(int64_t(values.size()));
    int32_t i = 0;
    for (System::Object* value : values)
        (*routine->yields)[i++] = value;
    // Steps count from 0, so -1 matches none of them. step itself is not set here: the numbering
    // relies on zm::New handing out zeroed fields.
    routine->throwAtStep = -1;
    return routine;
}

bool ScriptedRoutine::MoveNext()
{
    ZM_FRAME();
    // Advanced before the hook and before the throw, so a step that raises or is stopped from
    // inside still counts.
    int32_t index = step++;
    if (onStep != nullptr)
        onStep(this, index);
    std::string text = zm::ToUTF8(name);
    // Tested before the end check: a throwAtStep equal to the number of yields makes the closing
    // call raise instead of answering false.
    if (index == throwAtStep)
    {
        ScriptJournal().push_back(text + ".throw");
        zm::RaiseException("System", "InvalidOperationException", "kelp in the gears");
    }
    if (index >= yields->Length())
    {
        ScriptJournal().push_back(text + ".end");
        current = nullptr;
        return false;
    }
    ScriptJournal().push_back(text + "." + std::to_string(index));
    current = (*yields)[index];
    return true;
}

ZM_BEGIN_CLASS(ScriptedRoutine, MonoTestScriptsImage, "", "ScriptedRoutine")
ZM_IMPLEMENTS(System::Collections::IEnumerator)
ZM_FIELD(name, zm::FieldAttr::Public)
ZM_FIELD(yields, zm::FieldAttr::Public)
ZM_FIELD(current, zm::FieldAttr::Public)
ZM_FIELD(step, zm::FieldAttr::Public)
ZM_FIELD(throwAtStep, zm::FieldAttr::Public)
ZM_METHOD(MoveNext, zm::MethodAttr::Public | zm::MethodAttr::Virtual)
ZM_METHOD(get_Current, zm::MethodAttr::Public | zm::MethodAttr::Virtual)
ZM_METHOD(Reset, zm::MethodAttr::Public | zm::MethodAttr::Virtual)
ZM_END_CLASS()

ZM_BEGIN_CLASS(NotARoutine, MonoTestScriptsImage, "", "NotARoutine")
ZM_END_CLASS()

System::Collections::IEnumerator* CoroutineScript::Dive()
{
    ZM_FRAME();
    ScriptJournal().push_back("Dive");
    // The cast checks nothing, so a test can park an object that is no enumerator in s_Next and
    // have it returned as one.
    return reinterpret_cast<System::Collections::IEnumerator*>(s_Next);
}

System::Collections::IEnumerator* CoroutineScript::DiveTo(int32_t depth)
{
    ZM_FRAME();
    ScriptJournal().push_back("DiveTo " + std::to_string(depth));
    return reinterpret_cast<System::Collections::IEnumerator*>(s_Next);
}

int32_t CoroutineScript::Surface()
{
    ZM_FRAME();
    ScriptJournal().push_back("Surface");
    // A plain integer instead of an enumerator, for the start by name that has nothing to run.
    return 3;
}

ZM_BEGIN_CLASS(CoroutineScript, MonoTestScriptsImage, "", "CoroutineScript")
ZM_METHOD(Dive, zm::MethodAttr::Public)
ZM_METHOD(DiveTo, zm::MethodAttr::Public)
ZM_METHOD(Surface, zm::MethodAttr::Public)
ZM_END_CLASS()

System::Collections::IEnumerator* StartRoutineScript::Start()
{
    ZM_FRAME();
    ScriptJournal().push_back("Start");
    return reinterpret_cast<System::Collections::IEnumerator*>(s_Next);
}

ZM_BEGIN_CLASS(StartRoutineScript, MonoTestScriptsImage, "", "StartRoutineScript")
ZM_METHOD(Start, zm::MethodAttr::Private)
ZM_END_CLASS()

System::Object* NewWaitForSeconds(float seconds)
{
    auto* wait = zm::New<ZentuEngine::WaitForSeconds>();
    wait->m_Seconds = seconds;
    return wait;
}

System::Object* NewWaitForFixedUpdate()
{
    return zm::New<ZentuEngine::WaitForFixedUpdate>();
}

System::Object* NewWaitForEndOfFrame()
{
    return zm::New<ZentuEngine::WaitForEndOfFrame>();
}

System::Object* NewAsyncOperationObject(void* operation)
{
    auto* holder = zm::New<ZentuEngine::AsyncOperation>();
    // Only the pointer is stored; the holder takes no reference on the operation.
    holder->m_Ptr = operation;
    return holder;
}

ZM_BEGIN_CLASS(TestWebRequest, MonoTestScriptsImage, "", "TestWebRequest")
ZM_FIELD(m_Ptr, zm::FieldAttr::Assembly)
ZM_END_CLASS()

System::Object* NewTestWebRequest(void* request)
{
    auto* holder = zm::New<TestWebRequest>();
    holder->m_Ptr = request;
    return holder;
}

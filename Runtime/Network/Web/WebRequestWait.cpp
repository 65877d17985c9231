/*
 * Lets a coroutine or another caller wait for a WWW request by polling it through the delayed-call
 * manager. CallWhenWWWDone packs the callback and a retained request into a WWWDoneCall,
 * PollWWWDone checks it until the request is done, and DestroyWWWDoneCall is the cleanup that ends
 * the wait.
 */
#include "Runtime/Network/Web/WebRequestWait.h"

#include "Runtime/Core/Memory/Memory.h"
#include "Runtime/Mono/CoroutineWaits.h"
#include "Runtime/Network/Web/WWW.h"
#include "Runtime/Objects/Object.h"

namespace
{
struct WWWDoneCall
{
    WWW* request;
    DelayedCallback function;
    Object* behaviour;
    void* userData;
    DelayedCallCleanup cleanup;
};

// Gives back the reference taken in CallWhenWWWDone, then cleans up the caller's data. A wait
// cancelled early also ends here, without function having run.
void DestroyWWWDoneCall(void* userData)
{
    auto* call = static_cast<WWWDoneCall*>(userData);
    call->request->Release();
    if (call->cleanup != nullptr)
        call->cleanup(call->userData);
    ZentuDelete(call, kMemWebRequest);
}

bool IsThisWWWDoneCall(void* userData, void* call)
{
    return userData == call;
}

void ResumeCoroutineWhenWWWDone(void* request, DelayedCallback continueCallback, Object* behaviour, void* record,
                                DelayedCallCleanup cleanup)
{
    CallWhenWWWDone(static_cast<WWW*>(request), continueCallback, behaviour, record, cleanup);
}

const WebRequestWaitHooks kWebRequestWaitHooks = {&ResumeCoroutineWhenWWWDone, &PollWWWDone};
} // namespace

void CallWhenWWWDone(WWW* request, DelayedCallback function, Object* behaviour, void* userData,
                     DelayedCallCleanup cleanup)
{
    request->Retain();
    auto* call = ZentuNew<WWWDoneCall>(kMemWebRequest, WWWDoneCall{request, function, behaviour, userData, cleanup});
    const int instanceID = behaviour != nullptr ? behaviour->GetInstanceID() : 0;
    ScheduleDelayedCall(&PollWWWDone, instanceID, call, &DestroyWWWDoneCall, kRunDynamicFrameRate | kWaitForNextFrame,
                        0.0f, -1.0f);
}

void PollWWWDone(Object* behaviour, void* userData)
{
    auto* call = static_cast<WWWDoneCall*>(userData);
    if (!call->request->IsDone())
        return;
    call->function(behaviour, call->userData);
    const int instanceID = call->behaviour != nullptr ? call->behaviour->GetInstanceID() : 0;
    // Matching on the address of this call leaves the same behaviour's waits for other requests
    // running. The cancel frees call, so nothing may use it afterwards.
    GetDelayedCallManager().CancelCalls(instanceID, &PollWWWDone, &IsThisWWWDoneCall, call);
}

void InstallWebRequestWaitHooks()
{
    SetWebRequestWaitHooks(&kWebRequestWaitHooks);
}

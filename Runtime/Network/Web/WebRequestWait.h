#pragma once
// Waiting for a request: a coroutine that yields a request resumes once it is done. The scripting
// bridge reaches this through its WebRequestWaitHooks seam, installed at start-up with
// InstallWebRequestWaitHooks. Main thread.
#include "Runtime/Objects/DelayedCallManager.h"

class Object;
class WWW;

// Polls the request once per frame (a repeating delayed call of the behaviour, or of instance 0
// without one); when it is done calls function(behaviour, userData), then cancels the poll, which
// releases the request and calls cleanup(userData). Holds one reference on the request meanwhile.
void CallWhenWWWDone(WWW* request, DelayedCallback function, Object* behaviour, void* userData,
                     DelayedCallCleanup cleanup);
// The delayed callback that polls; StopAllCoroutines cancels the polls by it.
void PollWWWDone(Object* behaviour, void* userData);

void InstallWebRequestWaitHooks();

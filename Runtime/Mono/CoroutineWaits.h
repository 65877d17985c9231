#pragma once
// The waits that other layers own and a coroutine can yield on: the asynchronous operations of scene
// loading and the web requests of the platform services. Both live above the scripting bridge, so they
// reach it through these seams, installed at start-up by the layer that owns them. Without an
// installed seam a yielded operation resumes in the next frame and a yielded request ends the
// coroutine (nothing could ever resume it).
//
// Main thread: installed at start-up, called from coroutine steps.
#include "Runtime/Objects/DelayedCallManager.h"

class Object;

// An operation is reference-counted (retain/release from any thread) and calls one completion
// callback with its target object (by instance ID: a destroyed target only gets the cleanup).
struct AsyncOperationWaitHooks
{
    bool (*isDone)(void* operation);
    bool (*hasCompletionCallback)(void* operation);
    // Replaces the callback without calling the old one.
    void (*setCompletionCallback)(void* operation, DelayedCallback completion, Object* target, void* userData,
                                  DelayedCallCleanup cleanup);
    // Forgets the callback and its cleanup without calling either.
    void (*clearCompletionCallback)(void* operation);
    void (*retain)(void* operation);
    void (*release)(void* operation);
};
void SetAsyncOperationWaitHooks(const AsyncOperationWaitHooks* hooks);
const AsyncOperationWaitHooks* GetAsyncOperationWaitHooks();

// A web request resumes its waiter from a repeating delayed call (waitCallback) that polls it: when
// done it calls continueCallback (behaviour, record), cancels itself and runs cleanup (record).
struct WebRequestWaitHooks
{
    void (*resumeCoroutineWhenDone)(void* request, DelayedCallback continueCallback, Object* behaviour, void* record,
                                    DelayedCallCleanup cleanup);
    DelayedCallback waitCallback;
};
void SetWebRequestWaitHooks(const WebRequestWaitHooks* hooks);
const WebRequestWaitHooks* GetWebRequestWaitHooks();

#pragma once
// Private to the web-request library: one request's libcurl easy handle on the pump's multi handle.
#include <cstdint>

#include "Runtime/Network/Web/HeaderMap.h"

class WWW;

struct WebTransferCredentials
{
    const char* user = nullptr;
    const char* password = nullptr;
};

// Creates the easy handle with the safety options and adds it to the multi handle. Null, with
// errorText set, when libcurl refuses.
WebTransfer* StartWebTransfer(WWW& owner, const char* url, const void* postData, int64_t postLength,
                              const HeaderMap& headers, const WebTransferCredentials& credentials,
                              EngineString& errorText);
// Removes and frees the easy handle; no callback of it runs afterwards. Main thread, outside a pump's
// callbacks (inside one, WWW asks for an abort instead).
void StopWebTransfer(WebTransfer* transfer);
bool IsPumpRunningCallbacks();

// The live-request registry the pump and the requests share.
void AddLiveWebRequest(WWW* request);
void RemoveLiveWebRequest(WWW* request);
// Queues a request whose last reference went on another thread, for destruction by the next pump.
void QueueWebRequestDestruction(WWW* request);

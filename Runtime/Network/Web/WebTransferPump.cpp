/*
 * Drives the libcurl transfers of the WWW requests without blocking. StartWebTransfer puts an easy
 * handle on the shared multi handle; libcurl then reports its sockets through WatchWebSocket and
 * its next deadline through SetWebTimer. A pump feeds ready sockets and a due timer back to
 * libcurl, whose callbacks pass headers, body and progress to the owning WWW, and then tells
 * owners about finished transfers. Transfer state belongs to the main thread; the live list and
 * the destruction queue have their own locks, with atomics beside them so that an idle pump takes
 * no lock.
 */
#include "Runtime/Network/Web/WebTransferPump.h"

#include <curl/curl.h>

#include <poll.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <mutex>

#include "Runtime/Core/Memory/Memory.h"
#include "Runtime/Core/Memory/dynamic_array.h"
#include "Runtime/Core/Threads/CurrentThread.h"
#include "Runtime/Core/Threads/Mutex.h"
#include "Runtime/Network/Web/WWW.h"
#include "Runtime/Network/Web/WebTransfer.h"

// Passed by address to libcurl as callback data, private pointer and error buffer, so it must stay
// in place until the easy handle is cleaned up. The header list is owned here too, because libcurl
// does not copy it.
struct WebTransfer
{
    CURL* easy = nullptr;
    curl_slist* headers = nullptr;
    WWW* owner = nullptr;
    char errorBuffer[CURL_ERROR_SIZE] = {};
};

namespace
{
CURLM* s_WebMulti;
// Up while libcurl may be calling back into a request. libcurl forbids removing a handle from
// within its callbacks, so a request that sees this must ask for an abort instead.
bool s_WebPumpInCallbacks;

// The sockets libcurl wants watched, and when it wants to be called for its timers: the pump asks
// the kernel which sockets are ready and hands libcurl only those, so a frame with transfers that
// wait for the network costs one poll() instead of a walk over every transfer.
dynamic_array<pollfd> s_WebSockets{kMemWebRequest};
dynamic_array<pollfd> s_WebReadySockets{kMemWebRequest};
using WebClock = std::chrono::steady_clock;
bool s_WebTimerSet;
WebClock::time_point s_WebTimerDue;

// Requests alive, so that a finished-transfer message is only acted on for a request that still exists.
Mutex s_LiveWebRequestsLock;
dynamic_array<WWW*> s_LiveWebRequests ZENTU_GUARDED_BY(s_LiveWebRequestsLock){kMemWebRequest};
// Mirrors the size of s_LiveWebRequests: written under its lock, read without it.
std::atomic<size_t> s_LiveWebRequestCount{0};

Mutex s_QueuedWebDestructionsLock;
dynamic_array<WWW*> s_QueuedWebDestructions ZENTU_GUARDED_BY(s_QueuedWebDestructionsLock){kMemWebRequest};
std::atomic<bool> s_HasQueuedWebDestructions{false};

void InitializeCurlOnce()
{
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// Keeps one entry per socket; an index equal to the size means the socket is not watched yet.
// Removal moves the last entry into the gap: taking A out of A, B, C leaves C, B, which is fine
// since the order carries no meaning.
int WatchWebSocket(CURL*, curl_socket_t socket, int what, void*, void*)
{
    size_t index = 0;
    while (index < s_WebSockets.size() && s_WebSockets[index].fd != socket)
        ++index;
    if (what == CURL_POLL_REMOVE)
    {
        if (index < s_WebSockets.size())
        {
            s_WebSockets[index] = s_WebSockets.back();
            s_WebSockets.pop_back();
        }
        return 0;
    }
    if (index == s_WebSockets.size())
        s_WebSockets.push_back(pollfd{socket, 0, 0});
    short events = 0;
    if (what == CURL_POLL_IN || what == CURL_POLL_INOUT)
        events |= POLLIN;
    if (what == CURL_POLL_OUT || what == CURL_POLL_INOUT)
        events |= POLLOUT;
    // Replaces the old interest instead of adding to it, so a change from CURL_POLL_INOUT to
    // CURL_POLL_IN drops POLLOUT.
    s_WebSockets[index].events = events;
    return 0;
}

// libcurl keeps a single timer per multi handle: a new call replaces the last, and -1 removes it.
// A timeout of 0 is due at once but fires in the next RunDueWebTimer rather than here, as libcurl
// must not be re-entered from this callback.
int SetWebTimer(CURLM*, long timeoutMs, void*)
{
    s_WebTimerSet = timeoutMs >= 0;
    if (s_WebTimerSet)
        s_WebTimerDue = WebClock::now() + std::chrono::milliseconds(timeoutMs);
    return 0;
}

CURLM* WebMulti()
{
    // Created on first use. A failed curl_multi_init leaves null, so a later request tries again.
    if (s_WebMulti == nullptr)
    {
        InitializeCurlOnce();
        s_WebMulti = curl_multi_init();
        if (s_WebMulti != nullptr)
        {
            curl_multi_setopt(s_WebMulti, CURLMOPT_SOCKETFUNCTION, &WatchWebSocket);
            curl_multi_setopt(s_WebMulti, CURLMOPT_TIMERFUNCTION, &SetWebTimer);
        }
    }
    return s_WebMulti;
}

void RunReadyWebSockets()
{
    if (s_WebSockets.empty())
        return;
    // libcurl changes the watched set while it works, so the kernel is asked about a copy.
    s_WebReadySockets.AssignRange(s_WebSockets.begin(), s_WebSockets.end());
    if (poll(s_WebReadySockets.data(), s_WebReadySockets.size(), 0) <= 0)
        return;
    int running = 0;
    for (const pollfd& socket : s_WebReadySockets)
    {
        if (socket.revents == 0)
            continue;
        int mask = 0;
        // A hang-up counts as readable, so that libcurl reads on and finds the end of the stream
        // itself.
        if ((socket.revents & (POLLIN | POLLHUP)) != 0)
            mask |= CURL_CSELECT_IN;
        if ((socket.revents & POLLOUT) != 0)
            mask |= CURL_CSELECT_OUT;
        if ((socket.revents & (POLLERR | POLLNVAL)) != 0)
            mask |= CURL_CSELECT_ERR;
        curl_multi_socket_action(s_WebMulti, socket.fd, mask, &running);
    }
}

void RunDueWebTimer()
{
    if (!s_WebTimerSet || WebClock::now() < s_WebTimerDue)
        return;
    // Cleared before the call, since libcurl may set its next timer from inside it through
    // SetWebTimer; clearing afterwards would lose that one.
    s_WebTimerSet = false;
    int running = 0;
    curl_multi_socket_action(s_WebMulti, CURL_SOCKET_TIMEOUT, 0, &running);
}

bool IsLiveWebRequest(WWW* request)
{
    ScopedMutexLock lock(s_LiveWebRequestsLock);
    for (WWW* live : s_LiveWebRequests)
        if (live == request)
            return true;
    return false;
}

size_t WebHeaderCallback(char* bytes, size_t size, size_t count, void* userData)
{
    auto* transfer = static_cast<WebTransfer*>(userData);
    transfer->owner->OnHeaderLine(bytes, size * count);
    // An error status ends the request at once: nothing of its body is wanted.
    return transfer->owner->IsTransferDone() ? 0 : size * count;
}

size_t WebWriteCallback(char* bytes, size_t size, size_t count, void* userData)
{
    auto* transfer = static_cast<WebTransfer*>(userData);
    if (!transfer->owner->OnBodyData(reinterpret_cast<const uint8_t*>(bytes), size * count))
        return CURL_WRITEFUNC_ERROR;
    return size * count;
}

// libcurl calls this about once per second and after every network event: an abort asked for between
// data arrivals (or a stalled connection) therefore ends the transfer without waiting for more bytes.
int WebProgressCallback(void* userData, curl_off_t, curl_off_t, curl_off_t uploadTotal, curl_off_t uploaded)
{
    auto* transfer = static_cast<WebTransfer*>(userData);
    if (transfer->owner->AbortRequested())
        return 1;
    transfer->owner->OnUploadProgress(static_cast<uint64_t>(uploaded), static_cast<uint64_t>(uploadTotal));
    return 0;
}

// Folds the result of each option into ok, so one refused option makes the whole start fail rather
// than letting the transfer run without it.
bool SetWebOptions(WebTransfer& transfer, const char* url, const void* postData, int64_t postLength,
                   const WebTransferCredentials& credentials)
{
    CURL* easy = transfer.easy;
    const WebRequestLimits& limits = GetWebRequestLimits();
    bool ok = curl_easy_setopt(easy, CURLOPT_URL, url) == CURLE_OK;
    ok &= curl_easy_setopt(easy, CURLOPT_PRIVATE, &transfer) == CURLE_OK;
    ok &= curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, transfer.errorBuffer) == CURLE_OK;
    ok &= curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https") == CURLE_OK;
    // Redirects get the same limit as the first address, so a server cannot send the transfer on
    // to another scheme such as file.
    ok &= curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https") == CURLE_OK;
    ok &= curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L) == CURLE_OK;
    ok &= curl_easy_setopt(easy, CURLOPT_MAXREDIRS, 10L) == CURLE_OK;
    ok &= curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L) == CURLE_OK;
    ok &= curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L) == CURLE_OK;
    if (const EngineString& authorities = GetWebRequestCertificateAuthorityFile(); !authorities.empty())
        ok &= curl_easy_setopt(easy, CURLOPT_CAINFO, authorities.c_str()) == CURLE_OK;
    // Keeps the user and password from following a redirect to another host.
    ok &= curl_easy_setopt(easy, CURLOPT_UNRESTRICTED_AUTH, 0L) == CURLE_OK;
    ok &= curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L) == CURLE_OK;
    ok &= curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT, limits.connectTimeoutSeconds) == CURLE_OK;
    ok &= curl_easy_setopt(easy, CURLOPT_LOW_SPEED_LIMIT, limits.lowSpeedBytesPerSecond) == CURLE_OK;
    ok &= curl_easy_setopt(easy, CURLOPT_LOW_SPEED_TIME, limits.lowSpeedSeconds) == CURLE_OK;
    ok &= curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &WebHeaderCallback) == CURLE_OK;
    ok &= curl_easy_setopt(easy, CURLOPT_HEADERDATA, &transfer) == CURLE_OK;
    ok &= curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &WebWriteCallback) == CURLE_OK;
    ok &= curl_easy_setopt(easy, CURLOPT_WRITEDATA, &transfer) == CURLE_OK;
    ok &= curl_easy_setopt(easy, CURLOPT_XFERINFOFUNCTION, &WebProgressCallback) == CURLE_OK;
    ok &= curl_easy_setopt(easy, CURLOPT_XFERINFODATA, &transfer) == CURLE_OK;
    // Progress reports are off by default; without this WebProgressCallback would never run.
    ok &= curl_easy_setopt(easy, CURLOPT_NOPROGRESS, 0L) == CURLE_OK;
    if (postData != nullptr && postLength > 0)
    {
        // The size must be set first: CURLOPT_COPYPOSTFIELDS copies that many bytes at once, and
        // without a size it would take the data for a string that ends at the first zero byte. The
        // caller's buffer is not needed afterwards.
        ok &= curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(postLength)) == CURLE_OK;
        ok &= curl_easy_setopt(easy, CURLOPT_COPYPOSTFIELDS, postData) == CURLE_OK;
    }
    if (credentials.user != nullptr)
    {
        // Several methods make libcurl ask first and answer only the server's challenge.
        ok &= curl_easy_setopt(easy, CURLOPT_USERNAME, credentials.user) == CURLE_OK;
        ok &= curl_easy_setopt(easy, CURLOPT_PASSWORD, credentials.password) == CURLE_OK;
        ok &= curl_easy_setopt(easy, CURLOPT_HTTPAUTH, static_cast<long>(CURLAUTH_ANY)) == CURLE_OK;
    }
    ok &= curl_easy_setopt(easy, CURLOPT_HTTPHEADER, transfer.headers) == CURLE_OK;
    return ok;
}

void DestroyQueuedWebRequests()
{
    if (!s_HasQueuedWebDestructions.load(std::memory_order_acquire))
        return;
    // Takes the list over under the lock and destroys outside it, so other threads can queue
    // meanwhile, and a request queued during the destruction waits for the next call. The flag is
    // lowered under the same lock as the list is cleared, so it cannot hide a new entry.
    dynamic_array<WWW*> queued(kMemWebRequest);
    {
        ScopedMutexLock lock(s_QueuedWebDestructionsLock);
        queued.AssignRange(s_QueuedWebDestructions.begin(), s_QueuedWebDestructions.end());
        s_QueuedWebDestructions.clear();
        s_HasQueuedWebDestructions.store(false, std::memory_order_release);
    }
    for (WWW* request : queued)
        DestroyWWWNow(request);
}

void EndFinishedWebTransfers()
{
    int remaining = 0;
    while (CURLMsg* message = curl_multi_info_read(s_WebMulti, &remaining))
    {
        if (message->msg != CURLMSG_DONE)
            continue;
        WebTransfer* transfer = nullptr;
        curl_easy_getinfo(message->easy_handle, CURLINFO_PRIVATE, &transfer);
        if (transfer == nullptr || !IsLiveWebRequest(transfer->owner))
            continue;
        WWW* owner = transfer->owner;
        // Copied out before OnTransferEnded, because the message is gone once its easy handle is
        // removed.
        const CURLcode result = message->data.result;
        EngineString errorText;
        // An abort is reported without text. For other failures libcurl's detailed message is
        // preferred to the general one for the code.
        if (result != CURLE_OK && result != CURLE_ABORTED_BY_CALLBACK)
            errorText = transfer->errorBuffer[0] != '\0' ? transfer->errorBuffer : curl_easy_strerror(result);
        owner->OnTransferEnded(errorText.empty() ? nullptr : errorText.c_str());
    }
}
} // namespace

WebTransfer* StartWebTransfer(WWW& owner, const char* url, const void* postData, int64_t postLength,
                              const HeaderMap& headers, const WebTransferCredentials& credentials,
                              EngineString& errorText)
{
    CURLM* multi = WebMulti();
    auto* transfer = ZentuNew<WebTransfer>(kMemWebRequest);
    transfer->owner = &owner;
    transfer->easy = curl_easy_init();
    for (const auto& [name, value] : headers)
    {
        // Builds one header line: Accept with the value text/html gives "Accept: text/html",
        // X-Empty without a value gives "X-Empty;".
        EngineString line = name;
        // "Name:" alone would make libcurl drop its own header of that name; "Name;" sends it empty.
        line += value.empty() ? ";" : ": ";
        line += value;
        transfer->headers = curl_slist_append(transfer->headers, line.c_str());
    }
    // libcurl would otherwise wait for a "100 Continue" before sending a large body.
    transfer->headers = curl_slist_append(transfer->headers, "Expect:");
    // The tests run left to right, so SetWebOptions never sees a null easy handle. StopWebTransfer
    // accepts the half-built transfer.
    if (multi == nullptr || transfer->easy == nullptr || !SetWebOptions(*transfer, url, postData, postLength, credentials) ||
        curl_multi_add_handle(multi, transfer->easy) != CURLM_OK)
    {
        errorText = "Could not start the web request.";
        StopWebTransfer(transfer);
        return nullptr;
    }
    return transfer;
}

// The order matters: the easy handle leaves the multi handle before its cleanup, and the header
// list and error buffer it points to go last.
void StopWebTransfer(WebTransfer* transfer)
{
    if (transfer == nullptr)
        return;
    if (transfer->easy != nullptr)
    {
        if (s_WebMulti != nullptr)
            curl_multi_remove_handle(s_WebMulti, transfer->easy);
        curl_easy_cleanup(transfer->easy);
    }
    curl_slist_free_all(transfer->headers);
    ZentuDelete(transfer, kMemWebRequest);
}

bool IsPumpRunningCallbacks()
{
    return s_WebPumpInCallbacks;
}

void AddLiveWebRequest(WWW* request)
{
    ScopedMutexLock lock(s_LiveWebRequestsLock);
    s_LiveWebRequests.push_back(request);
    s_LiveWebRequestCount.store(s_LiveWebRequests.size(), std::memory_order_release);
}

void RemoveLiveWebRequest(WWW* request)
{
    ScopedMutexLock lock(s_LiveWebRequestsLock);
    for (size_t i = 0; i < s_LiveWebRequests.size(); ++i)
    {
        if (s_LiveWebRequests[i] != request)
            continue;
        s_LiveWebRequests[i] = s_LiveWebRequests.back();
        s_LiveWebRequests.pop_back();
        break;
    }
    s_LiveWebRequestCount.store(s_LiveWebRequests.size(), std::memory_order_release);
}

void QueueWebRequestDestruction(WWW* request)
{
    ScopedMutexLock lock(s_QueuedWebDestructionsLock);
    s_QueuedWebDestructions.push_back(request);
    s_HasQueuedWebDestructions.store(true, std::memory_order_release);
}

size_t GetLiveWebRequestCount()
{
    return s_LiveWebRequestCount.load(std::memory_order_acquire);
}

void PumpWebTransfers()
{
    ZENTU_ASSERT_MAIN_THREAD();
    DestroyQueuedWebRequests();
    if (s_WebMulti == nullptr || s_LiveWebRequestCount.load(std::memory_order_acquire) == 0)
        return;
    s_WebPumpInCallbacks = true;
    RunReadyWebSockets();
    RunDueWebTimer();
    // Lowered before EndFinishedWebTransfers, so that OnTransferEnded runs outside libcurl's
    // callbacks, where a transfer may be stopped directly.
    s_WebPumpInCallbacks = false;
    EndFinishedWebTransfers();
}

void ShutdownWebTransfers()
{
    DestroyQueuedWebRequests();
    if (s_WebMulti != nullptr && s_LiveWebRequestCount.load() == 0)
    {
        curl_multi_cleanup(s_WebMulti);
        s_WebMulti = nullptr;
        // The watched sockets and the timer belong to the freed handle, so they go with it; a
        // later StartWebTransfer builds a new one.
        s_WebSockets.clear();
        s_WebTimerSet = false;
    }
}

#pragma once
// WWW: one HTTP request of the engine (the managed WWW class, the hardware statistics report, audio
// clips that stream from a download). Created by WWW::Create, reference counted (every holder owns one
// reference), and driven by the transfer pump (WebTransferPump.h), which the player loop runs once per
// frame on the main thread: the transfer never blocks the frame, and every state change happens inside
// the pump, so progress, size and done are plain reads between frames.
//
// What a request may do is bounded because URLs come from scripts and downloaded data: only http and
// https (redirects too), peer and host verification always on, user and password from a URL answered
// only over https and never sent to another host after a redirect, a connect timeout, a low-speed limit
// and a maximum body size (WebRequestLimits). URLs are logged and returned without user and password.
//
// Bytes that form a web archive are handed to a WebStream as they arrive; such a request is done when
// the stream is. A reader that consumes a download while it arrives (an audio clip streaming from it)
// holds a reference and polls GetData/GetSize, GetProgress, IsDone and GetError once per frame; the
// bytes only grow, and only inside the pump.
//
// Threads: main thread for everything but Retain, and Release, whose last reference may be dropped on
// any thread (a managed finalizer): the destruction is then queued to the main thread's next pump,
// because the transfer handles are not thread-safe.
#include <atomic>
#include <cstddef>
#include <cstdint>

#include "Runtime/Core/Memory/EngineString.h"
#include "Runtime/Core/Memory/Memory.h"
#include "Runtime/Core/Memory/dynamic_array.h"
#include "Runtime/Network/Web/HeaderMap.h"
#include "Runtime/Serialization/WebArchive.h"

class WebStream;
struct WebTransfer;

// The engine version every request to an "http..." address announces in "X-Zentu-Version".
inline constexpr const char* kWebRequestEngineVersion = "5.2.1f1";

// Limits of every request (main thread): the connect and speed limits bind requests started after they
// are set, the body limit every byte received after.
struct WebRequestLimits
{
    long connectTimeoutSeconds = 30;
    // A transfer slower than lowSpeedBytesPerSecond for lowSpeedSeconds ends with an error.
    long lowSpeedBytesPerSecond = 1;
    long lowSpeedSeconds = 60;
    // Past this many body bytes the request ends with an error text.
    uint64_t maxBodySize = 256ull << 20;
};
const WebRequestLimits& GetWebRequestLimits();
void SetWebRequestLimits(const WebRequestLimits& limits);

// Certificate authorities trusted instead of the system's, as a PEM file; empty (the default) trusts
// the system's store. Binds requests started after it is set; peer and host verification stay on.
void SetWebRequestCertificateAuthorityFile(const char* path);
const EngineString& GetWebRequestCertificateAuthorityFile();

class WWW
{
public:
    // Starts a request: a POST when postData is given and postLength > 0, else a GET. headers are
    // copied (a name or value holding a line break is dropped with an error, so a script cannot add
    // headers of its own making); "http..." URLs (case-sensitive prefix, so "https" too) also carry
    // "X-Zentu-Version". The cache parameters and the stream parameter go to the web stream of a
    // downloaded archive (cached requests name the download-cache folder with the URL). Returns the
    // request with one reference, owned by the caller.
    static WWW* Create(const char* url, const void* postData, int64_t postLength, const HeaderMap& headers,
                       bool cached = false, uint64_t cacheParameterA = 0, uint64_t cacheParameterB = 0,
                       uint32_t streamParameter = 0);

    void Retain();
    void Release();
    int GetReferenceCount() const { return m_ReferenceCount.load(std::memory_order_acquire); }

    // The bytes received so far; stable until the next pump.
    const uint8_t* GetData() const { return m_Data.data(); }
    uint64_t GetSize() const { return m_Data.size(); }
    // Capacity of the receive buffer (allocated once at the announced length when there is one).
    uint64_t GetReceiveBufferCapacity() const { return m_Data.capacity(); }
    // The announced body length, 0 when unknown; else the archive's size from a parsed archive header.
    uint64_t GetExpectedSize() const;
    // Seconds left at the average rate; 0 when done.
    double GetETA() const { return m_Done ? 0.0 : m_TimeLeft; }

    // Ends the transfer now with the bytes received so far (done, no error). Nothing once done.
    void Cancel();
    // The transfer's end, or with a web stream the stream's.
    bool IsDone() const;
    bool IsTransferDone() const { return m_Done; }
    // 1 when done; 0 while the length is unknown; else received / expected.
    float GetProgress() const;
    // 1 once the response arrived; else the body bytes sent / to send.
    float GetUploadProgress() const;
    // The error text, or null. A status outside 200..299 gives "<status>: <reason phrase>".
    const char* GetError();
    void SetError(const char* error) { m_Error = error; }
    // The requested URL without user and password; redirects do not change it. Owned by the request.
    const char* GetUrl() const { return m_Url.c_str(); }
    // "Status: HTTP/1.1 <status> <reason>\n" then "<name>: <value>\n" per header of the final response.
    EngineString GetResponseHeaders() const { return m_ResponseHeaders; }
    int GetResponseCode() const { return m_ResponseCode; }
    // 1: an ordinary request (2 would mark a cached download, whose bytes the managed API refuses).
    int GetRequestType() const { return 1; }
    bool HasCrossDomainAccess() const { return true; }

    WebStream* GetWebStream() const { return m_WebStream; }
    bool IsCached() const;
    int GetThreadPriority() const { return m_ThreadPriority; }
    void SetThreadPriority(int priority);
    void* GetAudioClip() const { return m_AudioClip; }
    void SetAudioClip(void* clip) { m_AudioClip = clip; }

    // Called by the transfer pump (main thread).
    void OnHeaderLine(const char* line, size_t length);
    // false ends the transfer (an abort, the size limit).
    bool OnBodyData(const uint8_t* bytes, size_t count);
    void OnUploadProgress(uint64_t sent, uint64_t total);
    void OnTransferEnded(const char* errorText);
    bool AbortRequested() const { return m_AbortRequested.load(std::memory_order_acquire); }

private:
    WWW(const char* url, bool cached, uint64_t cacheParameterA, uint64_t cacheParameterB, uint32_t streamParameter);
    ~WWW();
    void Start(const char* fullUrl, const void* postData, int64_t postLength, const HeaderMap& headers);
    void OnHeadersComplete();
    void FeedWebStream(bool final);
    void Finish();
    void SetTooLargeError();
    friend void DestroyWWWNow(WWW* request);
    template <class T, class... Args> friend T* ZentuNew(MemoryLabel label, Args&&... args);
    template <class T> friend void ZentuDelete(T* object, MemoryLabel label) noexcept;

    WebStream* m_WebStream = nullptr;
    bool m_ArchiveCheckSettled = false;
    uint64_t m_BytesFed = 0;
    void* m_AudioClip = nullptr;
    EngineString m_Error;
    bool m_Cached;
    uint64_t m_CacheParameterA;
    uint64_t m_CacheParameterB;
    uint32_t m_StreamParameter;
    int m_ThreadPriority = 2;
    std::atomic<int> m_ReferenceCount{1};

    WebTransfer* m_Transfer = nullptr;
    EngineString m_Url;
    EngineString m_ResponseHeaders;
    // The header block being received; a redirect's block is dropped when the next one starts.
    EngineString m_PendingHeaders;
    EngineString m_PendingReason;
    uint64_t m_PendingContentLength = 0;
    int m_PendingStatus = 0;
    bool m_PendingHasLocation = false;
    bool m_SendsCredentials = false;
    bool m_ChallengeAnswered = false;
    int m_ResponseCode = 0;
    double m_StartTime = 0.0;
    double m_TimeLeft = 0.0;
    float m_UploadProgress = 0.0f;
    uint64_t m_ExpectedLength = 0;
    bool m_Done = false;
    bool m_Finished = false; // the web stream got its final call
    bool m_ResponseReceived = false;
    std::atomic<bool> m_AbortRequested{false};
    dynamic_array<uint8_t> m_Data{kMemWebRequest};
    WebArchiveHeader m_ArchiveHeader;
};

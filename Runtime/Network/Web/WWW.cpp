/*
 * Carries one HTTP request from its URL to its finished body. Create checks the address and
 * headers and starts the transfer; after that the transfer's callbacks drive the object: header
 * lines build a pending block, the blank line that ends the final block publishes it, and body
 * bytes are appended and offered to a web archive stream. OnTransferEnded, Cancel and a failed
 * start all end in Finish, which gives the stream its last call. The pending fields belong to the
 * block being read, while the response fields are set once. Destruction happens only on the main
 * thread, outside the pump's callbacks.
 */
#include "Runtime/Network/Web/WWW.h"

#include <curl/curl.h>

#include <cstdio>
#include <cstring>
#include <strings.h>

#include "Runtime/Core/Math/TransferTime.h"
#include "Runtime/Core/Memory/Memory.h"
#include "Runtime/Core/Threads/CurrentThread.h"
#include "Runtime/Core/Threads/Thread.h"
#include "Runtime/Core/Utilities/Logging.h"
#include "Runtime/Network/Web/WebReasonPhrases.h"
#include "Runtime/Network/Web/WebTransfer.h"
#include "Runtime/Network/Web/WebTransferPump.h"
#include "Runtime/Network/Web/WebUrl.h"
#include "Runtime/Player/TimeManager.h"
#include "Runtime/Serialization/WebStream.h"

namespace
{
WebRequestLimits s_WebRequestLimits;
EngineString s_CertificateAuthorityFile;

// 1xx answers and redirects that libcurl follows are not the response the request reports.
bool IsIntermediateResponse(int status, bool hasLocation)
{
    // A 302 with a Location is passed over, while a 304 without one is the final response.
    return (status >= 100 && status < 200) || (status >= 300 && status < 400 && hasLocation);
}

bool HasLineBreak(const EngineString& text)
{
    // A carriage return or line feed ends a header line, so text after it would be sent as another
    // header.
    return text.find_first_of("\r\n") != EngineString::npos;
}

// "HTTP/1.1 404 Not Found" -> 404 and "Not Found"; 0 when the line is not a status line.
int ParseStatusLine(const char* line, size_t length, EngineString& reason)
{
    if (length < 5 || std::strncmp(line, "HTTP/", 5) != 0)
        return 0;
    const char* end = line + length;
    const char* cursor = static_cast<const char*>(std::memchr(line, ' ', length));
    if (cursor == nullptr)
        return 0;
    ++cursor;
    int status = 0;
    int digits = 0;
    while (cursor < end && *cursor >= '0' && *cursor <= '9' && digits < 3)
    {
        status = status * 10 + (*cursor++ - '0');
        ++digits;
    }
    // Fewer than three digits is no status, and the caller then treats the line as an ordinary
    // header.
    if (digits != 3)
        return 0;
    while (cursor < end && *cursor == ' ')
        ++cursor;
    reason.assign(cursor, end);
    return status;
}

// Reads the leading digits and stops at the first other character, so "42 x" gives 42 and an empty
// value gives 0. value must be null-terminated.
uint64_t ParseContentLength(const char* value)
{
    uint64_t length = 0;
    for (; *value >= '0' && *value <= '9'; ++value)
    {
        // Checked before multiplying, so the value cannot wrap round to a small length. The
        // saturated result then fails the body size check in OnHeadersComplete under the default
        // limit.
        if (length > (UINT64_MAX - 9) / 10)
            return UINT64_MAX;
        length = length * 10 + static_cast<uint64_t>(*value - '0');
    }
    return length;
}
} // namespace

const WebRequestLimits& GetWebRequestLimits()
{
    return s_WebRequestLimits;
}

void SetWebRequestLimits(const WebRequestLimits& limits)
{
    s_WebRequestLimits = limits;
}

void SetWebRequestCertificateAuthorityFile(const char* path)
{
    s_CertificateAuthorityFile = path != nullptr ? path : "";
}

const EngineString& GetWebRequestCertificateAuthorityFile()
{
    return s_CertificateAuthorityFile;
}

// Failures up to the transfer's start are reported through the returned request, which is then
// already done and carries its error, so callers handle them like a failed download.
WWW* WWW::Create(const char* url, const void* postData, int64_t postLength, const HeaderMap& headers, bool cached,
                 uint64_t cacheParameterA, uint64_t cacheParameterB, uint32_t streamParameter)
{
    HeaderMap requestHeaders;
    for (const auto& [name, value] : headers)
    {
        // The first colon separates name from value on the wire, so a name holding one would be
        // read as a different header.
        if (name.empty() || HasLineBreak(name) || HasLineBreak(value) || name.find(':') != EngineString::npos)
        {
            ErrorString("WWW: a request header whose name or value holds a line break or a colon in its name was "
                        "left out.");
            continue;
        }
        requestHeaders[name] = value;
    }
    if (url == nullptr)
        url = "";
    // Assigned after the caller's headers are copied, so a caller's entry with this exact name is
    // replaced.
    if (std::strncmp(url, "http", 4) == 0)
        requestHeaders["X-Zentu-Version"] = kWebRequestEngineVersion;

    WebUrlParts parts = SplitWebUrl(url);
    // The request keeps the address without credentials, so GetUrl and the error texts built from
    // m_Url cannot show them.
    auto* request = ZentuNew<WWW>(kMemWebRequest, parts.urlWithoutCredentials.c_str(), cached, cacheParameterA,
                                  cacheParameterB, streamParameter);
    AddLiveWebRequest(request);
    if (!parts.error.empty())
    {
        request->m_Error = parts.error;
        request->Finish();
        return request;
    }
    WebTransferCredentials credentials;
    if (!parts.user.empty() && !parts.password.empty())
    {
        if (parts.isHttps)
        {
            // Tells OnHeaderLine that the first 401 is a challenge still to be answered and not
            // the result.
            request->m_SendsCredentials = true;
            // These pointers borrow from parts, which outlives the StartWebTransfer call below.
            credentials.user = parts.user.c_str();
            credentials.password = parts.password.c_str();
        }
        else
        {
            EngineString message = "WWW: the user name and password of a plain http address are not sent: ";
            message += parts.urlWithoutCredentials;
            WarningString(message.c_str());
        }
    }
    // Set before the transfer starts because OnBodyData works out the remaining time from it.
    request->m_StartTime = ElapsedSecondsSinceStart();
    const char* transferUrl = parts.transferUrl.c_str();
    request->m_Transfer = StartWebTransfer(*request, transferUrl, postData, postLength, requestHeaders, credentials,
                                           request->m_Error);
    if (request->m_Transfer == nullptr)
        request->Finish();
    return request;
}

WWW::WWW(const char* url, bool cached, uint64_t cacheParameterA, uint64_t cacheParameterB, uint32_t streamParameter)
    : m_Cached(cached),
      m_CacheParameterA(cacheParameterA),
      m_CacheParameterB(cacheParameterB),
      m_StreamParameter(streamParameter),
      m_Url(url)
{
}

WWW::~WWW()
{
    // Gives back the reference that FeedWebStream took when it started the stream.
    if (m_WebStream != nullptr)
        m_WebStream->Release();
}

// The transfer is stopped before the request is freed, since its callbacks use the request.
// m_Transfer is already null here when the transfer ended or was cancelled earlier.
void DestroyWWWNow(WWW* request)
{
    StopWebTransfer(request->m_Transfer);
    request->m_Transfer = nullptr;
    RemoveLiveWebRequest(request);
    ZentuDelete(request, kMemWebRequest);
}

void WWW::Retain()
{
    m_ReferenceCount.fetch_add(1, std::memory_order_acq_rel);
}

void WWW::Release()
{
    // fetch_sub returns the count before the subtraction, so 1 means this call dropped the last
    // reference.
    if (m_ReferenceCount.fetch_sub(1, std::memory_order_acq_rel) != 1)
        return;
    // The transfer handles belong to the main thread, and a pump's callbacks may still be using them.
    if (CurrentThreadIsMainThread() && !IsPumpRunningCallbacks())
        DestroyWWWNow(this);
    else
        QueueWebRequestDestruction(this);
}

uint64_t WWW::GetExpectedSize() const
{
    if (m_ExpectedLength != 0)
        return m_ExpectedLength;
    if (m_WebStream != nullptr && m_ArchiveHeader.completed && m_ArchiveHeader.HasCompleteFileSize())
        return m_ArchiveHeader.completeFileSize;
    return 0;
}

void WWW::Cancel()
{
    if (m_Done)
        return;
    // Set on both paths: OnBodyData refuses further bytes once it is set, and OnTransferEnded then
    // records no error.
    m_AbortRequested.store(true, std::memory_order_release);
    // Inside the pump the progress callback ends the transfer; outside it ends here, at once.
    if (CurrentThreadIsMainThread() && !IsPumpRunningCallbacks())
    {
        StopWebTransfer(m_Transfer);
        m_Transfer = nullptr;
        // Finish passes the bytes received so far to a web stream as its final data.
        Finish();
    }
}

bool WWW::IsDone() const
{
    if (m_WebStream != nullptr)
        return m_WebStream->IsDone();
    return m_Done;
}

float WWW::GetProgress() const
{
    if (m_Done)
        return 1.0f;
    if (m_ExpectedLength == 0)
        return 0.0f;
    // With 512 of 2048 bytes received this gives 0.25.
    return static_cast<float>(static_cast<double>(m_Data.size()) / static_cast<double>(m_ExpectedLength));
}

float WWW::GetUploadProgress() const
{
    return m_ResponseReceived ? 1.0f : m_UploadProgress;
}

const char* WWW::GetError()
{
    if (!m_Error.empty())
        return m_Error.c_str();
    // A stream failure is copied into m_Error once, so later calls return the same text from the
    // first branch.
    if (m_WebStream != nullptr && m_WebStream->HasFailed())
    {
        m_Error = m_WebStream->GetError();
        m_Error += " URL: ";
        m_Error += m_Url;
        return m_Error.c_str();
    }
    return nullptr;
}

bool WWW::IsCached() const
{
    return m_WebStream != nullptr ? m_WebStream->IsCached() : m_Cached;
}

void WWW::SetThreadPriority(int priority)
{
    // Kept even without a stream, because FeedWebStream applies it when it starts one later.
    m_ThreadPriority = priority;
    if (m_WebStream != nullptr)
        m_WebStream->GetThread().SetPriority(priority);
}

// Takes one header line per call and collects a block: a status line opens it, named lines fill it
// and an empty line closes it. Only a closed block that counts as final reaches OnHeadersComplete.
void WWW::OnHeaderLine(const char* line, size_t length)
{
    // Trailers of a chunked body come this way too; the response's headers are settled by then.
    if (m_ResponseReceived)
        return;
    // Without its line ending, the blank line that closes a block has length 0, which is tested
    // below.
    while (length > 0 && (line[length - 1] == '\r' || line[length - 1] == '\n'))
        --length;
    EngineString reason;
    if (const int status = ParseStatusLine(line, length, reason); status != 0)
    {
        // Every response (a redirect's, a "100 Continue") starts a new block; only the last one counts.
        m_PendingStatus = status;
        // Cleared so that a redirect's Location or length cannot be taken for the next response's.
        m_PendingHasLocation = false;
        m_PendingContentLength = 0;
        // HTTP/2 status lines carry no reason phrase, so the text comes from the table of standard
        // ones.
        if (reason.empty())
            reason = GetHttpReasonPhrase(status);
        char statusLine[64];
        std::snprintf(statusLine, sizeof(statusLine), "Status: HTTP/1.1 %d ", status);
        m_PendingHeaders.reserve(1024);
        m_PendingHeaders = statusLine;
        m_PendingHeaders += reason;
        m_PendingHeaders += '\n';
        m_PendingReason = reason;
        return;
    }
    if (length == 0)
    {
        if (m_PendingStatus == 0 || IsIntermediateResponse(m_PendingStatus, m_PendingHasLocation))
            return;
        // libcurl answers the first challenge itself with the URL's credentials; a second one is final.
        if (m_PendingStatus == 401 && m_SendsCredentials && !m_ChallengeAnswered)
        {
            m_ChallengeAnswered = true;
            return;
        }
        OnHeadersComplete();
        return;
    }
    const char* colon = static_cast<const char*>(std::memchr(line, ':', length));
    if (colon == nullptr || m_PendingStatus == 0)
        return;
    const char* value = colon + 1;
    const char* end = line + length;
    while (value < end && (*value == ' ' || *value == '\t'))
        ++value;
    const size_t nameLength = static_cast<size_t>(colon - line);
    if (nameLength == 8 && strncasecmp(line, "Location", 8) == 0)
        m_PendingHasLocation = true;
    // The copy into a string supplies the terminator that ParseContentLength needs; the line
    // itself is bounded only by length.
    if (nameLength == 14 && strncasecmp(line, "Content-Length", 14) == 0)
        m_PendingContentLength = ParseContentLength(EngineString(value, end).c_str());
    m_PendingHeaders.append(line, nameLength);
    m_PendingHeaders += ": ";
    m_PendingHeaders.append(value, end);
    m_PendingHeaders += '\n';
}

// Publishes the pending block as the response and decides whether a body is wanted. Setting m_Done
// here makes OnBodyData refuse the body, but Finish still has to run when the transfer ends.
void WWW::OnHeadersComplete()
{
    m_ResponseReceived = true;
    m_ResponseCode = m_PendingStatus;
    m_ResponseHeaders = m_PendingHeaders;
    m_ExpectedLength = m_PendingContentLength;
    if (m_PendingStatus < 200 || m_PendingStatus >= 300)
    {
        char status[16];
        // A 404 gives "404: Not Found".
        std::snprintf(status, sizeof(status), "%d: ", m_PendingStatus);
        m_Error = status;
        m_Error += m_PendingReason;
        m_Done = true;
        return;
    }
    // Checked before the reservation below, so an announced length above the limit never causes an
    // allocation. With the default of 256 MB, an announced 300 MB ends here.
    if (m_ExpectedLength > s_WebRequestLimits.maxBodySize)
    {
        SetTooLargeError();
        m_Done = true;
        return;
    }
    // One allocation for the whole body when its length is announced.
    m_Data.Reserve(m_ExpectedLength != 0 ? static_cast<size_t>(m_ExpectedLength) : 1024);
}

bool WWW::OnBodyData(const uint8_t* bytes, size_t count)
{
    // m_Done is already set for a refused response, so the body of a 404 is not stored.
    if (m_AbortRequested.load(std::memory_order_acquire) || m_Done)
        return false;
    const uint64_t size = m_Data.size();
    // The announced length can be absent or too small, so the bytes actually received are checked
    // as well, before the buffer grows.
    if (size + count > s_WebRequestLimits.maxBodySize)
    {
        SetTooLargeError();
        return false;
    }
    m_Data.resize_uninitialized(size + count, true);
    std::memcpy(m_Data.data() + size, bytes, count);
    m_TimeLeft = TransferTimeRemaining(m_Data.size(), m_ExpectedLength, m_StartTime, ElapsedSecondsSinceStart());
    FeedWebStream(false);
    return true;
}

void WWW::SetTooLargeError()
{
    char message[128];
    std::snprintf(message, sizeof(message), "The download is larger than the maximum of %llu bytes.",
                  static_cast<unsigned long long>(s_WebRequestLimits.maxBodySize));
    m_Error = message;
}

void WWW::OnUploadProgress(uint64_t sent, uint64_t total)
{
    // A total of 0 means there is no known upload size; skipping it avoids a division by zero and
    // keeps the last value.
    if (total > 0)
        m_UploadProgress = static_cast<float>(static_cast<double>(sent) / static_cast<double>(total));
}

void WWW::OnTransferEnded(const char* errorText)
{
    // Clearing the pointer after the stop keeps DestroyWWWNow from stopping the same transfer a
    // second time.
    StopWebTransfer(m_Transfer);
    m_Transfer = nullptr;
    // The error the request already knows (its status, the size limit) says more than libcurl's, and a
    // cancelled request ends without one.
    if (errorText != nullptr && m_Error.empty() && !m_AbortRequested.load(std::memory_order_acquire))
        m_Error = errorText;
    Finish();
}

void WWW::Finish()
{
    // m_Done cannot serve as this guard: OnHeadersComplete sets it for a refused response before
    // the stream had its final call.
    if (m_Finished)
        return;
    m_Done = true;
    m_Finished = true;
    FeedWebStream(true);
}

void WWW::FeedWebStream(bool final)
{
    // Nothing received is no archive (and the parser is never handed an empty buffer).
    if (!m_ArchiveCheckSettled && m_Data.empty())
        m_ArchiveCheckSettled = final;
    if (!m_ArchiveCheckSettled)
    {
        const WebArchiveHeaderResult result =
            ParseWebArchiveHeader(m_ArchiveHeader, m_Data.data(), m_Data.data() + m_Data.size());
        // An incomplete header may still be completed by later bytes, so the check stays open
        // until the data ends. Once settled, it is not repeated and the download stays plain data.
        if (result == kWebArchiveHeaderInvalid || (result == kWebArchiveHeaderNeedsMoreData && final))
            m_ArchiveCheckSettled = true;
        else if (result == kWebArchiveHeaderComplete)
        {
            // Only a cached request names its URL and cache parameters to the stream.
            m_WebStream = m_Cached ? StartWebStreamDecompression(m_Url.c_str(), m_CacheParameterA, m_CacheParameterB,
                                                                 m_StreamParameter)
                                   : StartWebStreamDecompression(nullptr, 0, 0, m_StreamParameter);
            if (m_WebStream != nullptr)
            {
                m_WebStream->GetThread().SetPriority(m_ThreadPriority);
                m_WebStream->Retain();
            }
            m_ArchiveCheckSettled = true;
        }
    }
    if (m_WebStream == nullptr)
        return;
    const uint64_t size = m_Data.size();
    // The stream gets only bytes it has not seen: the first call passes everything from offset 0,
    // header included. If that was 3000 bytes and the buffer now holds 5000, this passes 2000 from
    // offset 3000. The final call is made even with no new bytes, so the stream learns that the
    // data ended.
    m_WebStream->ReceiveData(m_Data.data() + m_BytesFed, static_cast<size_t>(size - m_BytesFed), final);
    m_BytesFed = size;
}

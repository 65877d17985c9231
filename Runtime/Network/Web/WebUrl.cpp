/*
 * Parses a request address with libcurl's URL parser, checks its scheme and lifts the credentials
 * out. A problem comes back as text in the error field of the result, so a caller must check that
 * field before using the rest.
 */
#include "Runtime/Network/Web/WebUrl.h"

#include <curl/curl.h>

#include <strings.h>

namespace
{
// Copies the part and frees libcurl's own string; a part that is absent yields an empty string.
EngineString GetUrlPart(CURLU* handle, CURLUPart part, unsigned flags)
{
    char* text = nullptr;
    if (curl_url_get(handle, part, &text, flags) != CURLUE_OK || text == nullptr)
        return EngineString();
    EngineString result(text);
    curl_free(text);
    return result;
}
} // namespace

WebUrlParts SplitWebUrl(const char* url)
{
    WebUrlParts parts;
    parts.urlWithoutCredentials = url;
    parts.transferUrl = url;
    CURLU* handle = curl_url();
    // The flag lets unknown schemes parse, so an ftp address gets the scheme error further down,
    // not the invalid-URL one.
    if (handle == nullptr || curl_url_set(handle, CURLUPART_URL, url, CURLU_NON_SUPPORT_SCHEME) != CURLUE_OK)
    {
        parts.error = "The address is not a valid URL.";
        curl_url_cleanup(handle);
        return parts;
    }
    const EngineString scheme = GetUrlPart(handle, CURLUPART_SCHEME, 0);
    parts.isHttps = strcasecmp(scheme.c_str(), "https") == 0;
    if (!parts.isHttps && strcasecmp(scheme.c_str(), "http") != 0)
        parts.error = "Only http and https addresses can be requested.";
    parts.user = GetUrlPart(handle, CURLUPART_USER, CURLU_URLDECODE);
    parts.password = GetUrlPart(handle, CURLUPART_PASSWORD, CURLU_URLDECODE);
    if (!parts.user.empty() || !parts.password.empty())
    {
        curl_url_set(handle, CURLUPART_USER, nullptr, 0);
        curl_url_set(handle, CURLUPART_PASSWORD, nullptr, 0);
        parts.urlWithoutCredentials = GetUrlPart(handle, CURLUPART_URL, 0);
        parts.transferUrl = parts.urlWithoutCredentials;
    }
    curl_url_cleanup(handle);
    return parts;
}

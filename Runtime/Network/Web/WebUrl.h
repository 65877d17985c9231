#pragma once
// Splits a request URL into what the transfer needs: the address without user and password (what the
// request reports and logs), and the credentials apart. Only http and https addresses are accepted.
#include "Runtime/Core/Memory/EngineString.h"

struct WebUrlParts
{
    EngineString urlWithoutCredentials;
    EngineString transferUrl;
    EngineString user;     // decoded
    EngineString password; // decoded
    bool isHttps = false;
    // Not empty when the URL cannot be requested; the request then ends with this error.
    EngineString error;
};

WebUrlParts SplitWebUrl(const char* url);

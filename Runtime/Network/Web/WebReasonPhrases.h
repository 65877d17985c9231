#pragma once
// The standard reason phrase of an HTTP status, for responses that carry none (HTTP/2). "" for a
// status without one.
const char* GetHttpReasonPhrase(int status);

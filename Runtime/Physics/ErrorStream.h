#pragma once
// The physics kit's error callback: turns kit reports into engine log entries. Debug warnings (2) and
// performance warnings (128) are dropped; debug information (1) becomes a plain log message and then
// an error with the kit's file and line; every other code an error with the kit's file and line. The
// kit's message text is kept as it is and no object is attached. One instance per process
// (GetErrorStream).
//
// Threads: any thread running kit work; the engine's log entry accepts that.
#include "Platform/Physics/PxFoundation.h"

class ErrorStream : public PxErrorCallback
{
public:
    void reportError(PxErrorCode::Enum code, const char* message, const char* file, int line) override;
};

ErrorStream& GetErrorStream();

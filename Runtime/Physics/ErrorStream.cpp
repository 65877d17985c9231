/*
 * Sorts the kit's reports by code and passes those worth keeping to the engine log.
 */
#include "Runtime/Physics/ErrorStream.h"

#include "Runtime/Core/Utilities/Logging.h"

void ErrorStream::reportError(PxErrorCode::Enum code, const char* message, const char* file, int line)
{
    if (code == PxErrorCode::eDEBUG_WARNING || code == PxErrorCode::ePERF_WARNING)
        return;
    if (code == PxErrorCode::eDEBUG_INFO)
        LogMessageWithSource(message, 0, "", 0, kLogInfo, 0);
    LogMessageWithSource(message, 0, file != nullptr ? file : "", line, kLogError, 0);
}

ErrorStream& GetErrorStream()
{
    // Built on the first call; C++ makes this initialization safe when several threads arrive
    // together.
    static ErrorStream stream;
    return stream;
}

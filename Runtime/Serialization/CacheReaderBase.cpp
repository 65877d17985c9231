/*
 * Default for sources without contiguous memory: logs an error and returns null.
 */
#include "Runtime/Serialization/CacheReaderBase.h"

#include "Runtime/Core/Utilities/Logging.h"

void* CacheReaderBase::GetAddressOfMemory()
{
    ErrorString("GetAddressOfMemory called on CacheReaderBase which does not support it");
    return nullptr;
}

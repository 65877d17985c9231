/*
 * Default for sinks without contiguous memory: logs an error and returns null.
 */
#include "Runtime/Serialization/CacheWriterBase.h"

#include "Runtime/Core/Utilities/Logging.h"

void* CacheWriterBase::GetAddressOfMemory()
{
    ErrorString("GetAddressOfMemory called on CacheWriterBase which does not support it");
    return nullptr;
}

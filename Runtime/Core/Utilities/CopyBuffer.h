#pragma once
// The process-wide copy buffer behind the scripting API's system copy buffer. It is local to the
// process: nothing is exchanged with the desktop's clipboard. Main thread.
#include "Runtime/Core/Memory/EngineString.h"

EngineString GetCopyBuffer();
void SetCopyBuffer(const EngineString& text);

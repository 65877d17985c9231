#pragma once
// Lets coroutines yield asynchronous operations: installs the scripting bridge's operation-wait seam
// (CoroutineWaits.h) over AsyncOperation. Installed with this library's classes; main thread.
void InstallAsyncOperationCoroutineWait();

// Finalizers run only when the main thread asks (once per frame and at shutdown), never on a thread
// of the collector's choosing, so a finalizer may touch main-thread records.
#include <cassert>

#include "Platform/ManagedRuntime/CollectorHeader.h"
#include "Platform/ManagedRuntime/Exception.h"
#include "Platform/ManagedRuntime/Invoke.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"
#include "Platform/ManagedRuntime/StackTrace.h"
#include "Platform/ManagedRuntime/Threads.h"

#include <gc/javaxfc.h>

namespace zm
{
namespace
{
void Finalize(void* memory, void*)
{
    System::Object* object = static_cast<System::Object*>(memory);
    try
    {
        FrameMarker frame(object->GetClass(), "Finalize", nullptr, 0);
        object->Finalize();
    }
    catch (const ManagedException& exception)
    {
        RaiseUnhandledExceptionEvent(exception.Exception());
    }
    catch (...)
    {
        // A C++ failure in a finalizer has no managed caller to report to; the object is gone anyway.
    }
}
} // namespace

void RegisterForFinalization(System::Object* object)
{
    GC_REGISTER_FINALIZER_NO_ORDER(object, &Finalize, nullptr, nullptr, nullptr);
}

int RunPendingFinalizers()
{
    assert(IsRuntimeMainThread() && "finalizers run on the main thread only");
    if (!IsRuntimeMainThread())
        return 0;
    return GC_invoke_finalizers();
}

void FinalizeEverything()
{
    GC_gcollect();
    GC_finalize_all();
    while (GC_invoke_finalizers() > 0)
        GC_finalize_all(); // finalizers may have made finalizable objects
}
} // namespace zm

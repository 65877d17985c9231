#pragma once
// The one way the runtime includes the collector: built for threads, without the macros that would
// rename pthread calls (threads register themselves explicitly when they attach).
#ifndef GC_THREADS
#define GC_THREADS 1
#endif
#ifndef GC_NO_THREAD_REDIRECTS
#define GC_NO_THREAD_REDIRECTS 1
#endif
#include <gc/gc.h>

#pragma once
// Attaching threads other than the main thread to the managed runtime for a stretch of managed calls
// (platform callbacks that arrive on their own threads). A small table of 4 slots, one per thread,
// counts nested attaches so that the inner pairs are cheap; a thread is detached at its last detach.
//
// Any thread; the table has its own mutex. Callers attach only off the main thread and detach only
// when the attach answered non-null. With every slot held by other threads nothing is attached and
// the answer is null: managed code must not run then.
#include <cstdint>

namespace zm
{
struct DomainRecord;
}

constexpr int kScriptingThreadAttachSlots = 4;

// The calling thread's ID (non-zero) once it holds a slot; null when the table is full.
void* AttachThreadIfNeeded(zm::DomainRecord* domain);
// 1 when the calling thread had a slot (detached at its last call), 0 otherwise.
int DetachThreadIfAttached();

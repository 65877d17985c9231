#pragma once
// Two-level segregated-fit heap over one caller-provided pool. Free blocks sit in size-class lists
// (a power-of-two first level split into 32 linear second-level classes); two bitmaps find a fitting
// list in constant time. The control structure lives at the start of the pool, so creating a heap
// allocates nothing. Used by DynamicHeapAllocator for its pools; not thread-safe on its own.
#include <cstddef>

typedef void* tlsf_t;

// Walker for tlsf_walk: called for every block of the pool in address order.
typedef void (*tlsf_walker)(void* ptr, size_t size, int used, void* user);

enum
{
    kTlsfControlSize = 6536,   // control structure at the start of the pool
    kTlsfMinimumPoolSize = 6576 // control + two header words + the smallest block
};

tlsf_t tlsf_create(void* memory, size_t bytes);
void tlsf_shutdown(tlsf_t tlsf);

void* tlsf_allocate_aligned(tlsf_t tlsf, size_t alignment, size_t size);
void* tlsf_resize(tlsf_t tlsf, void* ptr, size_t alignment, size_t size);
void tlsf_release(tlsf_t tlsf, void* ptr);

// Data bytes of the block behind ptr (0 for null).
size_t tlsf_usable_size(const void* ptr);

// 0 when the heap is consistent, else minus the number of inconsistencies found.
int tlsf_verify(tlsf_t tlsf);
// With a null walker each block is printed on standard output.
void tlsf_walk(tlsf_t tlsf, tlsf_walker walker, void* user);

#pragma once
// Atomic helpers the lock-free containers and reference counts share. The 16-byte compare-and-swap
// changes a pointer and a tag as one unit: the tag grows on every change, so a node popped and pushed
// back between a reader's load and its swap is not mistaken for the old state. On x86-64 it is
// cmpxchg16b (built with -mcx16), on arm64 the exclusive pair; both are lock-free.
#include <cstdint>

struct alignas(16) AtomicTaggedWord
{
    void* pointer;
    uint64_t tag;
};

inline AtomicTaggedWord AtomicLoadTagged(const AtomicTaggedWord* word)
{
    AtomicTaggedWord result;
#if defined(__x86_64__)
    // A 16-byte load on x86-64 is a compare-and-swap that never changes the value.
    __int128 value = __sync_val_compare_and_swap((__int128*)word, (__int128)0, (__int128)0);
    __builtin_memcpy(&result, &value, sizeof(result));
#else
    __atomic_load((AtomicTaggedWord*)word, &result, __ATOMIC_ACQUIRE);
#endif
    return result;
}

// Swaps *word from expected to desired; on failure expected receives the current value.
inline bool AtomicCompareExchangeTagged(AtomicTaggedWord* word, AtomicTaggedWord* expected, AtomicTaggedWord desired)
{
#if defined(__x86_64__)
    __int128 oldValue;
    __int128 newValue;
    __builtin_memcpy(&oldValue, expected, sizeof(oldValue));
    __builtin_memcpy(&newValue, &desired, sizeof(newValue));
    __int128 seen = __sync_val_compare_and_swap((__int128*)word, oldValue, newValue);
    if (seen == oldValue)
        return true;
    __builtin_memcpy(expected, &seen, sizeof(seen));
    return false;
#else
    return __atomic_compare_exchange(word, expected, &desired, false, __ATOMIC_SEQ_CST, __ATOMIC_SEQ_CST);
#endif
}

inline int AtomicIncrement(volatile int* value)
{
    return __atomic_add_fetch(value, 1, __ATOMIC_SEQ_CST);
}

inline int AtomicDecrement(volatile int* value)
{
    return __atomic_sub_fetch(value, 1, __ATOMIC_SEQ_CST);
}

inline int AtomicAdd(volatile int* value, int amount)
{
    return __atomic_add_fetch(value, amount, __ATOMIC_SEQ_CST);
}

inline bool AtomicCompareExchange(volatile int* value, int desired, int expected)
{
    return __atomic_compare_exchange_n(value, &expected, desired, false, __ATOMIC_SEQ_CST, __ATOMIC_SEQ_CST);
}

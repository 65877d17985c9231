#pragma once
// The processor hint for one round of a busy wait: it lets a hyper-threaded sibling run and saves
// power while a thread watches memory that another thread will change shortly.
inline void CpuRelax()
{
#if defined(__x86_64__)
    __builtin_ia32_pause();
#elif defined(__aarch64__)
    __asm__ __volatile__("yield");
#endif
}

#pragma once
// Lock rules the compiler checks. Under clang, `scripts/check-thread-safety` compiles the engine with
// -Wthread-safety: a member marked ZENTU_GUARDED_BY(m_Mutex) read or written without holding m_Mutex,
// or a function marked ZENTU_REQUIRES(m_Mutex) called without it, is an error. Other compilers see
// nothing. The rules a comment used to state belong here, where they are enforced:
//
//   Mutex m_Mutex;
//   dynamic_array<Entry> m_Entries ZENTU_GUARDED_BY(m_Mutex);
//   void TrimUnlocked() ZENTU_REQUIRES(m_Mutex);
//
// Functions that lock through a path the analysis cannot follow (a lock taken in one call and released
// in another, a try-lock whose result travels) are marked ZENTU_NO_THREAD_SAFETY_ANALYSIS with the reason.
#if defined(__clang__)
#define ZENTU_THREAD_ATTRIBUTE(x) __attribute__((x))
#else
#define ZENTU_THREAD_ATTRIBUTE(x)
#endif

#define ZENTU_CAPABILITY(name) ZENTU_THREAD_ATTRIBUTE(capability(name))
#define ZENTU_SCOPED_CAPABILITY ZENTU_THREAD_ATTRIBUTE(scoped_lockable)
#define ZENTU_GUARDED_BY(x) ZENTU_THREAD_ATTRIBUTE(guarded_by(x))
#define ZENTU_PT_GUARDED_BY(x) ZENTU_THREAD_ATTRIBUTE(pt_guarded_by(x))
#define ZENTU_ACQUIRED_BEFORE(...) ZENTU_THREAD_ATTRIBUTE(acquired_before(__VA_ARGS__))
#define ZENTU_ACQUIRED_AFTER(...) ZENTU_THREAD_ATTRIBUTE(acquired_after(__VA_ARGS__))
#define ZENTU_REQUIRES(...) ZENTU_THREAD_ATTRIBUTE(requires_capability(__VA_ARGS__))
#define ZENTU_ACQUIRE(...) ZENTU_THREAD_ATTRIBUTE(acquire_capability(__VA_ARGS__))
#define ZENTU_RELEASE(...) ZENTU_THREAD_ATTRIBUTE(release_capability(__VA_ARGS__))
#define ZENTU_TRY_ACQUIRE(...) ZENTU_THREAD_ATTRIBUTE(try_acquire_capability(__VA_ARGS__))
#define ZENTU_EXCLUDES(...) ZENTU_THREAD_ATTRIBUTE(locks_excluded(__VA_ARGS__))
#define ZENTU_RETURN_CAPABILITY(x) ZENTU_THREAD_ATTRIBUTE(lock_returned(x))
#define ZENTU_NO_THREAD_SAFETY_ANALYSIS ZENTU_THREAD_ATTRIBUTE(no_thread_safety_analysis)

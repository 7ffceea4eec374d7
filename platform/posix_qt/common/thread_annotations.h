// Clang's thread-safety annotations, so the compiler checks which lock
// guards what (-Wthread-safety). Other compilers see empty macros.
#pragma once

#if defined(__clang__)
// GUARDED_BY(mu) becomes __attribute__((guarded_by(mu))), which is checked at compile time and
// adds no run-time code.
#define PLATFORM_THREAD_ANNOTATION(x) __attribute__((x))
#else
#define PLATFORM_THREAD_ANNOTATION(x)
#endif

#define CAPABILITY(x) PLATFORM_THREAD_ANNOTATION(capability(x))
#define SCOPED_CAPABILITY PLATFORM_THREAD_ANNOTATION(scoped_lockable)
#define GUARDED_BY(x) PLATFORM_THREAD_ANNOTATION(guarded_by(x))
// Covers the data the pointer leads to, not the pointer itself, which needs GUARDED_BY as well if
// it can change.
#define PT_GUARDED_BY(x) PLATFORM_THREAD_ANNOTATION(pt_guarded_by(x))
#define ACQUIRED_BEFORE(...) PLATFORM_THREAD_ANNOTATION(acquired_before(__VA_ARGS__))
#define ACQUIRED_AFTER(...) PLATFORM_THREAD_ANNOTATION(acquired_after(__VA_ARGS__))
#define REQUIRES(...) PLATFORM_THREAD_ANNOTATION(requires_capability(__VA_ARGS__))
#define ACQUIRE(...) PLATFORM_THREAD_ANNOTATION(acquire_capability(__VA_ARGS__))
#define RELEASE(...) PLATFORM_THREAD_ANNOTATION(release_capability(__VA_ARGS__))
// The first argument is the return value that means success, the locks follow: TRY_ACQUIRE(true,
// mu).
#define TRY_ACQUIRE(...) PLATFORM_THREAD_ANNOTATION(try_acquire_capability(__VA_ARGS__))
#define EXCLUDES(...) PLATFORM_THREAD_ANNOTATION(locks_excluded(__VA_ARGS__))
// Makes the analysis take the lock as held from the call on, without acquiring it.
#define ASSERT_CAPABILITY(x) PLATFORM_THREAD_ANNOTATION(assert_capability(x))
#define RETURN_CAPABILITY(x) PLATFORM_THREAD_ANNOTATION(lock_returned(x))
// Skips only the function's own body; its callers are still checked against its other annotations.
#define NO_THREAD_SAFETY_ANALYSIS PLATFORM_THREAD_ANNOTATION(no_thread_safety_analysis)

// Kernel services of the platform: events, waits, sleeping and thread start,
// over the C++ thread library.
#pragma once

#include "wintypes.h"

// A kernel object handle. Handles are never reused while the process lives,
// so a closed handle stays invalid and a wait on it fails.
typedef void* HANDLE;

#define INFINITE 0xFFFFFFFFu
#define WAIT_OBJECT_0 0x00000000u
#define WAIT_TIMEOUT 0x00000102u
#define WAIT_FAILED 0xFFFFFFFFu

// An event. Auto-reset (bManualReset FALSE): a wait that sees it signalled
// consumes the signal, so exactly one waiter wakes. Manual-reset: it stays
// signalled until ResetEvent. Attributes and name are not supported and must
// be null. Returns null on failure.
HANDLE CreateEvent(void* lpEventAttributes, BOOL bManualReset, BOOL bInitialState, LPCSTR lpName);
// Signals the event. FALSE for an invalid or closed handle.
BOOL SetEvent(HANDLE hEvent);
// Clears the event. FALSE for an invalid or closed handle.
BOOL ResetEvent(HANDLE hEvent);
// Waits until the event is signalled or dwMilliseconds pass (0: test only,
// INFINITE: no limit). WAIT_OBJECT_0, WAIT_TIMEOUT, or WAIT_FAILED for an
// invalid or closed handle.
DWORD WaitForSingleObject(HANDLE hHandle, DWORD dwMilliseconds);
// Releases the handle. FALSE for an invalid or already closed handle. Waits
// still on the event then return WAIT_FAILED.
BOOL CloseHandle(HANDLE hObject);
// Sleeps the calling thread at least dwMilliseconds; signals do not cut it short.
void Sleep(DWORD dwMilliseconds);

// Starts start_address(arglist) on a new detached thread. stack_size 0 means
// the default. Returns the thread's handle, or (uintptr_t)-1 when no thread
// starts.
uintptr_t _beginthread(void (*start_address)(void*), unsigned stack_size, void* arglist);

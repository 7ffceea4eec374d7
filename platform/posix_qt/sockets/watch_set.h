// The waits of select, kept between passes.
//
// A server's loop selects on the same handles pass after pass. poll would
// hand the kernel every descriptor again each time and have it look each one
// up and queue on it; instead each thread keeps an epoll set of the
// descriptors it waited on last, changes it only where the handles changed,
// and a pass costs the kernel what is ready (a wait on 8 handles or fewer
// just polls, and the set goes). Entries are tagged with their socket's
// serial, never only the descriptor's number or the handle, so a number or a
// handle that was closed and given out again can never be taken for the old
// socket, and with their place in the list, so that a ready one is marked
// without a search: past the list's copy, a wait costs per ready socket, not
// per watched one.
//
// Plain ints, like posix_sockets.h.
#pragma once

#include <cstdint>

namespace watch_set {

// As posix_sockets::WaitReadable, for handles[i] whose socket's serial is
// serials[i] and descriptor fds[i]. REQUIRES: the caller holds a
// socket_table::Use on every handle for the length of the call;
// 0 < count <= posix_sockets::kMaxWaited.
int WaitReadable(const std::uint32_t* handles, const std::uint64_t* serials, const int* fds, int count,
                 long long timeoutMicroseconds, bool* ready);

// Closes every thread's set. REQUIRES: no socket is open (so no thread is
// in a wait on one), as when the last socket has closed.
void CloseAll();

}  // namespace watch_set

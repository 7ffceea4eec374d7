// The waits of select, kept between passes.
//
// A server's loop selects on the same handles pass after pass. poll would
// hand the kernel every descriptor again each time and have it look each one
// up and queue on it; instead each thread keeps an epoll set of the
// descriptors it waited on last, for reading, for room to send or both,
// changes it only where the handles or what they wait for changed, and a
// pass costs the kernel what is ready (a wait on 8 sockets or fewer just
// polls, and the set goes). Entries are tagged with their socket's serial,
// never only the descriptor's number or the handle, so a number or a handle
// that was closed and given out again can never be taken for the old
// socket, and with their place among the wait's sockets, so that a ready one
// is marked without a search: past the lists' copy, a wait costs per ready
// socket, not per watched one.
//
// Plain ints, like posix_sockets.h.
#pragma once

#include <cstdint>

namespace watch_set {

// One of a wait's two lists: handles[i] names the socket whose serial is
// serials[i] and descriptor fds[i]; answers[i] is set to whether it is ready.
struct List {
  const std::uint32_t* handles;
  const std::uint64_t* serials;
  const int* fds;
  int count;
  bool* answers;
};

// As posix_sockets::WaitReadableOrWritable, for the sockets of reading (to
// be read, or closed or reset by the peer) and of writing (room to send, or
// failed). The count of answers set, 0 on time-out, -1 on failure.
// REQUIRES: the caller holds a socket_table::Use on every handle for the
// length of the call; 0 < reading.count + writing.count; each count at most
// posix_sockets::kMaxWaited.
int Wait(const List& reading, const List& writing, long long timeoutMicroseconds);

// Closes every thread's set. REQUIRES: no socket is open (so no thread is
// in a wait on one), as when the last socket has closed.
void CloseAll();

}  // namespace watch_set

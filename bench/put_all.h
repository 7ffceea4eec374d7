// The serving benchmark's tools write a whole buffer the same way, the bare
// server to a socket or its standard output, the load generator to its
// sockets without SIGPIPE: through put, write(2) or send(2) with its flags.
#pragma once

#include <poll.h>
#include <sys/types.h>

#include <cerrno>
#include <cstddef>

// Puts all of data, waiting up to a second at a time for room while fd is
// full. False when put fails for another reason.
template <class Put>
bool PutAll(int fd, const char* data, size_t size, Put put) {
  while (size > 0) {
    const ssize_t n = put(fd, data, size);
    if (n > 0) {
      data += n;
      size -= static_cast<size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;  // Retry
    if (n < 0 && errno == EAGAIN) {
      pollfd p{fd, POLLOUT, 0};
      poll(&p, 1, 1000);
      continue;
    }
    return false;
  }
  return true;
}

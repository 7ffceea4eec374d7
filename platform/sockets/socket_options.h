// The POSIX side of setsockopt, in plain ints like posix_sockets.h.
#pragma once

namespace posix_sockets {

// Bounds each wait of a blocking send on fd (0: no limit). 0, or -1.
int SetSendTimeout(int fd, unsigned milliseconds);

}  // namespace posix_sockets

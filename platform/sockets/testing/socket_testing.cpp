/*
 * Reads a socket's bound port and closes a socket abortively through POSIX calls, using the
 * handle's number directly as the descriptor.
 */
#include "socket_testing.h"

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace socket_testing {

unsigned short LocalPort(unsigned socket) {
  sockaddr_in sa{};
  socklen_t length = sizeof sa;
  if (getsockname(static_cast<int>(socket), reinterpret_cast<sockaddr*>(&sa), &length) != 0) return 0;
  return ntohs(sa.sin_port);
}

// When setting the option fails, the socket stays open and still belongs to the caller.
bool CloseWithReset(unsigned socket) {
  linger abort{1, 0};
  int fd = static_cast<int>(socket);
  if (setsockopt(fd, SOL_SOCKET, SO_LINGER, &abort, sizeof abort) != 0) return false;
  return close(fd) == 0;
}

}  // namespace socket_testing

// setsockopt over the POSIX side, for the one option the programs set.
#include <climits>
#include <cstring>

#include "socket_options.h"
#include "winsock2.h"

int setsockopt(SOCKET s, int level, int optname, const char* optval, int optlen) {
  // A SOCKET is the descriptor's number, never below 3 (see winsock.cpp).
  int fd = s < 3 || s > INT_MAX ? -1 : static_cast<int>(s);
  if (fd < 0 || optval == nullptr || level != SOL_SOCKET || optname != SO_SNDTIMEO ||
      optlen < static_cast<int>(sizeof(DWORD))) {
    return SOCKET_ERROR;
  }
  DWORD milliseconds;
  memcpy(&milliseconds, optval, sizeof(milliseconds));
  return posix_sockets::SetSendTimeout(fd, milliseconds) == 0 ? 0 : SOCKET_ERROR;
}

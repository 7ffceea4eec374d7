/*
 * Turns milliseconds into the timeval that SO_SNDTIMEO takes: 2500 becomes 2 seconds and 500000
 * microseconds.
 */
#include <sys/socket.h>
#include <sys/time.h>

#include "socket_options.h"

int posix_sockets::SetSendTimeout(int fd, unsigned milliseconds) {
  timeval timeout;
  timeout.tv_sec = milliseconds / 1000;
  timeout.tv_usec = (milliseconds % 1000) * 1000;
  return setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof(timeout)) == 0 ? 0 : -1;
}

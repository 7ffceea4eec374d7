// socket_testing over Winsock itself. Accept failures cannot be injected
// into the platform's own accept: a test that needs them runs on Linux only.
#include "socket_testing.h"

#include <winsock2.h>

#include "loopback_client.h"

namespace socket_testing {

unsigned short LocalPort(unsigned socket) { return static_cast<unsigned short>(LocalPortOf(static_cast<int>(socket))); }

bool CloseWithReset(unsigned socket) {
  linger abort = {1, 0};
  if (setsockopt(socket, SOL_SOCKET, SO_LINGER, reinterpret_cast<const char*>(&abort), sizeof abort) != 0)
    return false;
  return closesocket(socket) == 0;
}

// A SOCKET is the platform's own handle: it stands for itself.
int DescriptorOf(unsigned socket) { return static_cast<int>(socket); }

}  // namespace socket_testing

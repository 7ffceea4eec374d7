#include "socket_testing.h"

#include <netinet/in.h>
#include <sys/socket.h>

#include "accept_faults.h"
#include "loopback_client.h"
#include "socket_table.h"

namespace socket_testing {

unsigned short LocalPort(unsigned socket) {
  socket_table::Use use(socket);
  if (!use) return 0;
  return static_cast<unsigned short>(LocalPortOf(use.fd()));
}

bool CloseWithReset(unsigned socket) {
  {
    socket_table::Use use(socket);
    if (!use) return false;
    linger abort{1, 0};
    if (setsockopt(use.fd(), SOL_SOCKET, SO_LINGER, &abort, sizeof abort) != 0) return false;
  }
  return socket_table::Close(socket);
}

void FailNextAccepts(int count, int wsaError) { accept_faults::Inject(count, wsaError); }

int DescriptorOf(unsigned socket) {
  socket_table::Use use(socket);
  return use ? use.fd() : -1;
}

}  // namespace socket_testing

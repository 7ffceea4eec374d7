#include "socket_testing.h"

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

#include "descriptor_reserve.h"
#include "loopback_client.h"
#include "socket_table.h"
#include "system_calls.h"

namespace socket_testing {
namespace {

std::atomic<int> g_acceptFaults{0};
std::atomic<int> g_acceptError{0};

// accept4 as it fails while FailNextAccepts holds. A shortage of
// descriptors lasts only while the layer's spare one is held: the reserve
// gives it up to take the pending connection, and that accept gets
// through, as it does when descriptors run out for real. Any other failure
// takes the pending connection, if one waits, off the queue with it, as a
// connection reset or given up before it was accepted is gone: its peer
// sees its end, and the listener is not left ready for it.
int FailingAccept(int fd, sockaddr* address, socklen_t* length, int flags) {
  const int error = g_acceptError.load(std::memory_order_relaxed);
  const auto system = system_calls::accept4.System();
  const bool shortage = error == EMFILE || error == ENFILE;
  if (shortage && !descriptor_reserve::Held()) return system(fd, address, length, flags);
  int count = g_acceptFaults.load(std::memory_order_acquire);
  for (;;) {
    if (count == 0) return system(fd, address, length, flags);
    if (count < 0 || g_acceptFaults.compare_exchange_weak(count, count - 1, std::memory_order_acquire)) break;
  }
  pollfd pending{fd, POLLIN, 0};
  if (!shortage && ::poll(&pending, 1, 0) == 1) {
    const int s = system(fd, nullptr, nullptr, SOCK_CLOEXEC);
    if (s >= 0) ::close(s);
  }
  errno = error;
  return -1;
}

}  // namespace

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

void FailNextAccepts(int count, int error) {
  g_acceptError.store(error, std::memory_order_relaxed);
  g_acceptFaults.store(count, std::memory_order_release);
  system_calls::accept4.Replace(count == 0 ? nullptr : FailingAccept);
}

int DescriptorOf(unsigned socket) {
  socket_table::Use use(socket);
  return use ? use.fd() : -1;
}

}  // namespace socket_testing

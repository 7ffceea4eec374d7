#include "descriptor_reserve.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <mutex>

#include "mutex.h"
#include "posix_sockets.h"
#include "system_calls.h"
#include "thread_annotations.h"
#include "watch_set.h"

namespace descriptor_reserve {
namespace {

platform::Mutex g_mutex;
// -1 while not held. Read without the lock only to skip a refill that is
// not needed.
std::atomic<int> g_spare{-1};
long g_sockets GUARDED_BY(g_mutex) = 0;

void TakeLocked() REQUIRES(g_mutex) {
  if (g_spare.load(std::memory_order_relaxed) >= 0 || g_sockets == 0) return;
  g_spare.store(posix_sockets::MoveAboveStandardStreams(system_calls::open("/dev/null", O_RDONLY | O_CLOEXEC)),
                std::memory_order_relaxed);
}

void RaiseDescriptorLimit() {
  rlimit limit;
  if (system_calls::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur >= limit.rlim_max) return;
  limit.rlim_cur = limit.rlim_max;
  system_calls::setrlimit(RLIMIT_NOFILE, &limit);
}

}  // namespace

void Start() {
  static std::once_flag once;
  std::call_once(once, RaiseDescriptorLimit);
}

void SocketOpened() {
  platform::MutexLock lock(&g_mutex);
  ++g_sockets;
  TakeLocked();
}

void SocketClosed() {
  platform::MutexLock lock(&g_mutex);
  if (--g_sockets > 0) return;
  const int spare = g_spare.exchange(-1, std::memory_order_relaxed);
  if (spare >= 0) system_calls::close(spare);
  // Nor does a thread keep the set it waited with.
  watch_set::CloseAll();
}

void Refill() {
  if (g_spare.load(std::memory_order_relaxed) >= 0) return;
  platform::MutexLock lock(&g_mutex);
  TakeLocked();
}

void DropPendingConnection(int listener) {
  const int saved = errno;
  platform::MutexLock lock(&g_mutex);
  const int spare = g_spare.exchange(-1, std::memory_order_relaxed);
  if (spare >= 0) system_calls::close(spare);
  // Only a connection that is already there: with none pending, a blocking
  // accept would wait for the next one.
  pollfd pending{listener, POLLIN, 0};
  if (system_calls::poll(&pending, 1, 0) == 1 && (pending.revents & POLLIN) != 0) {
    int s = system_calls::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    if (s >= 0) system_calls::close(s);
  }
  // Taken again at the next call that opens a descriptor, not now: until
  // then the process keeps one free, which the toolkit needs for the box a
  // server shows about the failure.
  errno = saved;
}

bool Held() { return g_spare.load(std::memory_order_relaxed) >= 0; }

}  // namespace descriptor_reserve

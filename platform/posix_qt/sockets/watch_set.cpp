#include "watch_set.h"

#include <sys/epoll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "check.h"
#include "monotonic_time.h"
#include "mutex.h"
#include "posix_sockets.h"
#include "socket_table.h"
#include "system_calls.h"
#include "thread_annotations.h"

namespace watch_set {
namespace {

constexpr int kMax = posix_sockets::kMaxWaited;
// A few handles cost poll next to nothing, and the epoll set is a descriptor
// of its own: it is kept only while a thread waits on more than these, so a
// client's or an idle server's loop holds no descriptor beyond its sockets.
constexpr int kPolledAtMost = 8;

struct Entry {
  std::uint32_t handle;
  std::uint64_t serial;
  int fd;
  int position;  // in the wait's list of handles, as the epoll entry carries it
};

// What an epoll entry carries: its socket's serial, and its place in the
// list, so that a wait maps each ready event to its place without a search.
// A serial takes the low 56 bits (no process opens 2^56 sockets), the place
// the top 8.
constexpr int kPositionShift = 56;
constexpr std::uint64_t kSerialMask = (std::uint64_t{1} << kPositionShift) - 1;
static_assert(kMax < 256, "a place fits the top 8 bits");
std::uint64_t EventData(std::uint64_t serial, int position) {
  return (serial & kSerialMask) | (static_cast<std::uint64_t>(position) << kPositionShift);
}

class ThreadSet;

// Every thread's set, so that the last socket's close can close them all.
platform::Mutex g_mutex;
ThreadSet* g_first GUARDED_BY(g_mutex) = nullptr;

class ThreadSet {
 public:
  ThreadSet() {
    platform::MutexLock lock(&g_mutex);
    next_ = g_first;
    g_first = this;
  }
  ~ThreadSet() {
    platform::MutexLock lock(&g_mutex);
    for (ThreadSet** p = &g_first; *p != nullptr; p = &(*p)->next_) {
      if (*p == this) {
        *p = next_;
        break;
      }
    }
    Close();
  }

  // The epoll set holding exactly the sockets serials[0..count), or -1 when
  // it cannot be had (the caller polls instead).
  int Sync(const std::uint32_t* handles, const std::uint64_t* serials, const int* fds, int count) {
    if (epoll_ < 0) {
      epoll_ = posix_sockets::MoveAboveStandardStreams(system_calls::epoll_create1(EPOLL_CLOEXEC));
      if (epoll_ < 0) return -1;
    }
    if (count == registered_ && Same(serials, count)) return epoll_;
    listedTwice_ = false;
    // What left the set goes out of the epoll set, but only while its socket
    // is open: then the number is still that socket's. A closed one's entry
    // went with its descriptor, and its number (and in time its handle) may
    // be someone else's now.
    Entry kept[kMax];
    int keptCount = 0;
    for (int r = 0; r < registered_; ++r) {
      if (Find(serials, count, entries_[r].serial) >= 0) {
        kept[keptCount++] = entries_[r];
        continue;
      }
      socket_table::Use use(entries_[r].handle);
      if (use && use.Serial() == entries_[r].serial) system_calls::epoll_ctl(epoll_, EPOLL_CTL_DEL, entries_[r].fd, nullptr);
    }
    // The new entries in the set's order, so that an unchanged set is
    // recognised with one comparison per handle. A kept entry whose place
    // moved (one before it left) is told its new place.
    registered_ = 0;
    for (int i = 0; i < count; ++i) {
      if (Find(serials, i, serials[i]) >= 0) {
        listedTwice_ = true;
        continue;
      }
      const int k = Find(kept, keptCount, serials[i]);
      if (k < 0 || kept[k].position != i) {
        epoll_event event{};
        event.events = EPOLLIN | EPOLLRDHUP;
        event.data.u64 = EventData(serials[i], i);
        if (system_calls::epoll_ctl(epoll_, k < 0 ? EPOLL_CTL_ADD : EPOLL_CTL_MOD, fds[i], &event) != 0) {
          Close();  // begins again from nothing at the next pass
          return -1;
        }
      }
      entries_[registered_++] = {handles[i], serials[i], fds[i], i};
    }
    return epoll_;
  }

  // Takes the socket's descriptor (by its serial's low 56 bits, as an event
  // carries it) out of the epoll set until the next Sync; true when it was in it.
  bool Park(std::uint64_t serialBits) {
    int r = -1;
    for (int i = 0; i < registered_ && r < 0; ++i)
      if ((entries_[i].serial & kSerialMask) == serialBits) r = i;
    if (r < 0) return false;
    system_calls::epoll_ctl(epoll_, EPOLL_CTL_DEL, entries_[r].fd, nullptr);
    for (int i = r + 1; i < registered_; ++i) entries_[i - 1] = entries_[i];
    --registered_;
    return true;
  }

  void Close() {
    if (epoll_ >= 0) system_calls::close(epoll_);
    epoll_ = -1;
    registered_ = 0;
  }

  ThreadSet* next() const { return next_; }
  // Whether the last Sync met a socket more than once in the list: its
  // places are then found by a search.
  bool listedTwice() const { return listedTwice_; }

 private:
  bool Same(const std::uint64_t* serials, int count) const {
    for (int i = 0; i < count; ++i)
      if (entries_[i].serial != serials[i]) return false;
    return true;
  }
  static int Find(const std::uint64_t* serials, int count, std::uint64_t serial) {
    for (int i = 0; i < count; ++i)
      if (serials[i] == serial) return i;
    return -1;
  }
  static int Find(const Entry* entries, int count, std::uint64_t serial) {
    for (int i = 0; i < count; ++i)
      if (entries[i].serial == serial) return i;
    return -1;
  }

  // Touched by the owning thread while it holds its handles, and by
  // CloseAll when no handle is open: never both at once.
  int epoll_ = -1;
  Entry entries_[kMax];
  int registered_ = 0;
  bool listedTwice_ = false;
  ThreadSet* next_ = nullptr;
};

thread_local ThreadSet t_set;

}  // namespace

int WaitReadable(const std::uint32_t* handles, const std::uint64_t* serials, const int* fds, int count,
                 long long timeoutMicroseconds, bool* ready) {
  PLATFORM_CHECK_PRECONDITION(count > 0 && count <= kMax, "between 1 and 64 handles in one wait");
  if (count <= kPolledAtMost) {
    t_set.Close();
    return posix_sockets::WaitReadable(fds, count, timeoutMicroseconds, ready);
  }
  const int epoll = t_set.Sync(handles, serials, fds, count);
  if (epoll < 0) return posix_sockets::WaitReadable(fds, count, timeoutMicroseconds, ready);
  timespec left{};
  timespec* limit = nullptr;
  timespec deadline{};
  if (timeoutMicroseconds >= 0) {
    left = monotonic_time::Span(timeoutMicroseconds);
    limit = &left;
    if (timeoutMicroseconds > 0) deadline = monotonic_time::After(timeoutMicroseconds);
  }
  epoll_event events[kMax];
  for (;;) {
    int n = system_calls::epoll_pwait2(epoll, events, kMax, limit, nullptr);
    if (n < 0 && errno == ENOSYS) return posix_sockets::WaitReadable(fds, count, timeoutMicroseconds, ready);
    if (n < 0 && errno != EINTR) return -1;
    for (int i = 0; i < count; ++i) ready[i] = false;
    int readyCount = 0;
    bool parked = false;
    bool stray = false;
    const bool search = t_set.listedTwice();
    for (int e = 0; e < n; ++e) {
      const std::uint64_t serial = events[e].data.u64 & kSerialMask;
      const std::uint64_t position = events[e].data.u64 >> kPositionShift;
      // A peer's close shows as EPOLLIN or EPOLLRDHUP, a reset as EPOLLERR;
      // either way the next recv has something to say. EPOLLHUP alone is a
      // socket never connected: it is never ready, but would end every wait
      // at once, so it leaves the set for the rest of this one (the next
      // pass puts it back).
      if ((events[e].events & (EPOLLIN | EPOLLRDHUP | EPOLLERR)) == 0) {
        if ((events[e].events & EPOLLHUP) != 0) parked = t_set.Park(serial) || parked;
        continue;
      }
      if (!search && position < static_cast<std::uint64_t>(count) && (serials[position] & kSerialMask) == serial) {
        if (!ready[position]) ++readyCount;
        ready[position] = true;
        continue;
      }
      bool listed = false;
      for (int i = 0; i < count; ++i) {
        if ((serials[i] & kSerialMask) != serial) continue;
        listed = true;
        if (ready[i]) continue;
        ready[i] = true;
        ++readyCount;
      }
      // A socket that left the list while its descriptor stayed open (another
      // thread was closing it, or a child still held it) keeps its entry and
      // may fire: it is none of this wait's. The set begins again from
      // nothing, and this wait polls for the time left.
      stray = stray || !listed;
    }
    if (n >= 0 && readyCount == 0 && stray) {
      t_set.Close();
      long long remaining = timeoutMicroseconds;
      if (timeoutMicroseconds > 0) remaining = std::max(0LL, monotonic_time::MicrosecondsUntil(deadline));
      return posix_sockets::WaitReadable(fds, count, remaining, ready);
    }
    if (n >= 0 && (readyCount > 0 || !parked)) return readyCount;
    // Interrupted, or woken only by sockets that can never be ready: wait
    // again with what is left of the time.
    if (limit != nullptr) {
      if (timeoutMicroseconds == 0) return 0;
      left = monotonic_time::Span(monotonic_time::MicrosecondsUntil(deadline));
    }
  }
}

void CloseAll() {
  platform::MutexLock lock(&g_mutex);
  for (ThreadSet* set = g_first; set != nullptr; set = set->next()) set->Close();
}

}  // namespace watch_set

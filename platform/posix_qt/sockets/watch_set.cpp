#include "watch_set.h"

#include <sys/epoll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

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
// Both lists' sockets, none of them in both.
constexpr int kMaxSockets = 2 * kMax;
// A few handles cost poll next to nothing, and the epoll set is a descriptor
// of its own: it is kept only while a thread waits on more than these, so a
// client's or an idle server's loop holds no descriptor beyond its sockets.
constexpr int kPolledAtMost = 8;

// What a socket is waited for. A peer's close shows as EPOLLIN or
// EPOLLRDHUP, a reset as EPOLLERR.
constexpr std::uint32_t kReadEvents = EPOLLIN | EPOLLRDHUP;
constexpr std::uint32_t kWriteEvents = EPOLLOUT;

// One socket of a wait: what it is waited for, and its place in either list
// (-1: not in it).
struct Entry {
  std::uint32_t handle;
  std::uint64_t serial;
  int fd;
  std::uint32_t events;
  int readAt;
  int writeAt;
};

// What an epoll entry carries: its socket's serial, and its place among the
// wait's sockets, so that a wait maps each ready event to its entry without
// a search. A serial takes the low 56 bits (no process opens 2^56 sockets),
// the place the top 8.
constexpr int kPlaceShift = 56;
constexpr std::uint64_t kSerialMask = (std::uint64_t{1} << kPlaceShift) - 1;
static_assert(kMaxSockets <= 255, "a place fits the top 8 bits");
std::uint64_t EventData(std::uint64_t serial, int place) {
  return (serial & kSerialMask) | (static_cast<std::uint64_t>(place) << kPlaceShift);
}

// Entries by serial, for the passes whose lists changed: open addressing
// over twice the most sockets a wait has, so a change costs per socket.
class Places {
 public:
  Places() { std::memset(slots_, 0, sizeof slots_); }
  // The place of serial among entries, or -1.
  int Find(const Entry* entries, std::uint64_t serial) const {
    for (unsigned h = Hash(serial);; h = (h + 1) % kSlots) {
      if (slots_[h] == 0) return -1;
      if (entries[slots_[h] - 1].serial == serial) return slots_[h] - 1;
    }
  }
  // REQUIRES: serial is not in yet.
  void Add(std::uint64_t serial, int place) {
    unsigned h = Hash(serial);
    while (slots_[h] != 0) h = (h + 1) % kSlots;
    slots_[h] = static_cast<std::uint8_t>(place + 1);
  }

 private:
  static constexpr unsigned kSlots = 2 * kMaxSockets;
  static unsigned Hash(std::uint64_t serial) {
    return static_cast<unsigned>((serial * 0x9E3779B97F4A7C15ull) >> 56) % kSlots;
  }
  std::uint8_t slots_[kSlots];
};

// The sockets of both lists, each once, in the lists' order (the reading
// ones first). True when a socket was listed twice in one list: its places
// are then found by a search.
bool Gather(const List& reading, const List& writing, Entry* entries, int* count) {
  Places places;
  bool twice = false;
  int n = 0;
  for (int i = 0; i < reading.count; ++i) {
    if (places.Find(entries, reading.serials[i]) >= 0) {
      twice = true;
      continue;
    }
    places.Add(reading.serials[i], n);
    entries[n++] = {reading.handles[i], reading.serials[i], reading.fds[i], kReadEvents, i, -1};
  }
  for (int i = 0; i < writing.count; ++i) {
    const int k = places.Find(entries, writing.serials[i]);
    if (k >= 0) {
      if (entries[k].writeAt >= 0) {
        twice = true;
      } else {
        entries[k].events |= kWriteEvents;
        entries[k].writeAt = i;
      }
      continue;
    }
    places.Add(writing.serials[i], n);
    entries[n++] = {writing.handles[i], writing.serials[i], writing.fds[i], kWriteEvents, -1, i};
  }
  *count = n;
  return twice;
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

  // The epoll set holding exactly the lists' sockets, each waited for what
  // its lists ask, or -1 when it cannot be had (the caller polls instead).
  int Sync(const List& reading, const List& writing) {
    if (epoll_ < 0) {
      epoll_ = posix_sockets::MoveAboveStandardStreams(system_calls::epoll_create1(EPOLL_CLOEXEC));
      if (epoll_ < 0) return -1;
    }
    if (SameLists(reading, writing)) return epoll_;
    Entry wanted[kMaxSockets];
    int count = 0;
    listedTwice_ = Gather(reading, writing, wanted, &count);
    Places wantedPlaces, registeredPlaces;
    for (int i = 0; i < count; ++i) wantedPlaces.Add(wanted[i].serial, i);
    // What left the set goes out of the epoll set, but only while its socket
    // is open: then the number is still that socket's. A closed one's entry
    // went with its descriptor, and its number (and in time its handle) may
    // be someone else's now. A parked one is out already.
    for (int r = 0; r < registered_; ++r) {
      if (entries_[r].events == 0) continue;
      if (wantedPlaces.Find(wanted, entries_[r].serial) >= 0) {
        registeredPlaces.Add(entries_[r].serial, r);
        continue;
      }
      socket_table::Use use(entries_[r].handle);
      if (use && use.Serial() == entries_[r].serial) system_calls::epoll_ctl(epoll_, EPOLL_CTL_DEL, entries_[r].fd, nullptr);
    }
    // A kept entry whose place or wants changed (one before it left, a
    // reply began or ended waiting) is told them anew.
    for (int i = 0; i < count; ++i) {
      const int k = registeredPlaces.Find(entries_, wanted[i].serial);
      if (k == i && entries_[k].events == wanted[i].events) continue;
      epoll_event event{};
      event.events = wanted[i].events;
      event.data.u64 = EventData(wanted[i].serial, i);
      if (system_calls::epoll_ctl(epoll_, k < 0 ? EPOLL_CTL_ADD : EPOLL_CTL_MOD, wanted[i].fd, &event) != 0) {
        Close();  // begins again from nothing at the next pass
        return -1;
      }
    }
    std::copy(wanted, wanted + count, entries_);
    registered_ = count;
    Remember(reading, writing);
    return epoll_;
  }

  // The entry an event carries, or null when it is none of this wait's: a
  // socket that left the lists while its descriptor stayed open (another
  // thread was closing it, or a child still held it) keeps its epoll entry
  // and may fire.
  const Entry* Of(std::uint64_t data) const {
    const std::uint64_t place = data >> kPlaceShift;
    if (place >= static_cast<std::uint64_t>(registered_)) return nullptr;
    const Entry& entry = entries_[place];
    return entry.events != 0 && (entry.serial & kSerialMask) == (data & kSerialMask) ? &entry : nullptr;
  }

  // Takes the entry's descriptor out of the epoll set until the lists are
  // next gathered anew (at the next pass).
  void Park(const Entry* entry) {
    system_calls::epoll_ctl(epoll_, EPOLL_CTL_DEL, entry->fd, nullptr);
    entries_[entry - entries_].events = 0;
    readCount_ = -1;
  }

  void Close() {
    if (epoll_ >= 0) system_calls::close(epoll_);
    epoll_ = -1;
    registered_ = 0;
    readCount_ = -1;
  }

  ThreadSet* next() const { return next_; }
  bool listedTwice() const { return listedTwice_; }

 private:
  // Whether the lists are the last Sync's, socket for socket.
  bool SameLists(const List& reading, const List& writing) const {
    if (reading.count != readCount_ || writing.count != writeCount_) return false;
    return std::equal(reading.serials, reading.serials + reading.count, listed_) &&
           std::equal(writing.serials, writing.serials + writing.count, listed_ + readCount_);
  }
  void Remember(const List& reading, const List& writing) {
    std::copy(reading.serials, reading.serials + reading.count, listed_);
    std::copy(writing.serials, writing.serials + writing.count, listed_ + reading.count);
    readCount_ = reading.count;
    writeCount_ = writing.count;
  }

  // Touched by the owning thread while it holds its handles, and by
  // CloseAll when no handle is open: never both at once.
  int epoll_ = -1;
  // The epoll set's sockets, by the place their events carry; a parked one
  // waits for nothing (events 0).
  Entry entries_[kMaxSockets];
  int registered_ = 0;
  // The serials of the lists the set was made for (-1: none).
  std::uint64_t listed_[kMaxSockets];
  int readCount_ = -1;
  int writeCount_ = -1;
  bool listedTwice_ = false;
  ThreadSet* next_ = nullptr;
};

thread_local ThreadSet t_set;

// Sets every answer of list whose socket has the serial: a socket listed
// twice is answered at each of its places. The answers newly set.
int AnswerListed(const List& list, std::uint64_t serial) {
  int answered = 0;
  for (int i = 0; i < list.count; ++i) {
    if (list.serials[i] != serial || list.answers[i]) continue;
    list.answers[i] = true;
    ++answered;
  }
  return answered;
}

int Poll(const List& reading, const List& writing, long long timeoutMicroseconds) {
  return posix_sockets::WaitReadableOrWritable(reading.fds, reading.count, writing.fds, writing.count,
                                               timeoutMicroseconds, reading.answers, writing.answers);
}

}  // namespace

int Wait(const List& reading, const List& writing, long long timeoutMicroseconds) {
  PLATFORM_CHECK_PRECONDITION(reading.count >= 0 && reading.count <= kMax && writing.count >= 0 &&
                                  writing.count <= kMax && reading.count + writing.count > 0,
                              "between 1 and 64 handles in each list of one wait");
  if (reading.count + writing.count <= kPolledAtMost) {
    t_set.Close();
    return Poll(reading, writing, timeoutMicroseconds);
  }
  const int epoll = t_set.Sync(reading, writing);
  if (epoll < 0) return Poll(reading, writing, timeoutMicroseconds);
  timespec left{};
  timespec* limit = nullptr;
  timespec deadline{};
  if (timeoutMicroseconds >= 0) {
    left = monotonic_time::Span(timeoutMicroseconds);
    limit = &left;
    if (timeoutMicroseconds > 0) deadline = monotonic_time::After(timeoutMicroseconds);
  }
  epoll_event events[kMaxSockets];
  for (;;) {
    int n = system_calls::epoll_pwait2(epoll, events, kMaxSockets, limit, nullptr);
    if (n < 0 && errno == ENOSYS) return Poll(reading, writing, timeoutMicroseconds);
    if (n < 0 && errno != EINTR) return -1;
    std::fill(reading.answers, reading.answers + reading.count, false);
    std::fill(writing.answers, writing.answers + writing.count, false);
    int readyCount = 0;
    bool parked = false;
    bool stray = false;
    const bool search = t_set.listedTwice();
    for (int e = 0; e < n; ++e) {
      const Entry* entry = t_set.Of(events[e].data.u64);
      if (entry == nullptr) {
        // The set begins again from nothing, and this wait polls for the
        // time left.
        stray = true;
        continue;
      }
      // Either way the next recv (send) has something to say at once.
      const std::uint32_t got = events[e].events;
      const bool readable = entry->readAt >= 0 && (got & (EPOLLIN | EPOLLRDHUP | EPOLLERR)) != 0;
      const bool writable = entry->writeAt >= 0 && (got & (EPOLLOUT | EPOLLERR | EPOLLHUP)) != 0;
      if (!readable && !writable) {
        // EPOLLHUP alone, waited on for reading, is a socket never
        // connected: it is never ready, but would end every wait at once,
        // so it leaves the set for the rest of this one (the next pass puts
        // it back).
        if ((got & EPOLLHUP) != 0) {
          t_set.Park(entry);
          parked = true;
        }
        continue;
      }
      if (search) {
        if (readable) readyCount += AnswerListed(reading, entry->serial);
        if (writable) readyCount += AnswerListed(writing, entry->serial);
        continue;
      }
      if (readable) reading.answers[entry->readAt] = true;
      if (writable) writing.answers[entry->writeAt] = true;
      readyCount += readable + writable;
    }
    if (n >= 0 && readyCount == 0 && stray) {
      t_set.Close();
      long long remaining = timeoutMicroseconds;
      if (timeoutMicroseconds > 0) remaining = std::max(0LL, monotonic_time::MicrosecondsUntil(deadline));
      return Poll(reading, writing, remaining);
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

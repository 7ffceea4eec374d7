// See socket_table.h for what a handle is and why.
#include "socket_table.h"

#include <sys/socket.h>
#include <unistd.h>

#include <vector>

#include "check.h"
#include "descriptor_reserve.h"
#include "mutex.h"
#include "number_quarantine.h"
#include "system_calls.h"
#include "thread_annotations.h"

namespace socket_table {

// A handle is a slot's number times 4: a multiple of 4, as the platform's
// handles and the kernel layer's are. Slot 0 is never used, so no handle is
// 0, and ~0u (INVALID_SOCKET) is no multiple of 4. The numbers come from a
// quarantine (number_quarantine.h): a closed handle is given out again only
// after kQuarantine others, and up to kLastIndex slots keep every handle
// below 2^31 (a program that prints one as an int never sees it negative).
constexpr std::uint32_t kQuarantine = 2048;
constexpr std::uint32_t kLastIndex = (1u << 22) - 1;
constexpr unsigned kChunkBits = 12;
constexpr std::uint32_t kChunkSize = 1u << kChunkBits;
constexpr std::uint32_t kChunks = (kLastIndex >> kChunkBits) + 1;
static_assert(kLastIndex * 4ull < (1ull << 31), "handles stay below 2^31");

// A slot's state in one word, so that a Use is taken with one compare-and-
// swap: the count of references (the open handle holds one itself) and
// whether the handle is open.
constexpr std::uint64_t kRefMask = 0xFFFFFFFFu;
constexpr std::uint64_t kOpen = 1ull << 32;

struct Slot {
  std::atomic<std::uint64_t> state{0};
  // Written before the handle opens and read only under a reference.
  int fd = -1;
  std::uint64_t serial = 0;
  std::uint32_t index = 0;
  std::atomic<unsigned> sendTimeout{0};
};

namespace {

// The slots, in chunks made as the table grows and never freed, so that a
// look-up needs no lock: a chunk once published stays where it is.
constinit std::atomic<Slot*> g_chunks[kChunks] = {};

class Allocator {
 public:
  // A free slot, or null when none is left.
  Slot* Take() EXCLUDES(mutex_) {
    platform::MutexLock lock(&mutex_);
    const std::uint32_t index = numbers_.Take();
    if (index == 0) return nullptr;
    std::atomic<Slot*>& chunk = g_chunks[index >> kChunkBits];
    Slot* slots = chunk.load(std::memory_order_relaxed);
    if (slots == nullptr) {
      slots = new Slot[kChunkSize];
      for (std::uint32_t i = 0; i < kChunkSize; ++i) slots[i].index = (index & ~(kChunkSize - 1)) + i;
      chunk.store(slots, std::memory_order_release);
    }
    return &slots[index & (kChunkSize - 1)];
  }

  void Give(std::uint32_t index) EXCLUDES(mutex_) {
    platform::MutexLock lock(&mutex_);
    numbers_.Give(index);
  }

 private:
  platform::Mutex mutex_;
  NumberQuarantine numbers_ GUARDED_BY(mutex_){kQuarantine, kLastIndex};
};

Allocator& Slots() {
  static Allocator* allocator = new Allocator;  // outlives detached threads at exit
  return *allocator;
}

// The slot a handle names; null for a number no handle can be.
Slot* Find(std::uint32_t handle) {
  if ((handle & 3) != 0) return nullptr;
  const std::uint32_t index = handle >> 2;
  if (index == 0 || index > kLastIndex) return nullptr;
  Slot* slots = g_chunks[index >> kChunkBits].load(std::memory_order_acquire);
  return slots == nullptr ? nullptr : &slots[index & (kChunkSize - 1)];
}

// The last reference has gone: the descriptor closes and the slot waits in
// the quarantine. The handle was unknown since its close already.
void Free(Slot* slot) {
  system_calls::close(slot->fd);  // not retried on EINTR: the descriptor is released either way
  slot->fd = -1;
  descriptor_reserve::SocketClosed();
  slot->sendTimeout.store(0, std::memory_order_relaxed);
  Slots().Give(slot->index);
}

void Release(Slot* slot) {
  const std::uint64_t before = slot->state.fetch_sub(1, std::memory_order_acq_rel);
  PLATFORM_CHECK_PRECONDITION((before & kRefMask) != 0, "a socket reference released twice");
  if ((before & kRefMask) == 1) Free(slot);
}

}  // namespace

std::uint32_t Add(int fd) {
  PLATFORM_CHECK_PRECONDITION(fd >= 0, "only an open descriptor enters the socket table");
  Slot* slot = Slots().Take();
  if (slot == nullptr) return 0;
  descriptor_reserve::SocketOpened();
  static std::atomic<std::uint64_t> opened{0};
  slot->fd = fd;
  slot->serial = opened.fetch_add(1, std::memory_order_relaxed) + 1;
  slot->state.store(kOpen | 1, std::memory_order_release);
  return slot->index << 2;
}

bool Use::Take(std::uint32_t handle) {
  PLATFORM_CHECK_PRECONDITION(slot_ == nullptr, "a socket Use taken twice");
  Slot* slot = Find(handle);
  if (slot == nullptr) return false;
  std::uint64_t state = slot->state.load(std::memory_order_relaxed);
  for (;;) {
    if ((state & kOpen) == 0) return false;
    if (slot->state.compare_exchange_weak(state, state + 1, std::memory_order_acquire,
                                          std::memory_order_relaxed))
      break;
  }
  slot_ = slot;
  return true;
}

int Use::fd() const {
  PLATFORM_CHECK_PRECONDITION(slot_ != nullptr, "the descriptor of an unknown socket");
  return slot_->fd;
}

std::uint64_t Use::Serial() const {
  PLATFORM_CHECK_PRECONDITION(slot_ != nullptr, "the serial of an unknown socket");
  return slot_->serial;
}

bool Use::Closed() const {
  return slot_ != nullptr && (slot_->state.load(std::memory_order_relaxed) & kOpen) == 0;
}

unsigned Use::SendTimeout() const { return slot_->sendTimeout.load(std::memory_order_relaxed); }

void Use::SetSendTimeout(unsigned milliseconds) const {
  slot_->sendTimeout.store(milliseconds, std::memory_order_relaxed);
}

void Use::Leave() {
  if (slot_ == nullptr) return;
  Release(slot_);
  slot_ = nullptr;
}

bool Close(std::uint32_t handle) {
  Slot* slot = Find(handle);
  if (slot == nullptr) return false;
  std::uint64_t state = slot->state.load(std::memory_order_relaxed);
  for (;;) {
    if ((state & kOpen) == 0) return false;
    if (slot->state.compare_exchange_weak(state, state & ~kOpen, std::memory_order_acq_rel,
                                          std::memory_order_relaxed))
      break;
  }
  // No call can enter now, and the handle's own reference still holds the
  // descriptor. Calls found in it are woken with a shutdown: a blocked recv
  // ends, a blocked accept or select returns. A close that finds none is a
  // plain close, so that SO_LINGER and a reset on unread data work as they
  // would. The count is read again after the swap, as late as it can be; a
  // call that leaves between that read and the shutdown still gets a
  // shutdown-then-close, since nothing orders a call's end against another
  // thread's close, and its close is then as if the call had still been in.
  if ((slot->state.load(std::memory_order_acquire) & kRefMask) > 1) system_calls::shutdown(slot->fd, SHUT_RDWR);
  Release(slot);
  return true;
}

}  // namespace socket_table

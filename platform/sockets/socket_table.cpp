// See socket_table.h for what a handle is and why.
#include "socket_table.h"

#include <sys/socket.h>
#include <unistd.h>

#include <vector>

#include "check.h"
#include "descriptor_reserve.h"
#include "mutex.h"
#include "thread_annotations.h"

namespace socket_table {

// A handle is generation << kIndexBits | index. Index 0 is never used (so no
// handle is 0) and neither is the all-ones index (so none is ~0u). A slot
// whose generations are used up is retired instead of being reused, so about
// 4 billion handles can be issued in the life of a process, up to a million
// of them open at once; after that socket and accept fail with WSAEMFILE.
constexpr unsigned kIndexBits = 20;
constexpr std::uint32_t kIndexMask = (1u << kIndexBits) - 1;
constexpr std::uint32_t kLastIndex = kIndexMask - 1;
constexpr std::uint32_t kGenerations = 1u << (32 - kIndexBits);
// Generations start at 1, so that every handle is at least 2^20: above any
// descriptor number, and a descriptor's number passed as a handle is never
// taken for one.
constexpr std::uint32_t kFirstGeneration = 1;
constexpr unsigned kChunkBits = 12;
constexpr std::uint32_t kChunkSize = 1u << kChunkBits;
constexpr std::uint32_t kChunks = (kIndexMask >> kChunkBits) + 1;

// A slot's state in one word, so that a Use is taken with one compare-and-
// swap: the count of references (the open handle holds one itself), whether
// the handle is open, and the slot's generation.
constexpr std::uint64_t kRefMask = 0xFFFFFFFFu;
constexpr std::uint64_t kOpen = 1ull << 32;
constexpr unsigned kGenerationShift = 33;

struct Slot {
  std::atomic<std::uint64_t> state{0};
  // Written before the handle opens and read only under a reference.
  int fd = -1;
  std::uint32_t index = 0;
  std::atomic<unsigned> sendTimeout{0};
};

namespace {

std::uint32_t GenerationOf(std::uint64_t state) { return static_cast<std::uint32_t>(state >> kGenerationShift); }

// The slots, in chunks made as the table grows and never freed, so that a
// look-up needs no lock: a chunk once published stays where it is.
constinit std::atomic<Slot*> g_chunks[kChunks] = {};

class Allocator {
 public:
  // A free slot, or null when none is left.
  Slot* Take() EXCLUDES(mutex_) {
    platform::MutexLock lock(&mutex_);
    std::uint32_t index;
    if (!free_.empty()) {
      index = free_.back();
      free_.pop_back();
    } else if (nextFresh_ <= kLastIndex) {
      index = nextFresh_++;
    } else {
      return nullptr;
    }
    std::atomic<Slot*>& chunk = g_chunks[index >> kChunkBits];
    Slot* slots = chunk.load(std::memory_order_relaxed);
    if (slots == nullptr) {
      slots = new Slot[kChunkSize];
      for (std::uint32_t i = 0; i < kChunkSize; ++i) {
        slots[i].index = (index & ~(kChunkSize - 1)) + i;
        slots[i].state.store(std::uint64_t{kFirstGeneration} << kGenerationShift, std::memory_order_relaxed);
      }
      chunk.store(slots, std::memory_order_release);
    }
    return &slots[index & (kChunkSize - 1)];
  }

  void Give(std::uint32_t index) EXCLUDES(mutex_) {
    platform::MutexLock lock(&mutex_);
    free_.push_back(index);
  }

 private:
  platform::Mutex mutex_;
  std::vector<std::uint32_t> free_ GUARDED_BY(mutex_);
  std::uint32_t nextFresh_ GUARDED_BY(mutex_) = 1;
};

Allocator& Slots() {
  static Allocator* allocator = new Allocator;  // outlives detached threads at exit
  return *allocator;
}

Slot* Find(std::uint32_t handle) {
  const std::uint32_t index = handle & kIndexMask;
  Slot* slots = g_chunks[index >> kChunkBits].load(std::memory_order_acquire);
  return slots == nullptr ? nullptr : &slots[index & (kChunkSize - 1)];
}

// The last reference has gone: the descriptor closes and the slot moves on
// to its next generation, which makes every handle of this one unknown.
void Free(Slot* slot) {
  close(slot->fd);  // not retried on EINTR: the descriptor is released either way
  slot->fd = -1;
  descriptor_reserve::SocketClosed();
  slot->sendTimeout.store(0, std::memory_order_relaxed);
  const std::uint32_t next = GenerationOf(slot->state.load(std::memory_order_relaxed)) + 1;
  slot->state.store(static_cast<std::uint64_t>(next) << kGenerationShift, std::memory_order_release);
  if (next < kGenerations) Slots().Give(slot->index);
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
  slot->fd = fd;
  const std::uint64_t state = slot->state.load(std::memory_order_relaxed);
  slot->state.store(state | kOpen | 1, std::memory_order_release);
  return GenerationOf(state) << kIndexBits | slot->index;
}

bool Use::Take(std::uint32_t handle) {
  PLATFORM_CHECK_PRECONDITION(slot_ == nullptr, "a socket Use taken twice");
  Slot* slot = Find(handle);
  if (slot == nullptr) return false;
  const std::uint32_t generation = handle >> kIndexBits;
  std::uint64_t state = slot->state.load(std::memory_order_relaxed);
  for (;;) {
    if ((state & kOpen) == 0 || GenerationOf(state) != generation) return false;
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
  const std::uint32_t generation = handle >> kIndexBits;
  std::uint64_t state = slot->state.load(std::memory_order_relaxed);
  for (;;) {
    if ((state & kOpen) == 0 || GenerationOf(state) != generation) return false;
    if (slot->state.compare_exchange_weak(state, state & ~kOpen, std::memory_order_acq_rel,
                                          std::memory_order_relaxed))
      break;
  }
  // The open handle's own reference is still held here, so the descriptor
  // is. Calls still in it are woken: a blocked recv ends, a blocked accept
  // or select returns. Without any, the close is a plain close, so that
  // SO_LINGER and a reset on unread data work as they would.
  if ((state & kRefMask) > 1) shutdown(slot->fd, SHUT_RDWR);
  Release(slot);
  return true;
}

}  // namespace socket_table

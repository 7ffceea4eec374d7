#include "ui_thread.h"

#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>

#include "mutex.h"
#include "spin_before_blocking.h"
#include "window_registry.h"

namespace platform {
namespace {

using Clock = std::chrono::steady_clock;

// After serving a request the UI thread spins for the next one this long
// before it goes back to its event loop: a worker serving a busy client
// asks again within tens of microseconds, and finding the request by spinning
// saves both a toolkit event and a wake-up from the event loop's poll.
constexpr auto kUiSpinFor = std::chrono::microseconds(120);
// The most time the UI thread gives requests back to back before its event
// loop has a turn (painting, input, timers), however many keep coming.
constexpr auto kUiServeSlice = std::chrono::milliseconds(2);
// A requester spins this long for its answer while the UI thread is serving
// (its answer is usually microseconds away) ...
constexpr auto kSpinWhileServed = std::chrono::microseconds(200);
// ... and only this long when the request had to wake the UI thread, whose
// answer then takes a wake-up at least: it sleeps sooner.
constexpr auto kSpinWhileWaking = std::chrono::microseconds(10);

void CpuRelax() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#endif
}

thread_local bool t_onUiThread = false;
std::atomic<bool> g_serving{false};

struct Handoff;

// One entry of the UI thread's queue: a request (aimed at the generation of
// its hand-off that made it) or a function to run later.
struct QueueNode {
  QueueNode* next = nullptr;
  Handoff* handoff = nullptr;
  std::uint64_t generation = 0;
  std::function<void()> later;
  bool embedded = false;  // a hand-off's own node, never freed
  bool queued = false;    // guarded by the queue's mutex
};

// One per thread that has made a request, reused for all its requests and
// never freed: a queue entry still waiting for an old request can always
// look at it, and its generation tells it the request is over.
struct Handoff {
  // kDone stays until the next request: like kIdle, it is a hand-off no
  // request is waiting in.
  enum State { kIdle, kPending, kRunning, kDone };

  Mutex mutex;
  std::uint64_t generation GUARDED_BY(mutex) = 0;
  State state GUARDED_BY(mutex) = kIdle;
  HWND target GUARDED_BY(mutex) = nullptr;
  UiCall call GUARDED_BY(mutex) = nullptr;
  void* context GUARDED_BY(mutex) = nullptr;
  LRESULT result GUARDED_BY(mutex) = 0;

  std::atomic<std::uint32_t> finished{0};  // the requester spins, then sleeps, on this word

  // Its one request travels in this node, so a request allocates nothing;
  // only when the node is still queued for a request that was cancelled
  // does the next one take a node of its own.
  QueueNode node;

  // The answer is recorded under the lock; Release() then lets the
  // requester go, after the lock is free, so that it never blocks on the
  // lock the UI thread still holds.
  void Finish(LRESULT value) REQUIRES(mutex) {
    result = value;
    state = kDone;
  }
  void Release() EXCLUDES(mutex) {
    finished.store(1, std::memory_order_release);
    finished.notify_one();
  }
  // The requester's read of its answer once finished is raised, without
  // the lock: the answer was recorded before finished went up (the acquire
  // load of it orders this read after that write), and a request that is
  // kDone is over for everyone, so nothing writes it again before this
  // thread's next request. Taking the lock here would fetch it back from
  // the UI thread that just let it go, on every request.
  LRESULT Answer() const NO_THREAD_SAFETY_ANALYSIS { return result; }
};

struct HandoffPool {
  Mutex mutex;
  std::vector<Handoff*> all GUARDED_BY(mutex);
  std::vector<Handoff*> spare GUARDED_BY(mutex);
};
HandoffPool& Pool() {
  static HandoffPool* pool = new HandoffPool;  // lives as long as the process
  return *pool;
}

struct ThreadHandoff {
  Handoff* handoff;
  ThreadHandoff() {
    HandoffPool& pool = Pool();
    MutexLock lock(&pool.mutex);
    if (pool.spare.empty()) {
      handoff = new Handoff;
      handoff->node.embedded = true;
      handoff->node.handoff = handoff;
      pool.all.push_back(handoff);
    } else {
      handoff = pool.spare.back();
      pool.spare.pop_back();
    }
  }
  ~ThreadHandoff() {
    HandoffPool& pool = Pool();
    MutexLock lock(&pool.mutex);
    pool.spare.push_back(handoff);
  }
};
thread_local ThreadHandoff t_handoff;

const QEvent::Type kServeEvent = static_cast<QEvent::Type>(QEvent::registerEventType());

class Dispatcher : public QObject {
 public:
  bool event(QEvent* e) override;
};

struct RequestQueue {
  Mutex mutex;
  QueueNode* head GUARDED_BY(mutex) = nullptr;
  QueueNode* tail GUARDED_BY(mutex) = nullptr;
  bool eventPosted GUARDED_BY(mutex) = false;
  // The UI thread is between requests in its serving loop and will see a
  // new one without a toolkit event.
  bool uiSpinning GUARDED_BY(mutex) = false;
  // The posted event is the UI thread's own, made when a slice ran out: it
  // is busy with its event loop's turn and comes back to serve and spin.
  bool uiComingBack GUARDED_BY(mutex) = false;
  Dispatcher* dispatcher GUARDED_BY(mutex) = nullptr;
  // Counts every entry queued; the spinning UI thread watches it without the
  // lock. Raised after the queue's lock is free again (see Announce).
  std::atomic<std::uint64_t> enqueued{0};
};
RequestQueue& Queue() {
  static RequestQueue* queue = new RequestQueue;
  return *queue;
}

// The event is made here, under the lock, so the UI thread that frees it is
// ordered after its making. It goes at the toolkit's low priority, the one
// its repaint requests have: posted at normal priority, a stream of
// requests would keep overtaking them, and the windows would stop painting
// for as long as the requests kept coming.
void PostServeEvent(RequestQueue& q) REQUIRES(q.mutex) {
  if (q.eventPosted) return;
  q.eventPosted = true;
  QCoreApplication::postEvent(q.dispatcher, new QEvent(kServeEvent), Qt::LowEventPriority);
}

void Push(RequestQueue& q, QueueNode* node) REQUIRES(q.mutex) {
  node->next = nullptr;
  node->queued = true;
  if (q.tail)
    q.tail->next = node;
  else
    q.head = node;
  q.tail = node;
}

QueueNode* Pop(RequestQueue& q) REQUIRES(q.mutex) {
  QueueNode* node = q.head;
  if (!node) return nullptr;
  q.head = node->next;
  if (!q.head) q.tail = nullptr;
  node->queued = false;
  return node;
}

// Tells the spinning UI thread that an entry is queued. Called after the
// queue's lock is released, so that the UI thread, taking the lock when it
// sees this, does not find it held and sleep on it.
void Announce(RequestQueue& q) EXCLUDES(q.mutex) { q.enqueued.fetch_add(1, std::memory_order_release); }

enum class Queued { kRefused, kSeenByUi, kUiComingBack, kWakingUi };

// Queues node; wakes the UI thread with an event unless it is spinning or
// coming back to spin.
Queued Enqueue(RequestQueue& q, QueueNode* node) REQUIRES(q.mutex) {
  if (!q.dispatcher) return Queued::kRefused;
  Push(q, node);
  if (q.uiSpinning) return Queued::kSeenByUi;
  if (q.uiComingBack) return Queued::kUiComingBack;
  PostServeEvent(q);
  return Queued::kWakingUi;
}

// A slice ran out while requests kept coming: the event loop has its turn
// (the event goes behind what is queued for it) and then the UI thread
// serves and spins again. Returning to the loop without the event would
// leave it asleep in its poll when the next request comes, a few
// microseconds later: that request would pay a toolkit event, the UI
// thread's wake-up from the poll and its requester's from the futex.
void ComeBackAfterTurn(RequestQueue& q) REQUIRES(q.mutex) {
  if (!spin::On(spin::Choice::kUiComesBackAfterSlice)) {
    if (q.head) PostServeEvent(q);
    return;
  }
  if (q.eventPosted) return;
  PostServeEvent(q);
  q.uiComingBack = true;
}

// What the UI thread takes from a queue entry, copied while the queue's
// lock is held. A hand-off's own node is free for its requester's next
// request as soon as it leaves the queue: a request cancelled while its
// node was queued lets the requester ask again at once, and that request
// writes the node under the queue's lock while this one is being served.
struct Popped {
  Handoff* handoff;
  std::uint64_t generation;
  QueueNode* owned;  // a node of its own (a later function, or a request's spare), freed here
};

Popped Take(QueueNode* node) {
  return {node->handoff, node->generation, node->embedded ? nullptr : node};
}

void Serve(const Popped& entry) {
  if (!entry.handoff) {
    entry.owned->later();
    delete entry.owned;
    return;
  }
  delete entry.owned;
  Handoff* h = entry.handoff;
  HWND target;
  UiCall call;
  void* context;
  {
    MutexLock lock(&h->mutex);
    if (h->generation != entry.generation || h->state != Handoff::kPending) return;
    h->state = Handoff::kRunning;
    target = h->target;
    call = h->call;
    context = h->context;
  }
  LRESULT result = 0;
  if (!target || IsLiveWindow(target)) result = call(context);
  {
    MutexLock lock(&h->mutex);
    h->Finish(result);
  }
  h->Release();
}

// Serves what is queued, one entry after another, and spins for the next
// one a little while where that pays just now (spin_before_blocking.h);
// then the event loop has its turn again. While an entry runs the UI thread
// is not spinning: should it open a nested loop (a message box), what comes
// meanwhile is carried by an event and served inside that loop.
// REQUIRES: the queue's lock, which it releases.
void ServeQueued(RequestQueue& q) RELEASE(q.mutex) {
  const auto sliceEnd = Clock::now() + kUiServeSlice;
  q.eventPosted = false;
  q.uiComingBack = false;
  for (;;) {
    QueueNode* node = Pop(q);
    if (!node && !spin::On(spin::Choice::kUiSpinsForNextRequest)) {
      q.mutex.Unlock();
      return;
    }
    if (!node) {
      // Spin for the next entry without the lock, for a bounded time.
      q.uiSpinning = true;
      const std::uint64_t seen = q.enqueued.load(std::memory_order_acquire);
      q.mutex.Unlock();
      const auto spinFor = Clock::now() + kUiSpinFor;
      const bool sliceEndsSpin = sliceEnd < spinFor;
      const auto spinUntil = sliceEndsSpin ? sliceEnd : spinFor;
      bool more = false;
      Clock::time_point now{};
      for (int i = 0;; ++i) {
        if (q.enqueued.load(std::memory_order_acquire) != seen) {
          more = true;
          break;
        }
        if ((i & 15) == 15 && (now = Clock::now()) >= spinUntil) break;
        CpuRelax();
      }
      if (more)
        spin::SpinEnded(spin::Choice::kUiSpinsForNextRequest, false, Clock::now());
      else if (!sliceEndsSpin)
        spin::SpinEnded(spin::Choice::kUiSpinsForNextRequest, true, now);
      q.mutex.Lock();
      if (!more && !q.head) {
        q.uiSpinning = false;
        // Cut short by the slice, not ended by a quiet spell: come back.
        if (sliceEndsSpin) ComeBackAfterTurn(q);
        q.mutex.Unlock();
        return;
      }
      continue;
    }
    q.uiSpinning = false;
    if (q.head) PostServeEvent(q);  // so a nested loop serves the rest
    const Popped entry = Take(node);
    q.mutex.Unlock();
    Serve(entry);
    if (Clock::now() >= sliceEnd) {
      MutexLock lock(&q.mutex);
      ComeBackAfterTurn(q);
      return;
    }
    q.mutex.Lock();
  }
}

bool Dispatcher::event(QEvent* e) {
  // Locked before the event is looked at: the requester made it under this
  // lock, and the toolkit's own hand-over is invisible to race detectors.
  RequestQueue& q = Queue();
  q.mutex.Lock();
  if (e->type() != kServeEvent) {
    q.mutex.Unlock();
    return QObject::event(e);
  }
  ServeQueued(q);
  return true;
}

void CancelWhere(bool (*gone)(HWND, const void*), const void* arg) {
  HandoffPool& pool = Pool();
  MutexLock poolLock(&pool.mutex);
  for (Handoff* h : pool.all) {
    bool cancelled = false;
    {
      MutexLock lock(&h->mutex);
      if (h->state == Handoff::kPending && gone(h->target, arg)) {
        h->Finish(0);
        cancelled = true;
      }
    }
    if (cancelled) h->Release();
  }
}

}  // namespace

void BecomeUiThread() {
  RequestQueue& q = Queue();
  {
    MutexLock lock(&q.mutex);
    PLATFORM_CHECK_PRECONDITION(q.dispatcher == nullptr, "BecomeUiThread: a UI thread exists already");
    t_onUiThread = true;
    q.dispatcher = new Dispatcher;
  }
  g_serving.store(true);
}

void StopServingRequests() {
  g_serving.store(false);
  RequestQueue& q = Queue();
  {
    MutexLock lock(&q.mutex);
    while (QueueNode* node = Pop(q))
      if (!node->embedded) delete node;
    delete q.dispatcher;
    q.dispatcher = nullptr;
    q.eventPosted = false;
    q.uiSpinning = false;
    q.uiComingBack = false;
  }
  CancelWhere([](HWND, const void*) { return true; }, nullptr);
}

bool OnUiThread() { return t_onUiThread; }

LRESULT CallOnUiThread(HWND target, UiCall call, void* context) {
  PLATFORM_CHECK_PRECONDITION(!t_onUiThread, "CallOnUiThread: on the UI thread, which would wait for itself");
  if (!g_serving.load(std::memory_order_acquire)) return 0;
  Handoff* h = t_handoff.handoff;
  std::uint64_t generation;
  {
    MutexLock lock(&h->mutex);
    generation = ++h->generation;
    h->state = Handoff::kPending;
    h->target = target;
    h->call = call;
    h->context = context;
    h->result = 0;
    h->finished.store(0, std::memory_order_relaxed);
  }
  // Looked at only now that the request is pending: a window that goes after
  // this look cancels the request (CancelRequestsFor sees it pending), one
  // that went before it is caught here, so the caller never waits for a UI
  // thread busy elsewhere to tell it the window has gone.
  if (target && !IsLiveWindow(target)) {
    MutexLock lock(&h->mutex);
    h->state = Handoff::kIdle;
    return 0;
  }
  Queued queued;
  {
    RequestQueue& q = Queue();
    MutexLock lock(&q.mutex);
    QueueNode* node = h->node.queued ? new QueueNode : &h->node;
    node->handoff = h;
    node->generation = generation;
    queued = Enqueue(q, node);
    if (queued == Queued::kRefused && !node->embedded) delete node;
  }
  if (queued == Queued::kSeenByUi) Announce(Queue());
  if (queued == Queued::kRefused) {
    MutexLock lock(&h->mutex);
    h->state = Handoff::kIdle;
    return 0;
  }
  // A UI thread that is coming back from its event loop's turn is awake:
  // its answer is as near as when it is spinning, unless the turn is long.
  // The spins at a UI thread that is serving or coming back are told (a long
  // turn makes the second not pay either); the short one at a UI thread
  // being woken runs out as often as not and is not.
  if (spin::On(spin::Choice::kRequesterSpinsForAnswer)) {
    const bool waking = queued == Queued::kWakingUi;
    const auto spinEnd = Clock::now() + (waking ? kSpinWhileWaking : kSpinWhileServed);
    bool ranOut = false;
    for (int i = 0; !h->finished.load(std::memory_order_acquire); ++i) {
      if ((i & 15) == 15 && Clock::now() >= spinEnd) {
        ranOut = true;
        break;
      }
      CpuRelax();
    }
    if (!waking) spin::SpinEnded(spin::Choice::kRequesterSpinsForAnswer, ranOut, Clock::now());
  }
  while (!h->finished.load(std::memory_order_acquire)) h->finished.wait(0, std::memory_order_acquire);
  return h->Answer();
}

void CancelRequestsFor(const std::vector<HWND>& gone) {
  PLATFORM_REQUIRE_UI_THREAD("CancelRequestsFor");
  if (gone.empty()) return;
  CancelWhere(
      [](HWND target, const void* arg) {
        const auto* list = static_cast<const std::vector<HWND>*>(arg);
        return target && std::find(list->begin(), list->end(), target) != list->end();
      },
      &gone);
}

// For the tests (declared in the test support, ui_thread_testing.h).
int RequestsWaitingFor(HWND target) {
  HandoffPool& pool = Pool();
  MutexLock poolLock(&pool.mutex);
  int count = 0;
  for (Handoff* h : pool.all) {
    MutexLock lock(&h->mutex);
    if (h->state == Handoff::kPending && h->target == target) ++count;
  }
  return count;
}

void PostToUiThread(std::function<void()> fn) {
  auto* node = new QueueNode;
  node->later = std::move(fn);
  RequestQueue& q = Queue();
  Queued queued;
  {
    MutexLock lock(&q.mutex);
    queued = Enqueue(q, node);
    if (queued == Queued::kRefused) delete node;
  }
  if (queued == Queued::kSeenByUi) Announce(q);
}

}  // namespace platform

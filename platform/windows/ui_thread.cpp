#include "ui_thread.h"

#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <algorithm>
#include <atomic>
#include <cstdint>
#include <deque>

#include "mutex.h"
#include "window_registry.h"

namespace platform {
namespace {

thread_local bool t_onUiThread = false;
std::atomic<bool> g_serving{false};

// One per thread that has made a request, reused for all its requests and
// never freed: an event still queued for an old request can always look at
// it, and its generation tells it the request is over.
struct Handoff {
  enum State { kIdle, kPending, kRunning, kDone };

  Mutex mutex;
  std::uint64_t generation GUARDED_BY(mutex) = 0;
  State state GUARDED_BY(mutex) = kIdle;
  HWND target GUARDED_BY(mutex) = nullptr;
  UiCall call GUARDED_BY(mutex) = nullptr;
  void* context GUARDED_BY(mutex) = nullptr;
  LRESULT result GUARDED_BY(mutex) = 0;

  std::atomic<std::uint32_t> finished{0};  // the requester sleeps on this word

  void Finish(LRESULT value) REQUIRES(mutex) {
    result = value;
    state = kDone;
    finished.store(1, std::memory_order_release);
  }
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

struct QueuedItem {
  Handoff* handoff = nullptr;
  std::uint64_t generation = 0;
  std::function<void()> later;
};

const QEvent::Type kServeEvent = static_cast<QEvent::Type>(QEvent::registerEventType());

class Dispatcher : public QObject {
 public:
  bool event(QEvent* e) override;
};

struct RequestQueue {
  Mutex mutex;
  std::deque<QueuedItem> items GUARDED_BY(mutex);
  bool eventPosted GUARDED_BY(mutex) = false;
  Dispatcher* dispatcher GUARDED_BY(mutex) = nullptr;
};
RequestQueue& Queue() {
  static RequestQueue* queue = new RequestQueue;
  return *queue;
}

// The event is made here, under the lock, so the UI thread that frees it is
// ordered after its making.
void PostServeEvent(RequestQueue& q) REQUIRES(q.mutex) {
  q.eventPosted = true;
  QCoreApplication::postEvent(q.dispatcher, new QEvent(kServeEvent));
}

bool Enqueue(QueuedItem item) {
  RequestQueue& q = Queue();
  MutexLock lock(&q.mutex);
  if (!q.dispatcher) return false;
  q.items.push_back(std::move(item));
  if (!q.eventPosted) PostServeEvent(q);
  return true;
}

void Serve(QueuedItem& item) {
  if (item.later) {
    item.later();
    return;
  }
  Handoff* h = item.handoff;
  HWND target;
  UiCall call;
  void* context;
  {
    MutexLock lock(&h->mutex);
    if (h->generation != item.generation || h->state != Handoff::kPending) return;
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
  h->finished.notify_one();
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
  if (q.items.empty()) {
    q.eventPosted = false;
    q.mutex.Unlock();
    return true;
  }
  QueuedItem item = std::move(q.items.front());
  q.items.pop_front();
  // One item per event: should this one open a nested loop, the next is
  // served inside it.
  if (q.items.empty())
    q.eventPosted = false;
  else
    PostServeEvent(q);
  q.mutex.Unlock();
  Serve(item);
  return true;
}

// A request is usually answered within a few microseconds; spinning that
// long before sleeping saves the requester a wake-up on the way back.
constexpr int kSpinRounds = 4000;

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
    if (cancelled) h->finished.notify_one();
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
    q.items.clear();
    delete q.dispatcher;
    q.dispatcher = nullptr;
    q.eventPosted = false;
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
  QueuedItem item;
  item.handoff = h;
  item.generation = generation;
  if (!Enqueue(std::move(item))) {
    MutexLock lock(&h->mutex);
    h->state = Handoff::kIdle;
    return 0;
  }
  for (int i = 0; i < kSpinRounds && !h->finished.load(std::memory_order_acquire); ++i) {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#endif
  }
  while (!h->finished.load(std::memory_order_acquire)) h->finished.wait(0, std::memory_order_acquire);
  MutexLock lock(&h->mutex);
  h->state = Handoff::kIdle;
  return h->result;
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
  QueuedItem item;
  item.later = std::move(fn);
  Enqueue(std::move(item));
}

}  // namespace platform

#include "ui_thread.h"

#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <algorithm>
#include <atomic>
#include <cstdint>
#include <deque>
#include <mutex>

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

  std::mutex mutex;  // guards the fields below
  std::uint64_t generation = 0;
  State state = kIdle;
  HWND target = nullptr;
  UiCall call = nullptr;
  void* context = nullptr;
  LRESULT result = 0;

  std::atomic<std::uint32_t> finished{0};  // the requester sleeps on this word

  void Finish(LRESULT value) {  // REQUIRES: mutex held
    result = value;
    state = kDone;
    finished.store(1, std::memory_order_release);
  }
};

struct HandoffPool {
  std::mutex mutex;
  std::vector<Handoff*> all;
  std::vector<Handoff*> spare;
};
HandoffPool& Pool() {
  static HandoffPool* pool = new HandoffPool;  // lives as long as the process
  return *pool;
}

struct ThreadHandoff {
  Handoff* handoff;
  ThreadHandoff() {
    HandoffPool& pool = Pool();
    std::lock_guard<std::mutex> lock(pool.mutex);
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
    std::lock_guard<std::mutex> lock(pool.mutex);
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
  std::mutex mutex;
  std::deque<QueuedItem> items;
  bool eventPosted = false;
  Dispatcher* dispatcher = nullptr;
};
RequestQueue& Queue() {
  static RequestQueue* queue = new RequestQueue;
  return *queue;
}

// REQUIRES: queue mutex held. The event is made here, under the lock, so the
// UI thread that frees it is ordered after its making.
void PostServeEvent(RequestQueue& q) {
  q.eventPosted = true;
  QCoreApplication::postEvent(q.dispatcher, new QEvent(kServeEvent));
}

bool Enqueue(QueuedItem item) {
  RequestQueue& q = Queue();
  std::lock_guard<std::mutex> lock(q.mutex);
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
    std::lock_guard<std::mutex> lock(h->mutex);
    if (h->generation != item.generation || h->state != Handoff::kPending) return;
    h->state = Handoff::kRunning;
    target = h->target;
    call = h->call;
    context = h->context;
  }
  LRESULT result = 0;
  if (!target || IsLiveWindow(target)) result = call(context);
  {
    std::lock_guard<std::mutex> lock(h->mutex);
    h->Finish(result);
  }
  h->finished.notify_one();
}

bool Dispatcher::event(QEvent* e) {
  QueuedItem item;
  {
    // Locked before the event is looked at: the requester made it under this
    // lock, and the toolkit's own hand-over is invisible to race detectors.
    RequestQueue& q = Queue();
    std::unique_lock<std::mutex> lock(q.mutex);
    if (e->type() != kServeEvent) {
      lock.unlock();
      return QObject::event(e);
    }
    if (q.items.empty()) {
      q.eventPosted = false;
      return true;
    }
    item = std::move(q.items.front());
    q.items.pop_front();
    // One item per event: should this one open a nested loop, the next is
    // served inside it.
    if (q.items.empty())
      q.eventPosted = false;
    else
      PostServeEvent(q);
  }
  Serve(item);
  return true;
}

// A request is usually answered within a few microseconds; spinning that
// long before sleeping saves the requester a wake-up on the way back.
constexpr int kSpinRounds = 4000;

void CancelWhere(bool (*gone)(HWND, const void*), const void* arg) {
  HandoffPool& pool = Pool();
  std::lock_guard<std::mutex> poolLock(pool.mutex);
  for (Handoff* h : pool.all) {
    bool cancelled = false;
    {
      std::lock_guard<std::mutex> lock(h->mutex);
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
  t_onUiThread = true;
  RequestQueue& q = Queue();
  {
    std::lock_guard<std::mutex> lock(q.mutex);
    q.dispatcher = new Dispatcher;
  }
  g_serving.store(true);
}

void StopServingRequests() {
  g_serving.store(false);
  RequestQueue& q = Queue();
  {
    std::lock_guard<std::mutex> lock(q.mutex);
    q.items.clear();
    delete q.dispatcher;
    q.dispatcher = nullptr;
    q.eventPosted = false;
  }
  CancelWhere([](HWND, const void*) { return true; }, nullptr);
}

bool OnUiThread() { return t_onUiThread; }

LRESULT CallOnUiThread(HWND target, UiCall call, void* context) {
  if (!g_serving.load(std::memory_order_acquire)) return 0;
  Handoff* h = t_handoff.handoff;
  std::uint64_t generation;
  {
    std::lock_guard<std::mutex> lock(h->mutex);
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
    std::lock_guard<std::mutex> lock(h->mutex);
    h->state = Handoff::kIdle;
    return 0;
  }
  QueuedItem item;
  item.handoff = h;
  item.generation = generation;
  if (!Enqueue(std::move(item))) {
    std::lock_guard<std::mutex> lock(h->mutex);
    h->state = Handoff::kIdle;
    return 0;
  }
  for (int i = 0; i < kSpinRounds && !h->finished.load(std::memory_order_acquire); ++i) {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#endif
  }
  while (!h->finished.load(std::memory_order_acquire)) h->finished.wait(0, std::memory_order_acquire);
  std::lock_guard<std::mutex> lock(h->mutex);
  h->state = Handoff::kIdle;
  return h->result;
}

void CancelRequestsFor(const std::vector<HWND>& gone) {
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
  std::lock_guard<std::mutex> poolLock(pool.mutex);
  int count = 0;
  for (Handoff* h : pool.all) {
    std::lock_guard<std::mutex> lock(h->mutex);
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

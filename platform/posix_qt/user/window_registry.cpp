// Every window by handle, every live CWnd object, and the messages
// delivered to them: SendMessage from any thread, Deliver on the UI thread.
#include "window_registry.h"

#include <QWidget>

#include <cstdint>
#include <map>
#include <unordered_map>

#include "default_window_proc.h"
#include "dialog_window.h"
#include "mutex.h"
#include "ui_thread.h"

namespace platform {
namespace {

// The mutex guards the tables, not the records they point to. Records are added, removed and
// looked up on the UI thread only, so a pointer found there stays usable after the lock is
// released, until the window is removed.
struct Registry {
  Mutex mutex;
  std::uintptr_t lastHandle GUARDED_BY(mutex) = 0x10000;
  std::map<HWND, WindowRec*> windows GUARDED_BY(mutex);  // ordered: handles grow with creation
  std::unordered_map<const QObject*, WindowRec*> widgets GUARDED_BY(mutex);
  // A null handle means a live object without a window; no entry means an unknown or destroyed
  // object.
  std::unordered_map<const CWnd*, HWND> objects GUARDED_BY(mutex);
};

Registry& TheRegistry() {
  static Registry* registry = new Registry;  // CWnd objects may outlive static destruction
  return *registry;
}

}  // namespace

HWND NewWindowHandle() {
  Registry& r = TheRegistry();
  MutexLock lock(&r.mutex);
  // Counts up and never goes back, so a handle is not reused: the first is 0x10004, the next
  // 0x10008.
  r.lastHandle += 4;
  return reinterpret_cast<HWND>(r.lastHandle);
}

// rec must already hold its handle, and its widget and object if it has them, as these are the
// keys. The registry stores the pointer and does not own rec.
void AddWindow(WindowRec* rec) {
  PLATFORM_REQUIRE_UI_THREAD("AddWindow");
  Registry& r = TheRegistry();
  {
    MutexLock lock(&r.mutex);
    r.windows[rec->hwnd] = rec;
    if (rec->widget) r.widgets[rec->widget] = rec;
    if (rec->wnd) r.objects[rec->wnd] = rec->hwnd;
  }
  if (rec->wnd) rec->wnd->m_hWnd = rec->hwnd;
}

// Undoes AddWindow. rec->wnd must be null or a live object, since its m_hWnd is read here.
void RemoveWindow(WindowRec* rec) {
  PLATFORM_REQUIRE_UI_THREAD("RemoveWindow");
  Registry& r = TheRegistry();
  {
    MutexLock lock(&r.mutex);
    r.windows.erase(rec->hwnd);
    if (rec->widget) r.widgets.erase(rec->widget);
    if (rec->wnd) {
      auto it = r.objects.find(rec->wnd);
      // The object's entry stays, as the object lives on without a window. It is cleared only if
      // it still names this window, so an object that has since been given another one keeps that.
      if (it != r.objects.end() && it->second == rec->hwnd) it->second = nullptr;
    }
  }
  if (rec->wnd && rec->wnd->m_hWnd == rec->hwnd) rec->wnd->m_hWnd = nullptr;
}

WindowRec* FindWindowRec(HWND hWnd) {
  PLATFORM_REQUIRE_UI_THREAD("FindWindowRec");
  if (!hWnd) return nullptr;
  Registry& r = TheRegistry();
  MutexLock lock(&r.mutex);
  auto it = r.windows.find(hWnd);
  return it == r.windows.end() ? nullptr : it->second;
}

WindowRec* FindWidgetRec(const QObject* widget) {
  PLATFORM_REQUIRE_UI_THREAD("FindWidgetRec");
  Registry& r = TheRegistry();
  MutexLock lock(&r.mutex);
  auto it = r.widgets.find(widget);
  return it == r.widgets.end() ? nullptr : it->second;
}

// Works on any thread, but off the UI thread the window may go right after the answer.
bool IsLiveWindow(HWND hWnd) {
  if (!hWnd) return false;
  Registry& r = TheRegistry();
  MutexLock lock(&r.mutex);
  return r.windows.count(hWnd) != 0;
}

void RegisterWnd(const CWnd* wnd) {
  Registry& r = TheRegistry();
  MutexLock lock(&r.mutex);
  r.objects[wnd] = nullptr;
}

// Removes only the object's entry; a window record that names wnd is not changed.
void UnregisterWnd(const CWnd* wnd) {
  Registry& r = TheRegistry();
  MutexLock lock(&r.mutex);
  r.objects.erase(wnd);
}

// Uses the address only as a key and never reads through it, so a pointer to a destroyed object
// may be passed. Null covers both no such object and no window.
HWND WndHandle(const CWnd* wnd) {
  Registry& r = TheRegistry();
  MutexLock lock(&r.mutex);
  auto it = r.objects.find(wnd);
  return it == r.objects.end() ? nullptr : it->second;
}

// Goes from object to handle to record under one lock, so both tables are seen in the same state.
WindowRec* WndRecord(const CWnd* wnd) {
  PLATFORM_REQUIRE_UI_THREAD("WndRecord");
  Registry& r = TheRegistry();
  MutexLock lock(&r.mutex);
  auto it = r.objects.find(wnd);
  if (it == r.objects.end() || !it->second) return nullptr;
  auto w = r.windows.find(it->second);
  return w == r.windows.end() ? nullptr : w->second;
}


// Delivering a message to a window's object, and the commands controls and
// the dialog manager send to their dialog.
namespace {

struct CurrentMessageRecord {
  const CWnd* wnd = nullptr;
  UINT message = 0;
  WPARAM wParam = 0;
  LPARAM lParam = 0;
};
CurrentMessageRecord g_current;  // UI thread only

}  // namespace

WindowRec* ControlOf(DialogState* dialog, int id) {
  PLATFORM_REQUIRE_UI_THREAD("ControlOf");
  if (!dialog) return nullptr;
  // Compares the low 16 bits, which is what a WM_COMMAND carries: an id of -1 is found as 65535.
  // With duplicate ids the first control in the list wins.
  for (WindowRec* control : dialog->controls)
    if (static_cast<WORD>(control->id) == static_cast<WORD>(id)) return control;
  return nullptr;
}

LRESULT Deliver(WindowRec* rec, UINT message, WPARAM wParam, LPARAM lParam) {
  PLATFORM_REQUIRE_UI_THREAD("Deliver");
  if (!rec->wnd) return DefaultProc(rec, message, wParam, lParam);
  // Deliveries nest when a handler sends another message. The outer message is put back
  // afterwards, so CurrentMessage answers correctly for the rest of the outer handler. rec is not
  // read after WindowProc, which may have removed the window.
  const CurrentMessageRecord saved = g_current;
  g_current = CurrentMessageRecord{rec->wnd, message, wParam, lParam};
  const LRESULT result = rec->wnd->WindowProc(message, wParam, lParam);
  g_current = saved;
  return result;
}

// True only for the object of the innermost delivery. The thread is tested first, so g_current is
// not read elsewhere. On false the outputs are left as they were.
bool CurrentMessage(const CWnd* wnd, UINT& message, WPARAM& wParam, LPARAM& lParam) {
  if (!OnUiThread() || g_current.wnd != wnd || !wnd) return false;
  message = g_current.message;
  wParam = g_current.wParam;
  lParam = g_current.lParam;
  return true;
}

void NotifyParent(WindowRec* control, WORD code) {
  PLATFORM_REQUIRE_UI_THREAD("NotifyParent");
  WindowRec* dialog = FindWindowRec(control->parent);
  if (!dialog) return;
  // The id goes in the low word and the code in the high word: id 1001 with code 0x300 gives
  // 0x030003E9.
  Deliver(dialog, WM_COMMAND, MAKEWPARAM(control->id, code), reinterpret_cast<LPARAM>(control->hwnd));
}

void SendDialogCommand(HWND hwnd, int id) {
  PLATFORM_REQUIRE_UI_THREAD("SendDialogCommand");
  WindowRec* rec = FindWindowRec(hwnd);
  if (!rec || !rec->dialog) return;
  WindowRec* control = ControlOf(rec->dialog, id);
  // A disabled control blocks the command, but a missing one does not: the dialog then gets it
  // with a null control handle, so an id without a button still works.
  if (control && !control->widget->isEnabled()) return;
  Deliver(rec, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(control ? control->hwnd : nullptr));
}

}  // namespace platform

// From any thread: the window's object handles the message on the UI
// thread, and a window that has gone (or goes while the call waits) gives 0.
LRESULT SendMessage(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam) {
  using namespace platform;
  // On the UI thread this runs the handler directly, nested in the caller. A result of 0 may also
  // be the handler's own, so it does not prove that the window has gone.
  return WithHandle(hWnd, [&](WindowRec* rec) { return Deliver(rec, Msg, wParam, lParam); });
}

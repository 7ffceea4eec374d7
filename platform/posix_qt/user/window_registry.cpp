#include "window_registry.h"

#include <QWidget>

#include <cstdint>
#include <map>
#include <unordered_map>

#include "mutex.h"
#include "ui_thread.h"

namespace platform {
namespace {

struct Registry {
  Mutex mutex;
  std::uintptr_t lastHandle GUARDED_BY(mutex) = 0x10000;
  std::map<HWND, WindowRec*> windows GUARDED_BY(mutex);  // ordered: handles grow with creation
  std::unordered_map<const QObject*, WindowRec*> widgets GUARDED_BY(mutex);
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
  r.lastHandle += 4;
  return reinterpret_cast<HWND>(r.lastHandle);
}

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

void RemoveWindow(WindowRec* rec) {
  PLATFORM_REQUIRE_UI_THREAD("RemoveWindow");
  Registry& r = TheRegistry();
  {
    MutexLock lock(&r.mutex);
    r.windows.erase(rec->hwnd);
    if (rec->widget) r.widgets.erase(rec->widget);
    if (rec->wnd) {
      auto it = r.objects.find(rec->wnd);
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

void UnregisterWnd(const CWnd* wnd) {
  Registry& r = TheRegistry();
  MutexLock lock(&r.mutex);
  r.objects.erase(wnd);
}

HWND WndHandle(const CWnd* wnd) {
  Registry& r = TheRegistry();
  MutexLock lock(&r.mutex);
  auto it = r.objects.find(wnd);
  return it == r.objects.end() ? nullptr : it->second;
}

WindowRec* WndRecord(const CWnd* wnd) {
  PLATFORM_REQUIRE_UI_THREAD("WndRecord");
  Registry& r = TheRegistry();
  MutexLock lock(&r.mutex);
  auto it = r.objects.find(wnd);
  if (it == r.objects.end() || !it->second) return nullptr;
  auto w = r.windows.find(it->second);
  return w == r.windows.end() ? nullptr : w->second;
}

}  // namespace platform

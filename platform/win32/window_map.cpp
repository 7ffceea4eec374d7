/*
 * Ties window and menu handles to their class objects for the whole process, under one lock.
 * Attach records an object the caller owns together with its former window procedure, and Detach
 * undoes that when the window goes. ObjectFor answers with the attached object, or makes and keeps
 * one for a window that has none. The set of live objects, fed by NoteConstructed and
 * NoteDestroyed, tells whether a pointer may still be followed.
 */
#include "window_map.h"

#include <memory>
#include <mutex>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace win32 {
namespace {

struct Attached {
  CWnd* wnd;
  WNDPROC origProc;
  bool modal;
};

// Created once and never destroyed: a worker may still call in while the
// process runs its static destructors on the way out.
struct Map {
  // Recursive, so a thread that holds it can call another of these functions without deadlock.
  std::recursive_mutex mutex;
  std::unordered_set<const CWnd*> live;
  std::unordered_map<HWND, Attached> attached;
  // Controls' objects, by window; an object whose window went stays alive
  // (with no handle) in `retired`, since a caller may still hold it.
  std::unordered_map<HWND, std::unique_ptr<CWnd>> controls;
  std::vector<std::unique_ptr<CWnd>> retired;
  std::unordered_map<HMENU, std::unique_ptr<CMenu>> menus;
};

Map& TheMap() {
  static Map* map = new Map;
  return *map;
}

// A class name too long for the buffer is cut to 15 characters, which still cannot equal "Edit".
bool IsEditClass(HWND hWnd) {
  char cClass[16] = "";
  ::GetClassNameA(hWnd, cClass, sizeof(cClass));
  return lstrcmpiA(cClass, "Edit") == 0;
}

}  // namespace

void NoteConstructed(CWnd* pWnd) {
  Map& map = TheMap();
  std::lock_guard<std::recursive_mutex> lock(map.mutex);
  map.live.insert(pWnd);
}

void NoteDestroyed(CWnd* pWnd) {
  Map& map = TheMap();
  std::lock_guard<std::recursive_mutex> lock(map.mutex);
  map.live.erase(pWnd);
}

// Looks the pointer up before following it, so an object already noted as destroyed gives NULL
// instead of a read of freed memory.
HWND HandleOf(const CWnd* pWnd) {
  if (pWnd == NULL) return NULL;
  Map& map = TheMap();
  std::lock_guard<std::recursive_mutex> lock(map.mutex);
  return map.live.count(pWnd) ? pWnd->m_hWnd : NULL;
}

void Attach(CWnd* pWnd, HWND hWnd, WNDPROC origProc, bool modal) {
  Map& map = TheMap();
  std::lock_guard<std::recursive_mutex> lock(map.mutex);
  pWnd->m_hWnd = hWnd;
  map.attached[hWnd] = Attached{pWnd, origProc, modal};
}

void Detach(HWND hWnd) {
  Map& map = TheMap();
  std::lock_guard<std::recursive_mutex> lock(map.mutex);
  auto it = map.attached.find(hWnd);
  if (it != map.attached.end()) {
    // The entry does not own its object, which may have been destroyed before its window; only a
    // live one is written to.
    if (map.live.count(it->second.wnd)) it->second.wnd->m_hWnd = NULL;
    map.attached.erase(it);
  }
  // The controls went with their dialog (they are destroyed first).
  for (auto c = map.controls.begin(); c != map.controls.end();) {
    // The sweep also takes controls of other parents whose windows are gone, so a reused handle
    // does not find an old object.
    if (!::IsWindow(c->first) || ::GetParent(c->first) == hWnd) {
      c->second->m_hWnd = NULL;
      map.retired.push_back(std::move(c->second));
      c = map.controls.erase(c);
    } else {
      ++c;
    }
  }
}

CWnd* AttachedTo(HWND hWnd) {
  Map& map = TheMap();
  std::lock_guard<std::recursive_mutex> lock(map.mutex);
  auto it = map.attached.find(hWnd);
  return it == map.attached.end() ? NULL : it->second.wnd;
}

WNDPROC OriginalProc(HWND hWnd) {
  Map& map = TheMap();
  std::lock_guard<std::recursive_mutex> lock(map.mutex);
  auto it = map.attached.find(hWnd);
  return it == map.attached.end() ? NULL : it->second.origProc;
}

bool IsModal(HWND hWnd) {
  Map& map = TheMap();
  std::lock_guard<std::recursive_mutex> lock(map.mutex);
  auto it = map.attached.find(hWnd);
  return it != map.attached.end() && it->second.modal;
}

// Repeated calls for one window give the same pointer until Detach retires it; the map owns the
// objects made here, so callers must not delete them.
CWnd* ObjectFor(HWND hWnd) {
  if (hWnd == NULL || !::IsWindow(hWnd)) return NULL;
  Map& map = TheMap();
  std::lock_guard<std::recursive_mutex> lock(map.mutex);
  auto it = map.attached.find(hWnd);
  if (it != map.attached.end()) return it->second.wnd;
  auto c = map.controls.find(hWnd);
  if (c != map.controls.end()) return c->second.get();
  std::unique_ptr<CWnd> control(IsEditClass(hWnd) ? new CEdit : new CWnd);
  control->m_hWnd = hWnd;
  CWnd* pControl = control.get();
  map.controls.emplace(hWnd, std::move(control));
  return pControl;
}

CMenu* MenuFor(HMENU hMenu) {
  if (hMenu == NULL) return NULL;
  Map& map = TheMap();
  std::lock_guard<std::recursive_mutex> lock(map.mutex);
  // The lookup inserts an empty slot for a new handle, filled just below.
  auto& slot = map.menus[hMenu];
  if (!slot) {
    slot.reset(new CMenu);
    slot->m_hMenu = hMenu;
  }
  return slot.get();
}

}  // namespace win32

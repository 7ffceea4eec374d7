#include "modal_watch.h"

#include <map>

#include "ui_thread.h"
#include "window_registry.h"

namespace platform {
namespace {

struct Watchers {
  int lastId = 0;
  std::map<int, std::function<void(HWND)>> byId;  // in the order added
};
Watchers& TheWatchers() {  // UI thread only
  static Watchers* watchers = new Watchers;
  return *watchers;
}

}  // namespace

int AddModalWatcher(std::function<void(HWND window)> watcher) {
  PLATFORM_REQUIRE_UI_THREAD("AddModalWatcher");
  Watchers& w = TheWatchers();
  w.byId[++w.lastId] = std::move(watcher);
  return w.lastId;
}

void RemoveModalWatcher(int id) {
  PLATFORM_REQUIRE_UI_THREAD("RemoveModalWatcher");
  TheWatchers().byId.erase(id);
}

void NoticeModalOpening(HWND window) {
  PLATFORM_REQUIRE_UI_THREAD("NoticeModalOpening");
  if (TheWatchers().byId.empty()) return;
  // Queued now, served by the next loop to run: the window's own.
  PostToUiThread([window] {
    std::vector<int> ids;
    for (const auto& entry : TheWatchers().byId) ids.push_back(entry.first);
    for (int id : ids) {
      if (!IsLiveWindow(window)) return;
      auto it = TheWatchers().byId.find(id);  // a watcher may remove another
      if (it == TheWatchers().byId.end()) continue;
      const std::function<void(HWND)> watcher = it->second;
      watcher(window);
    }
  });
}

}  // namespace platform

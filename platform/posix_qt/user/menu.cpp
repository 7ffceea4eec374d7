// CMenu over a table of item lists, one per menu handle. Menus are plain data
// here; only the system menu turns one into a popup (system_menu.cpp).
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "menu_items.h"
#include "mutex.h"
#include "qt_text.h"

namespace platform {
namespace {

// Each menu's items live here and not in its CMenu, so code that has just the handle can read them
// under the lock.
struct MenuTable {
  Mutex mutex;
  std::uintptr_t lastHandle GUARDED_BY(mutex) = 0x20000;
  std::map<HMENU, std::vector<MenuItem>> menus GUARDED_BY(mutex);
};
MenuTable& Menus() {
  // Never deleted, so a CMenu destroyed late, during static destruction, still finds the table and
  // its mutex.
  static MenuTable* table = new MenuTable;
  return *table;
}

}  // namespace

// Returning a copy lets callers go through the items without the lock while another thread
// appends.
std::vector<MenuItem> ItemsOf(HMENU menu) {
  MenuTable& t = Menus();
  MutexLock lock(&t.mutex);
  auto it = t.menus.find(menu);
  return it == t.menus.end() ? std::vector<MenuItem>() : it->second;
}

}  // namespace platform

using namespace platform;

CMenu::CMenu() {
  MenuTable& t = Menus();
  MutexLock lock(&t.mutex);
  // Handles step by 4, the first being 0x20004, and are not reused, so a stale one finds no menu.
  t.lastHandle += 4;
  m_hMenu = reinterpret_cast<HMENU>(t.lastHandle);
  // Indexing inserts an empty list; AppendMenu fails for a handle without an entry.
  t.menus[m_hMenu];
}

CMenu::~CMenu() {
  MenuTable& t = Menus();
  MutexLock lock(&t.mutex);
  t.menus.erase(m_hMenu);
}

BOOL CMenu::AppendMenu(UINT nFlags, UINT_PTR nIDNewItem, LPCTSTR lpszNewItem) {
  MenuItem item{nFlags, 0, std::string()};
  if (!(nFlags & MF_SEPARATOR)) {
    if (!lpszNewItem) return FALSE;
    item.id = static_cast<UINT>(nIDNewItem);
    item.text = lpszNewItem;
  }
  MenuTable& t = Menus();
  MutexLock lock(&t.mutex);
  auto it = t.menus.find(m_hMenu);
  if (it == t.menus.end()) return FALSE;
  it->second.push_back(std::move(item));
  return TRUE;
}

UINT CMenu::GetMenuItemCount() const { return static_cast<UINT>(ItemsOf(m_hMenu).size()); }

UINT CMenu::GetMenuItemID(int nPos) const {
  const std::vector<MenuItem> items = ItemsOf(m_hMenu);
  // A position out of range gives the largest UINT, while a separator gives 0.
  if (nPos < 0 || nPos >= static_cast<int>(items.size())) return static_cast<UINT>(-1);
  return (items[nPos].flags & MF_SEPARATOR) ? 0 : items[nPos].id;
}

int CMenu::GetMenuString(UINT nIDItem, LPTSTR lpString, int nMaxCount, UINT nFlags) const {
  const std::vector<MenuItem> items = ItemsOf(m_hMenu);
  const MenuItem* found = nullptr;
  if (nFlags & MF_BYPOSITION) {
    if (nIDItem < items.size()) found = &items[nIDItem];
  } else {
    // Of several items with the same id the first one wins; separators, stored with id 0, are
    // passed over.
    for (const MenuItem& item : items)
      if (!(item.flags & MF_SEPARATOR) && item.id == nIDItem) found = found ? found : &item;
  }
  if (!found) return 0;
  if (!lpString) return static_cast<int>(found->text.size());
  return CopyText(found->text, lpString, nMaxCount);
}

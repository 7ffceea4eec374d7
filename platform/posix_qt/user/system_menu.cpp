// The system menu: the standard commands, enabled as the window's state and
// styles allow, then what the program appended, shown as a popup.
#include <QAction>
#include <QMenu>
#include <QPointer>

#include "menu_items.h"
#include "qt_text.h"
#include "system_menu.h"
#include "ui_thread.h"
#include "window_placement.h"
#include "window_registry.h"

namespace platform {
namespace {

// The popup pointer clears itself when Qt deletes the menu, but handle and owner keep their last
// values, so they count only while popup is set.
struct OpenMenu {
  QPointer<QMenu> popup;
  HMENU handle = nullptr;
  HWND owner = nullptr;
};
OpenMenu g_open;  // UI thread only

void Append(CMenu* menu, UINT id, const QString& text) { menu->AppendMenu(MF_STRING, id, ToCp1250(text).c_str()); }

// The standard commands as a Slovak system names them. A window with a
// minimise or maximise box has them all, Size greyed while its frame is
// fixed; a plain dialog box has Move and Close.
void FillStandard(CMenu* menu, DWORD style) {
  const bool boxes = style & (WS_MINIMIZEBOX | WS_MAXIMIZEBOX);
  if (boxes) Append(menu, SC_RESTORE, QStringLiteral("&Obnoviť"));
  Append(menu, SC_MOVE, QStringLiteral("&Premiestniť"));
  // A sizing border alone is enough for Size, so a resizable dialog without boxes gets Move, Size
  // and Close.
  if (boxes || (style & WS_THICKFRAME)) Append(menu, SC_SIZE, QStringLiteral("&Veľkosť"));
  if (boxes) {
    Append(menu, SC_MINIMIZE, QStringLiteral("Mi&nimalizovať"));
    Append(menu, SC_MAXIMIZE, QStringLiteral("Ma&ximalizovať"));
  }
  menu->AppendMenu(MF_SEPARATOR);
  Append(menu, SC_CLOSE, QStringLiteral("&Zavrieť\tAlt+F4"));
}

// Flags the program set to grey an item win over the window's state. A maximised window with both
// boxes, for example, keeps Restore and Minimise but loses Move, Size and Maximise.
bool EnabledNow(const DialogState* dialog, const MenuItem& item) {
  if (item.flags & (MF_GRAYED | MF_DISABLED)) return false;
  const DWORD style = dialog->rec->style;
  const bool minimized = IsWindowMinimized(dialog);
  const bool maximized = IsWindowMaximized(dialog);
  switch (item.id) {
    case SC_RESTORE: return minimized || maximized;
    case SC_MOVE: return !maximized;
    case SC_SIZE: return !minimized && !maximized && (style & WS_THICKFRAME);
    case SC_MINIMIZE: return !minimized && (style & WS_MINIMIZEBOX);
    case SC_MAXIMIZE: return !maximized && (style & WS_MAXIMIZEBOX);
    // Close and the program's own entries depend on their flags alone.
    default: return true;
  }
}

}  // namespace

CMenu* SystemMenuOf(DialogState* dialog, bool revert) {
  PLATFORM_REQUIRE_UI_THREAD("SystemMenuOf");
  if (!(dialog->rec->style & WS_SYSMENU)) return nullptr;
  if (revert) {
    // Pointers from earlier calls dangle after this; the next call without revert builds a fresh
    // menu from the style at that time.
    delete dialog->systemMenu;
    dialog->systemMenu = nullptr;
    return nullptr;
  }
  if (!dialog->systemMenu) {
    dialog->systemMenu = new CMenu;
    FillStandard(dialog->systemMenu, dialog->rec->style);
  }
  return dialog->systemMenu;
}

void OpenSystemMenuAt(HWND hwnd, const QPoint& globalPos) {
  PLATFORM_REQUIRE_UI_THREAD("OpenSystemMenuAt");
  DialogState* dialog = DialogOf(hwnd);
  if (!dialog) return;
  CMenu* menu = SystemMenuOf(dialog, false);
  if (!menu) return;
  // Closed before g_open is overwritten, since afterwards nothing here could reach the older
  // popup.
  if (g_open.popup) g_open.popup->close();
  auto* popup = new QMenu(dialog->widget);
  popup->setAttribute(Qt::WA_DeleteOnClose);
  for (const MenuItem& item : ItemsOf(menu->m_hMenu)) {
    if (item.flags & MF_SEPARATOR) {
      popup->addSeparator();
      continue;
    }
    QAction* action = popup->addAction(FromCp1250(item.text));
    action->setData(item.id);
    action->setEnabled(EnabledNow(dialog, item));
    if (item.id == SC_CLOSE) popup->setDefaultAction(action);
    const UINT id = item.id;
    // Captures the handle and not the dialog, which may be gone when the posted call runs; the
    // lookup then finds no record and the command is dropped.
    QObject::connect(action, &QAction::triggered, popup, [hwnd, id] {
      PostToUiThread([hwnd, id] {
        if (WindowRec* rec = FindWindowRec(hwnd)) Deliver(rec, WM_SYSCOMMAND, id, 0);
      });
    });
  }
  g_open.popup = popup;
  g_open.handle = menu->m_hMenu;
  g_open.owner = hwnd;
  popup->popup(globalPos);
}

void CloseSystemMenuOf(HWND hwnd) {
  PLATFORM_REQUIRE_UI_THREAD("CloseSystemMenuOf");
  // The owner check leaves another window's menu open.
  if (g_open.owner == hwnd && g_open.popup) g_open.popup->close();
}

HMENU OpenMenuHandle() {
  PLATFORM_REQUIRE_UI_THREAD("OpenMenuHandle");
  // Qt deletes a closed popup only later, from the event loop, so a set pointer alone does not
  // mean the menu is still showing.
  return (g_open.popup && g_open.popup->isVisible()) ? g_open.handle : nullptr;
}

QMenu* OpenMenuPopup(HMENU menu) {
  PLATFORM_REQUIRE_UI_THREAD("OpenMenuPopup");
  // Without the null test, a null menu would match the null that OpenMenuHandle returns when
  // nothing is open.
  return (menu && menu == OpenMenuHandle()) ? g_open.popup.data() : nullptr;
}

}  // namespace platform

// Static message maps: each class's table of rows, then its base's; how a
// window's messages and commands reach them.
#include "afxwin.h"

CCmdTarget::CCmdTarget() = default;
CCmdTarget::~CCmdTarget() = default;

const AFX_MSGMAP* CCmdTarget::GetThisMessageMap() {
  static const AFX_MSGMAP_ENTRY entries[] = {{0, 0, 0, 0, nullptr}};
  static const AFX_MSGMAP map = {nullptr, &entries[0]};
  return &map;
}

const AFX_MSGMAP* CCmdTarget::GetMessageMap() const { return GetThisMessageMap(); }

static bool RowMatches(const AFX_MSGMAP_ENTRY& row, UINT message, WPARAM wParam) {
  if (row.nMessage != message) return false;
  if (message != WM_COMMAND) return true;
  // A command row names a notification code and a range of identifiers;
  // identifiers travel in 16 bits, so IDC_STATIC (-1) is 0xFFFF there.
  const WORD id = LOWORD(wParam);
  return row.nCode == HIWORD(wParam) && static_cast<WORD>(row.nID) <= id &&
         id <= static_cast<WORD>(row.nLastID);
}

BOOL CCmdTarget::DispatchToMap(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) {
  for (const AFX_MSGMAP* map = GetMessageMap(); map;
       map = map->pfnGetBaseMap ? map->pfnGetBaseMap() : nullptr) {
    for (const AFX_MSGMAP_ENTRY* row = map->lpEntries; row && row->pfn; ++row) {
      if (!RowMatches(*row, message, wParam)) continue;
      const LRESULT result = row->pfn(this, wParam, lParam);
      if (pResult) *pResult = result;
      return TRUE;
    }
  }
  return FALSE;
}

LRESULT CWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_COMMAND) {
    if (OnCommand(wParam, lParam)) return 0;
    return DefWindowProc(message, wParam, lParam);
  }
  LRESULT result = 0;
  if (DispatchToMap(message, wParam, lParam, &result)) return result;
  return DefWindowProc(message, wParam, lParam);
}

BOOL CWnd::OnCommand(WPARAM wParam, LPARAM lParam) {
  LRESULT result = 0;
  if (DispatchToMap(WM_COMMAND, wParam, lParam, &result)) return TRUE;
  // A command the window does not handle goes to the application object.
  CWinApp* app = AfxGetApp();
  return (app && app->DispatchToMap(WM_COMMAND, wParam, lParam, &result)) ? TRUE : FALSE;
}

void CWnd::OnSysCommand(UINT nID, LPARAM lParam) { DefWindowProc(WM_SYSCOMMAND, nID, lParam); }

// CMenu and the device contexts: thin wrappers of the platform's handles.
#include <afxwin.h>

CMenu::CMenu() : m_hMenu(NULL) {}
// The menus the programs reach are their windows' system menus, which the
// window owns: the object never destroys its menu.
CMenu::~CMenu() = default;

BOOL CMenu::AppendMenu(UINT nFlags, UINT_PTR nIDNewItem, LPCTSTR lpszNewItem) {
  return ::AppendMenuA(m_hMenu, nFlags, nIDNewItem, lpszNewItem);
}

UINT CMenu::GetMenuItemCount() const {
  int count = ::GetMenuItemCount(m_hMenu);
  return count < 0 ? 0 : (UINT)count;
}

UINT CMenu::GetMenuItemID(int nPos) const { return ::GetMenuItemID(m_hMenu, nPos); }

int CMenu::GetMenuString(UINT nIDItem, LPTSTR lpString, int nMaxCount, UINT nFlags) const {
  return ::GetMenuStringA(m_hMenu, nIDItem, lpString, nMaxCount, nFlags);
}

CDC::CDC() : m_hDC(NULL) {}
CDC::~CDC() = default;
HDC CDC::GetSafeHdc() const { return m_hDC; }
CDC::operator HDC() const { return m_hDC; }
BOOL CDC::DrawIcon(int x, int y, HICON hIcon) { return ::DrawIcon(m_hDC, x, y, hIcon); }

CPaintDC::CPaintDC(CWnd* pWnd) : m_hWnd(pWnd != NULL ? pWnd->GetSafeHwnd() : NULL), m_ps{} {
  if (m_hWnd != NULL) m_hDC = ::BeginPaint(m_hWnd, &m_ps);
}

CPaintDC::~CPaintDC() {
  if (m_hWnd != NULL) ::EndPaint(m_hWnd, &m_ps);
}

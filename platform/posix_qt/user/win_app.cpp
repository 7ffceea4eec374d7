// The program's icon and strings from its compiled resources (CWinApp's
// own logic is shared, classlib/win_app_common.cpp).
#include "afxwin.h"
#include "icons.h"
#include "resdata.h"

HICON CWinApp::LoadIcon(UINT nIDResource) const { return platform::IconFromResource(static_cast<int>(nIDResource)); }

BOOL CString::LoadString(UINT nID) {
  m_text.clear();
  const ResModule* module = GetResourceModule();
  if (!module) return FALSE;
  for (int i = 0; i < module->stringCount; ++i) {
    const ResString& s = module->strings[i];
    if (static_cast<UINT>(s.id) == nID && s.text) {
      m_text = s.text;
      return TRUE;
    }
  }
  return FALSE;
}

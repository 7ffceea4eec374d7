// CString::LoadString: a string of the compiled resource module.

#include "afxwin.h"
#include "resdata.h"

// The old text is cleared before the lookup, so a failed load leaves an empty string; an entry
// with null text counts as missing.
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

#include "appendlog.h"

void AppendLog(CWnd* pDialog, int logControlId, LPCTSTR text) {
  CEdit* pLog = dynamic_cast<CEdit*>(pDialog->GetDlgItem(logControlId));
  if (pLog == NULL) return;
  // The caret may be anywhere and text may be selected: an empty selection
  // at the end makes ReplaceSel an append.
  int len = pLog->GetWindowTextLength();
  pLog->SetSel(len, len, FALSE);
  pLog->ReplaceSel(text, FALSE);
}

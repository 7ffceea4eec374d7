// CWinApp::LoadIcon: the program's icon from the compiled resources.
#include "afxwin.h"
#include "icons.h"

HICON CWinApp::LoadIcon(UINT nIDResource) const { return platform::IconFromResource(static_cast<int>(nIDResource)); }

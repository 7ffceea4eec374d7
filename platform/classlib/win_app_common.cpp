// The application object: the one CWinApp of the program registers itself
// when it is constructed, during static initialisation. (LoadIcon reads the
// program's resources, which each realisation keeps its own way.)
#include <atomic>

#include "afxwin.h"

namespace {
std::atomic<CWinApp*> g_app{nullptr};
}

BEGIN_MESSAGE_MAP(CWinApp, CCmdTarget)
END_MESSAGE_MAP()

CWinApp::CWinApp(LPCTSTR lpszAppName)
    : m_pMainWnd(nullptr), m_pszAppName(lpszAppName), m_pszRegistryKey(nullptr), m_pszAppID(nullptr) {
  CWinApp* none = nullptr;
  g_app.compare_exchange_strong(none, this);
}

CWinApp::~CWinApp() {
  CWinApp* self = this;
  g_app.compare_exchange_strong(self, nullptr);
}

BOOL CWinApp::InitInstance() { return TRUE; }
int CWinApp::ExitInstance() { return 0; }

void CWinApp::SetRegistryKey(LPCTSTR lpszRegistryKey) {
  m_registryKey = lpszRegistryKey ? lpszRegistryKey : "";
  m_pszRegistryKey = m_registryKey.c_str();
}

void CWinApp::SetAppID(LPCTSTR lpcszAppID) {
  m_appID = lpcszAppID ? lpcszAppID : "";
  m_pszAppID = lpcszAppID ? m_appID.c_str() : nullptr;
}

void CWinApp::OnHelp() {}

CWinApp* AfxGetApp() { return g_app.load(); }

void AfxEnableControlContainer() {}

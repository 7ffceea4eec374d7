// The class library subset the programs are written in: application object,
// windows, dialogs from templates, controls, menus, painting, strings, and
// static message maps. One declaration, two realisations: over Qt 6 by
// platform/posix_qt/user (beside the stand-in's Win32 headers in platform/posix_qt/include)
// and over the real Win32 API by platform/win32 (beside the toolchain's
// headers). Nothing here names either.
//
// Threads: objects are created and destroyed on the UI thread. Every CWnd
// member may be called from any thread; from another thread it is a
// synchronous request served by the UI thread. On a CWnd whose window has
// gone, or whose object has been destroyed, a member does nothing and
// returns 0, NULL or FALSE at once, so a worker can never touch a dialog
// after it has gone.
#pragma once

#include <string>

#include <windows.h>
// Where the platform declares the common controls and the identifiers
// shared with resource scripts (IDC_STATIC, ID_HELP).
#include <commctrl.h>
#include <afxres.h>

#define afx_msg

class CCmdTarget;
class CWnd;
class CMenu;

// One row of a message map: a message, a notification code and a range of
// control or command identifiers, and the handler, called through a thunk
// that casts the target back to the class that declared the row.
typedef LRESULT (*AFX_PMSG_THUNK)(CCmdTarget* pTarget, WPARAM wParam, LPARAM lParam);
struct AFX_MSGMAP_ENTRY {
  UINT nMessage;
  UINT nCode;
  UINT nID;
  UINT nLastID;
  AFX_PMSG_THUNK pfn;  // null ends the table
};
struct AFX_MSGMAP {
  const AFX_MSGMAP* (*pfnGetBaseMap)();
  const AFX_MSGMAP_ENTRY* lpEntries;
};

#define DECLARE_MESSAGE_MAP()                   \
 protected:                                     \
  static const AFX_MSGMAP* GetThisMessageMap(); \
  const AFX_MSGMAP* GetMessageMap() const override;

#define BEGIN_MESSAGE_MAP(theClass, baseClass)                                            \
  const AFX_MSGMAP* theClass::GetMessageMap() const { return GetThisMessageMap(); }       \
  const AFX_MSGMAP* theClass::GetThisMessageMap() {                                       \
    typedef theClass ThisClass;                                                           \
    typedef baseClass TheBaseClass;                                                       \
    static_assert(sizeof(ThisClass) > 0);                                                 \
    static const AFX_MSGMAP_ENTRY _messageEntries[] = {
#define END_MESSAGE_MAP()                                                                 \
  { 0, 0, 0, 0, nullptr }                                                                 \
  }                                                                                       \
  ;                                                                                       \
  static const AFX_MSGMAP messageMap = {&TheBaseClass::GetThisMessageMap, &_messageEntries[0]}; \
  return &messageMap;                                                                     \
  }

#define AFX_MAP_THUNK(body) \
  [](CCmdTarget * pTarget, [[maybe_unused]] WPARAM wParam, [[maybe_unused]] LPARAM lParam) -> LRESULT { body }

// void OnSysCommand(UINT nID, LPARAM lParam)
#define ON_WM_SYSCOMMAND() \
  {WM_SYSCOMMAND, 0, 0, 0, AFX_MAP_THUNK(static_cast<ThisClass*>(pTarget)->OnSysCommand((UINT)wParam, lParam); return 0;)},
// void OnPaint()
#define ON_WM_PAINT() \
  {WM_PAINT, 0, 0, 0, AFX_MAP_THUNK(static_cast<ThisClass*>(pTarget)->OnPaint(); return 0;)},
// HCURSOR OnQueryDragIcon()
#define ON_WM_QUERYDRAGICON() \
  {WM_QUERYDRAGICON, 0, 0, 0, AFX_MAP_THUNK(return (LRESULT)static_cast<ThisClass*>(pTarget)->OnQueryDragIcon();)},
// void memberFxn(), for a push button's click
#define ON_BN_CLICKED(id, memberFxn)                                                                  \
  {WM_COMMAND, BN_CLICKED, (UINT)(id), (UINT)(id),                                                   \
   AFX_MAP_THUNK((static_cast<ThisClass*>(pTarget)->*static_cast<void (ThisClass::*)()>(memberFxn))(); \
                 return 0;)},
// void memberFxn(), for a command (menu, accelerator, ID_HELP)
#define ON_COMMAND(id, memberFxn)                                                                     \
  {WM_COMMAND, 0, (UINT)(id), (UINT)(id),                                                            \
   AFX_MAP_THUNK((static_cast<ThisClass*>(pTarget)->*static_cast<void (ThisClass::*)()>(memberFxn))(); \
                 return 0;)},
// LRESULT memberFxn(WPARAM, LPARAM)
#define ON_MESSAGE(message, memberFxn)                                                          \
  {(UINT)(message), 0, 0, 0,                                                                    \
   AFX_MAP_THUNK(return (static_cast<ThisClass*>(pTarget)->*                                    \
                         static_cast<LRESULT (ThisClass::*)(WPARAM, LPARAM)>(memberFxn))(wParam, lParam);)},

// Anything that has a message map.
class CCmdTarget {
 public:
  CCmdTarget();
  virtual ~CCmdTarget();
  CCmdTarget(const CCmdTarget&) = delete;
  CCmdTarget& operator=(const CCmdTarget&) = delete;

  // Looks for the first row for the message (and, for WM_COMMAND, its code
  // and identifier) in this class's map, then in each base's map in turn,
  // and calls its handler. TRUE when a row was found; its result goes to
  // *pResult.
  BOOL DispatchToMap(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult);

 protected:
  static const AFX_MSGMAP* GetThisMessageMap();
  virtual const AFX_MSGMAP* GetMessageMap() const;
};

// An 8-bit (CP1250) string.
class CString {
 public:
  CString();
  CString(LPCTSTR psz);
  CString(const CString& other);
  CString& operator=(const CString& other);
  CString& operator=(LPCTSTR psz);
  CString& operator+=(LPCTSTR psz);
  CString& operator+=(const CString& other);
  friend CString operator+(const CString& a, const CString& b);
  friend bool operator==(const CString& a, LPCTSTR b);
  friend bool operator==(const CString& a, const CString& b);

  // Loads string resource nID of the program. FALSE (and the string empty)
  // when there is none.
  BOOL LoadString(UINT nID);
  BOOL IsEmpty() const;
  int GetLength() const;
  void Empty();
  operator LPCTSTR() const;
  LPCTSTR GetString() const;

 private:
  std::string m_text;
};

class CRect : public RECT {
 public:
  CRect();
  CRect(int l, int t, int r, int b);
  int Width() const;
  int Height() const;
  operator LPRECT();
  operator LPCRECT() const;
};

class CDataExchange {
 public:
  CDataExchange(CWnd* pDlgWnd, BOOL bSaveAndValidate);
  BOOL m_bSaveAndValidate;
  CWnd* m_pDlgWnd;
};

// A window: a dialog or one of its controls. Objects for controls belong to
// their dialog and live as long as its window.
class CWnd : public CCmdTarget {
 public:
  CWnd();
  ~CWnd() override;

  HWND m_hWnd;
  HWND GetSafeHwnd() const;
  operator HWND() const;

  // The child control with that identifier (an edit control's object is a
  // CEdit), or NULL.
  CWnd* GetDlgItem(int nID) const;
  int GetDlgCtrlID() const;
  void SetWindowText(LPCTSTR lpszString);
  // At most nMaxCount - 1 characters and a terminating zero; the count copied.
  int GetWindowText(LPTSTR lpszStringBuf, int nMaxCount) const;
  int GetWindowTextLength() const;
  // Returns TRUE when the window was disabled before the call.
  BOOL EnableWindow(BOOL bEnable = TRUE);
  BOOL IsWindowEnabled() const;
  BOOL IsWindowVisible() const;
  CWnd* SetFocus();
  LRESULT SendMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0) const;
  int MessageBox(LPCTSTR lpszText, LPCTSTR lpszCaption = NULL, UINT nType = MB_OK) const;
  // The window's system menu (only for a window with WS_SYSMENU), or NULL.
  CMenu* GetSystemMenu(BOOL bRevert) const;
  HICON SetIcon(HICON hIcon, BOOL bBigIcon);
  HICON GetIcon(BOOL bBigIcon) const;
  BOOL IsIconic() const;
  BOOL IsZoomed() const;
  void GetClientRect(LPRECT lpRect) const;
  void GetWindowRect(LPRECT lpRect) const;
  BOOL DestroyWindow();

  // Delivers a message to this window's handlers on the UI thread: the
  // message map first, then the platform's default handling.
  virtual LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam);

 protected:
  // The platform's default handling of the message being handled now.
  LRESULT Default();
  virtual LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam);
  // Routes a command that this window's map does not handle (the
  // application object gets it next).
  virtual BOOL OnCommand(WPARAM wParam, LPARAM lParam);

  afx_msg void OnSysCommand(UINT nID, LPARAM lParam);
  afx_msg void OnPaint();
  afx_msg HCURSOR OnQueryDragIcon();

  DECLARE_MESSAGE_MAP()
};

class CEdit : public CWnd {
 public:
  // Selects characters nStartChar up to nEndChar (a line break counts as
  // the two characters "\r\n"; -1 as end means the end of the text) and
  // scrolls the caret into view unless bNoScroll.
  void SetSel(int nStartChar, int nEndChar, BOOL bNoScroll = FALSE);
  void GetSel(int& nStartChar, int& nEndChar) const;
  // Replaces the selection with the text ("\r\n" starts a new line).
  void ReplaceSel(LPCTSTR lpszNewText, BOOL bCanUndo = FALSE);
  int GetLineCount() const;
};

class CMenu {
 public:
  CMenu();
  ~CMenu();
  CMenu(const CMenu&) = delete;
  CMenu& operator=(const CMenu&) = delete;

  // Appends an item: MF_SEPARATOR, or MF_STRING with a command and its text
  // ('&' marks the mnemonic).
  BOOL AppendMenu(UINT nFlags, UINT_PTR nIDNewItem = 0, LPCTSTR lpszNewItem = NULL);
  UINT GetMenuItemCount() const;
  // The item's command, 0 for a separator, (UINT)-1 past the end.
  UINT GetMenuItemID(int nPos) const;
  // The item's text; the count copied.
  int GetMenuString(UINT nIDItem, LPTSTR lpString, int nMaxCount, UINT nFlags) const;

  HMENU m_hMenu;
};

class CDC {
 public:
  CDC();
  virtual ~CDC();
  HDC m_hDC;
  HDC GetSafeHdc() const;
  operator HDC() const;
  BOOL DrawIcon(int x, int y, HICON hIcon);
};

// A device context for painting a window inside its WM_PAINT handling.
class CPaintDC : public CDC {
 public:
  explicit CPaintDC(CWnd* pWnd);
  ~CPaintDC() override;

  // The window being painted, and the platform's record of this painting.
  HWND m_hWnd;
  PAINTSTRUCT m_ps;
};

class CDialog : public CWnd {
 public:
  explicit CDialog(UINT nIDTemplate, CWnd* pParentWnd = NULL);
  ~CDialog() override;

  // Creates the dialog from its template, calls OnInitDialog and runs the
  // modal loop until EndDialog; returns its result, or -1 when the template
  // is missing.
  virtual INT_PTR DoModal();
  // Creates the dialog modeless from its template and calls OnInitDialog;
  // it lives until DestroyWindow.
  BOOL Create(UINT nIDTemplate, CWnd* pParentWnd = NULL);
  void EndDialog(int nResult);

  // Return TRUE to give the focus to the first tab-stop control.
  virtual BOOL OnInitDialog();

  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

 protected:
  virtual void OnOK();
  virtual void OnCancel();
  virtual void DoDataExchange(CDataExchange* pDX);
  BOOL UpdateData(BOOL bSaveAndValidate = TRUE);
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

  UINT m_nIDHelp;
  UINT m_nIDTemplate;
  CWnd* m_pParentWnd;

  DECLARE_MESSAGE_MAP()
};

// The application. Exactly one global object of a class derived from it
// exists; the platform's main finds it, calls InitInstance, and ends the
// process when it returns FALSE.
class CWinApp : public CCmdTarget {
 public:
  explicit CWinApp(LPCTSTR lpszAppName = NULL);
  ~CWinApp() override;

  virtual BOOL InitInstance();
  virtual int ExitInstance();
  // The program's icon resource, at the standard size (all its images kept).
  HICON LoadIcon(UINT nIDResource) const;
  // Records the registry key name; nothing is stored there.
  void SetRegistryKey(LPCTSTR lpszRegistryKey);
  // Records the application's identity for the desktop shell, which groups
  // its windows under the program's entry and icon; set it before a window
  // shows (the application's constructor is the place). The stand-in's main
  // hands it to the desktop as the program's desktop file name, so it is
  // that file's name without ".desktop".
  void SetAppID(LPCTSTR lpcszAppID);

  CWnd* m_pMainWnd;
  LPCTSTR m_pszAppName;
  LPCTSTR m_pszRegistryKey;
  LPCTSTR m_pszAppID;

  // The help command: there is no help file, so it does nothing.
  afx_msg void OnHelp();

 private:
  std::string m_registryKey;
  std::string m_appID;

  DECLARE_MESSAGE_MAP()
};

CWinApp* AfxGetApp();
void AfxEnableControlContainer();

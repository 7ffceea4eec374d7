// Test support for the tests of every layer: runs the UI thread's event loop
// and drives windows as a user would, with the platform's own names and no
// widget-toolkit header. Link `platform_testmain`: its main creates the
// application (offscreen unless QT_QPA_PLATFORM says otherwise) on the main
// thread, which is then the UI thread, runs every test there, and fails a
// test that leaves a top-level window open.
//
// REQUIRES: every call is made on the UI thread (the test's own thread),
// except RunOnUiThreadLater, which any thread may call. All texts are CP1250.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "afxwin.h"

// Runs the UI event loop for ms milliseconds. TRUE.
BOOL PumpMessages(DWORD ms);
// Runs the UI event loop until done() returns true (checked at once and then
// every few milliseconds) or timeoutMs pass. TRUE when done() did. done()
// runs inside whatever loop is running then, so it may act there: dismiss a
// message box that a worker's call opened, for one.
BOOL PumpUntil(std::function<bool()> done, DWORD timeoutMs);
// Queues fn to run on the UI thread inside whatever event loop runs next,
// a modal one included (DoModal, a message box, a menu): so a test can act
// while DoModal blocks. Callable from any thread.
void RunOnUiThreadLater(std::function<void()> fn);

// Calls onOpen with the window each time a message box or a modal dialog
// opens, on the UI thread, from inside that window's own modal loop once it
// runs: a test reads and answers a box there, where a pump of its own could
// not (it cannot return while the box's loop runs). Until StopWatchingModal
// with the number returned.
int WatchModalOpening(std::function<void(HWND window)> onOpen);
void StopWatchingModal(int watch);

// Runs dlg modally and returns what DoModal returned. act runs inside its
// modal loop once the dialog is active (waited for up to 2 s) and should end
// it. When act records a failure, or the dialog is still open timeoutMs
// after act returned, the test fails (for the latter) and the dialog ends
// with -1, its message boxes dismissed first, so the test goes on to report.
INT_PTR RunModal(CDialog& dlg, std::function<void()> act, DWORD timeoutMs = 5000);

// The window that is active now, or NULL. A window becomes active shortly
// after it is shown, as the window system reports it: pump until it is.
// (The platform's own winuser.h declares it on Windows.)
#ifndef _WIN32
HWND GetActiveWindow();
#endif
// The topmost message box still open, or NULL.
HWND FindMessageBox();
// The box's text (its caption comes from GetWindowText); the count copied,
// at most n - 1 bytes and a terminating zero.
int GetMessageBoxText(HWND box, char* text, int n);
// Presses the box's OK button. FALSE when box is not an open message box.
BOOL DismissMessageBox(HWND box);

// Sends a key press and release to the focused control of the active window
// (or to the window itself when no control has the focus), through the
// same path as real input: the dialog manager sees it first.
// vk is one of the VK_ codes or an upper-case letter or digit.
void PressKey(int vk, BOOL shift = FALSE, BOOL alt = FALSE, BOOL ctrl = FALSE);
// Types the text into the focused control, one character at a time.
void TypeText(const char* cp1250);
// Clicks the button with the mouse. Returns only when the click's handling
// has returned, so a button that runs a modal dialog blocks here: act inside
// it with RunOnUiThreadLater.
void ClickButton(HWND button);
// Selects characters start up to end of an edit control with the keyboard
// (a line break counts two), as a user does: focus, Ctrl+Home, arrows.
void SelectText(HWND edit, int start, int end);
// TRUE while the window is minimised.
BOOL IsMinimized(HWND hWnd);
// Top-level windows that still exist (shown or hidden): dialogs, message
// boxes, menus. A finished test leaves none.
int CountTopLevelWindows();

// The system menu, as the user sees it while it is open.
struct MenuEntry {
  UINT id;           // command; 0 for a separator
  std::string text;  // with its '&' mnemonic
  BOOL enabled;
  BOOL separator;
};
// Opens the dialog's system menu as Alt+Space does. The menu that is open
// now (however it was opened), or NULL: FindOpenMenu.
HMENU OpenSystemMenu(HWND hDlg);
HMENU FindOpenMenu();
std::vector<MenuEntry> GetMenuEntries(HMENU menu);
// Chooses the entry with that command as a click would: the menu closes and
// its window gets WM_SYSCOMMAND with the command. FALSE when the menu is not
// open or the entry is missing or disabled.
BOOL ChooseMenuEntry(HMENU menu, UINT id);
// Closes the menu without choosing. FALSE when it is not open.
BOOL CloseMenu(HMENU menu);

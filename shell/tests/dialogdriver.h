// Driving the programs' dialogs in a test as their user would. Built on the
// platform's test support (afxtest.h: RunModal among it; the box answerer is
// in testowner.h); every wait is bounded.
// REQUIRES: UI thread (the test's own thread).
#pragma once

#include <afxtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

// Runs fn on the UI thread as soon as ready() holds, inside whatever loop
// runs then (a nested modal one included); checked again and again for at
// most timeoutMs, after which onTimeout runs instead: it should record the
// failure and close what fn would have closed.
void RunWhen(std::function<bool()> ready, std::function<void()> fn, DWORD timeoutMs,
             std::function<void()> onTimeout);

// The active window is a dialog or box with this caption.
bool ActiveCaptionIs(const char* caption);

std::string WindowText(HWND hWnd);
std::string ControlText(const CWnd& dlg, int id);
void SetControlText(const CWnd& dlg, int id, const std::string& text);
bool IsControlEnabled(const CWnd& dlg, int id);
// Clicks the dialog's button id (see ClickButton).
void ClickControl(const CWnd& dlg, int id);

// Pumps until the control's text satisfies done, for at most timeoutMs.
bool WaitForText(const CWnd& dlg, int id, std::function<bool(const std::string&)> done,
                 DWORD timeoutMs);
// Pumps until the control's text holds line (whole, "\r\n" included) at
// least count times.
bool WaitForLines(const CWnd& dlg, int id, const std::string& line, int count, DWORD timeoutMs);

// The lines of a log pane's text, each without its "\r\n".
std::vector<std::string> SplitLines(const std::string& text);
// How often line (whole, "\r\n" included) occurs in text.
int CountLines(const std::string& text, const std::string& line);

// The dialog's engine is meant to outlive it until the program ends; a test
// keeps it here (reachable, so it is not a leak) instead of freeing it under
// a worker that may still be finishing.
void KeepUntilExit(void* pEngine);

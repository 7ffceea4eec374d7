// Which object stands for which window. Dialogs are attached when their
// window is made and detached when it goes; controls get an object of their
// own the first time a program asks for them (a CEdit for an edit control),
// owned by this map. Every CWnd object is known while it lives, so a call on
// one that has been destroyed (a worker's owner after the dialog ended)
// finds no window instead of reading freed memory.
//
// Threads: every function may be called from any thread.
#pragma once

#include <afxwin.h>

namespace win32 {

// A CWnd object begins and ends.
void NoteConstructed(CWnd* pWnd);
void NoteDestroyed(CWnd* pWnd);

// The window of pWnd: NULL when the object has been destroyed or has none.
HWND HandleOf(const CWnd* pWnd);

// Makes pWnd the object of hWnd; origProc is the window procedure it had,
// which the platform's default handling calls.
void Attach(CWnd* pWnd, HWND hWnd, WNDPROC origProc, bool modal);
// hWnd has gone: its object and the objects of its controls keep no handle.
void Detach(HWND hWnd);
// The dialog object attached to hWnd, or NULL.
CWnd* AttachedTo(HWND hWnd);
// The procedure hWnd had before it was attached (NULL when not attached).
WNDPROC OriginalProc(HWND hWnd);
// TRUE when hWnd runs modally (DoModal).
bool IsModal(HWND hWnd);

// The object of a control (made on first use), or of an attached window;
// NULL for no window.
CWnd* ObjectFor(HWND hWnd);

// The object of a menu (made on first use, kept until the process ends:
// a system menu belongs to its window, not to the object).
CMenu* MenuFor(HMENU hMenu);

}  // namespace win32

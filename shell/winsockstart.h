// Starting Winsock, as both engines do in their constructors.
#pragma once

#include <afxwin.h>

// Asks for Winsock 2.0. When it does not start, says so in an error box
// owned by owner; the engine goes on all the same, and its socket calls then
// fail like any other. Winsock is never shut down.
void StartWinsock(CWnd* owner);

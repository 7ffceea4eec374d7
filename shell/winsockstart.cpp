/*
 * Requests Winsock with the major version in the low byte: 0x0002 is 2.0.
 */
#include "winsockstart.h"

#include <winsock2.h>

void StartWinsock(CWnd* owner) {
  WSADATA wsaData;  // not looked at
  if (WSAStartup(0x0002, &wsaData) != 0) {
    ::MessageBox(owner->GetSafeHwnd(), "Chyba inicializácie 'Winsock DLL' ", "CHYBA", MB_OK);
  }
}

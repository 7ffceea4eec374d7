// The common controls: the classic controls are always there, so the
// initialisation only checks its record. Realised by platform/posix_qt/user.
#pragma once

#include "wintypes.h"

#define ICC_WIN95_CLASSES 0x000000FF
struct INITCOMMONCONTROLSEX {
  DWORD dwSize;
  DWORD dwICC;
};
typedef INITCOMMONCONTROLSEX* LPINITCOMMONCONTROLSEX;
// TRUE when the record's size is 8: the classic controls are always there.
BOOL InitCommonControlsEx(const INITCOMMONCONTROLSEX* picce);

// The platform's main header: basic types, kernel and user interface services.
#pragma once

#include "wintypes.h"
#include "winbase.h"
#include "winuser.h"

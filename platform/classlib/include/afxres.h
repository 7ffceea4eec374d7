/* The identifiers a resource script and the programs take from the class
 * library, over the platform's own resource header (winresrc.h: the
 * toolchain's on Windows, the stand-in's on Linux): a control without an
 * identifier of its own, and the Help command (F1). */
#pragma once

#include <winresrc.h>

#ifndef IDC_STATIC
#define IDC_STATIC (-1)
#endif
#define ID_HELP 0xE146

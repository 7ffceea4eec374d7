// The resource numbers the shell relies on. Every program's res/resource.h
// defines them with the same values; a program file that includes both gets
// a redefinition warning if the two ever part.
#pragma once

#define IDM_ABOUTBOX 0x0010  // system-menu command, not a resource
#define IDD_ABOUTBOX 100
#define IDS_ABOUTBOX 101

// Identifiers of the windows tests' own resource script.
#pragma once

#define IDI_TEST 128
#define IDS_GREETING 101
#define IDS_MENU_ENTRY 102
#define IDM_EXTRA 0x0010

#define IDD_KEYS 200
#define IDC_START 1000
#define IDC_STOP 1001
#define IDC_NAME 1002
#define IDC_LOG 1003
#define IDC_HIDDEN 1004
#define IDC_LABEL 1005

#define IDD_DEFAULT 201
#define IDC_FIELD 1010
#define IDC_APPLY 1011

#define IDD_SIZABLE 202

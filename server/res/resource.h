// Identifiers of Ostrevan's resources, shared by ostrevan.rc and the code.
#pragma once

#define IDM_ABOUTBOX 0x0010  // system-menu command, not a resource
#define IDD_ABOUTBOX 100
#define IDS_ABOUTBOX 101
#define IDD_OSTREVAN_DIALOG 102
#define IDR_MAINFRAME 128

#define IDC_START 1000
#define IDC_STOP 1001
#define IDC_SERVER_LOG 1004
#define IDC_SERVER_IP 1005
#define IDC_SERVER_PORT 1006

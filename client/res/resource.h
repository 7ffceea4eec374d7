// Identifiers of Pelluric's resources, shared by pelluric.rc and the code.
#pragma once

#define IDM_ABOUTBOX 0x0010  // system-menu command, not a resource
#define IDD_ABOUTBOX 100
#define IDS_ABOUTBOX 101
#define IDD_PELLURIC_DIALOG 102
#define IDR_MAINFRAME 128

#define IDC_CONNECT 1000
#define IDC_CLIENT_IP 1001
#define IDC_CLIENT_PORT 1002
#define IDC_CLIENT_LOG 1003
#define IDC_MESSAGE 1004
#define IDC_DISCONNECT 1005
#define IDC_SEND 1006

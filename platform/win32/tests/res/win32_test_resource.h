// Identifiers of the Windows realisation's test dialog.
#pragma once

#define IDD_WIN32_TEST 400
#define IDC_WIN32_FIELD 1001
#define IDC_WIN32_BUTTON 1002
#define IDC_WIN32_LOG 1003

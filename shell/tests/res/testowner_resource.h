// Identifiers of the tests' owner dialog.
#pragma once

#define IDD_TEST_OWNER 300
#define IDC_TEST_LOG 1004
#define IDC_TEST_IP 1005
#define IDC_TEST_PORT 1006

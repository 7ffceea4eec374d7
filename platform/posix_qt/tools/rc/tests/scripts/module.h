// Identifiers of the test script, shared with the test that reads its module.
#define IDD_ABOUTBOX 100
#define IDS_ABOUTBOX 101
#define IDD_MAIN 102
#define IDD_PLAIN 103
#define IDR_MAINFRAME 128
#define IDC_START 1000
#define IDC_STOP 1001
#define IDC_LOG 1004
#define IDC_HIDDEN 1010
#define IDC_CHECK 1011
#define IDS_ESCAPES 200
#define IDS_LAST 201

// C declarations in a header mean nothing to the script.
struct Unused { int member; };
#define UNUSED_MACRO(x) ((x) + 1)

// Identifiers of the edit fuzz target's dialog.
#define IDD_EDIT_FUZZ 100
#define IDC_EDIT_FUZZ_LOG 1000

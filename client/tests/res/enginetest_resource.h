// Identifiers of the engine tests' owner dialogs.
#define IDD_CLIENT_OWNER 200
#define IDC_CLIENT_IP 1001
#define IDC_CLIENT_PORT 1002

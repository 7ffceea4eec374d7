// Identifiers of the integration tests' owner dialogs.
#define IDD_CLIENT_OWNER 200
#define IDD_SERVER_OWNER 201
#define IDC_CLIENT_IP 1001
#define IDC_CLIENT_PORT 1002
#define IDC_SERVER_IP 1005
#define IDC_SERVER_PORT 1006

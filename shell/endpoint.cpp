#include "endpoint.h"

#include <cstdlib>
#include <cstring>

namespace {

const char DefaultHostText[] = "127.0.0.1";
const char DefaultPortText[] = "7777";

// Reads the field into buffer; a field that cannot be found leaves it empty.
void ReadField(CWnd* owner, int fieldId, char* buffer, int size) {
  buffer[0] = '\0';
  CWnd* pField = owner->GetDlgItem(fieldId);
  if (pField != NULL) pField->GetWindowText(buffer, size);
  buffer[size - 1] = '\0';
}

// An empty text is reported, then replaced by the default in the buffer and
// in the field (found again: the box may have taken a while).
void DefaultEmptyField(CWnd* owner, int fieldId, char* buffer, const char* defaultText,
                       const char* message) {
  if (buffer[0] != '\0') return;
  ::MessageBox(owner->GetSafeHwnd(), message, "CHYBA", MB_OK);
  strcpy(buffer, defaultText);
  CWnd* pField = owner->GetDlgItem(fieldId);
  if (pField != NULL) pField->SetWindowText(buffer);
}

}  // namespace

void ReadEndpointFields(CWnd* owner, int addressFieldId, int portFieldId, char* cIpAddress,
                        char* cPort) {
  ReadField(owner, addressFieldId, cIpAddress, ENDPOINT_HOST_TEXT_SIZE);
  ReadField(owner, portFieldId, cPort, ENDPOINT_PORT_TEXT_SIZE);
  DefaultEmptyField(owner, addressFieldId, cIpAddress, DefaultHostText,
                    "IP adresa nie je vyplnená.\nPoužije sa 127.0.0.1");
  DefaultEmptyField(owner, portFieldId, cPort, DefaultPortText,
                    "Port nie je vyplnený.\nPoužije sa 7777");
}

int ResolveEndpoint(const char* hostText, const char* portText, const char* protocolName,
                    sockaddr_in& address) {
  return ResolveEndpointDetailed(hostText, portText, protocolName, address) == ENDPOINT_RESOLVED ? 0 : 1;
}

EndpointFailure ResolveEndpointDetailed(const char* hostText, const char* portText,
                                        const char* protocolName, sockaddr_in& address) {
  memset(&address, 0, sizeof(address));
  address.sin_family = AF_INET;

  if (portText != NULL) {
    servent* pService = getservbyname(portText, protocolName);
    if (pService != NULL) {
      address.sin_port = (WORD)pService->s_port;  // already in network order
    } else {
      address.sin_port = htons((WORD)atoi(portText));
      if (address.sin_port == 0) return ENDPOINT_BAD_PORT;
    }
  }

  if (hostText == NULL) return ENDPOINT_RESOLVED;

  // A text that begins with a digit is meant as a dotted address, never a name.
  BOOL bName = !(hostText[0] >= '0' && hostText[0] <= '9');
  if (bName) {
    hostent* pHost = gethostbyname(hostText);
    if (pHost != NULL && pHost->h_addr_list != NULL && pHost->h_addr_list[0] != NULL) {
      // Never more than sin_addr holds, whatever length the record claims.
      size_t length = pHost->h_length > 0 ? (size_t)pHost->h_length : 0;
      if (length > sizeof(address.sin_addr)) length = sizeof(address.sin_addr);
      memcpy(&address.sin_addr, pHost->h_addr_list[0], length);
      return ENDPOINT_RESOLVED;
    }
  }

  address.sin_addr.s_addr = inet_addr(hostText);
  if (address.sin_addr.s_addr == INADDR_NONE) return bName ? ENDPOINT_NAME_NOT_FOUND : ENDPOINT_BAD_ADDRESS;
  return ENDPOINT_RESOLVED;
}

// Reading and resolving the endpoint the user typed into the owner dialog.
// Both engines call these from their worker thread at the start of each run.
#pragma once

#include <afxwin.h>
#include <winsock2.h>

// Capacities of the endpoint buffers, terminating zero included: the address
// field yields at most 15 characters, the port field at most 5.
#define ENDPOINT_HOST_TEXT_SIZE 16
#define ENDPOINT_PORT_TEXT_SIZE 6

// Reads the owner's address and port fields into cIpAddress (16 bytes) and
// cPort (6 bytes). An empty field is reported with an error box owned by the
// owner (the address first) and then filled, in the buffer and in the field,
// with "127.0.0.1" or "7777". Never fails: a field that cannot be found (its
// window has gone) reads as an empty text, so its box is shown and the
// default is used.
// REQUIRES: not called on the UI thread (the boxes and field requests wait
// for it).
void ReadEndpointFields(CWnd* owner, int addressFieldId, int portFieldId, char* cIpAddress,
                        char* cPort);

// Builds an IPv4 socket address from the two texts: 0 on success with
// address filled, 1 on failure. The port is a service name for protocolName
// or a decimal number (its low 16 bits, never 0); the host is a name to look
// up (only when it does not begin with a digit) or a dotted address other
// than 255.255.255.255. A null text leaves that part 0.
int ResolveEndpoint(const char* hostText, const char* portText, const char* protocolName,
                    sockaddr_in& address);

// Which part of an endpoint could not be resolved, for telling the user.
enum EndpointFailure {
  ENDPOINT_RESOLVED = 0,
  ENDPOINT_BAD_PORT,        // neither a service name nor a number whose low 16 bits are not 0
  ENDPOINT_NAME_NOT_FOUND,  // a host name (not beginning with a digit) nobody knows
  ENDPOINT_BAD_ADDRESS,     // begins with a digit but is no dotted address, or is 255.255.255.255
};

// ResolveEndpoint that says which part failed: ENDPOINT_RESOLVED exactly
// when ResolveEndpoint gives 0, with the same address.
EndpointFailure ResolveEndpointDetailed(const char* hostText, const char* portText,
                                        const char* protocolName, sockaddr_in& address);

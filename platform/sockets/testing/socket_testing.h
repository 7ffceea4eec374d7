// What tests of code written against winsock2.h need from a socket beyond
// the platform's subset. Plain types only, so it sits beside winsock2.h.
#pragma once

namespace socket_testing {

// The local port the socket is bound to, in host byte order; 0 on failure.
// For a listener bound to port 0.
unsigned short LocalPort(unsigned socket);
// Closes the socket with SO_LINGER 0, so that its peer sees a reset.
bool CloseWithReset(unsigned socket);

}  // namespace socket_testing

// What tests of code written against winsock2.h need from a socket beyond
// the platform's subset. Plain types only, so it sits beside winsock2.h.
#pragma once

namespace socket_testing {

// The local port the socket is bound to, in host byte order; 0 on failure.
// For a listener bound to port 0.
unsigned short LocalPort(unsigned socket);
// Closes the socket with SO_LINGER 0, so that its peer sees a reset.
bool CloseWithReset(unsigned socket);
// Makes the next count accepts fail in the system with the errno error,
// through the layer's table of system calls (system_calls.h), so that the
// layer meets the failure as it meets a real one. For EMFILE or ENFILE, as
// when the process is out of descriptors, the layer's reserve then takes
// the pending connection and closes it, and the accept reports WSAEMFILE;
// for any other error the pending connection, if one waits, is taken off
// the queue and closed with the failure (a reset or given-up connection).
// count < 0: every accept until FailNextAccepts(0, ...) puts the system's
// call back.
void FailNextAccepts(int count, int error);
// The descriptor behind an open handle, -1 for any other; for checks made
// from outside the layer.
int DescriptorOf(unsigned socket);

}  // namespace socket_testing

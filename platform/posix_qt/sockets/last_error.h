// The calling thread's last Winsock error, as WSAGetLastError reports it.
#pragma once

namespace last_error {

// Records wsaError as the calling thread's last error and returns -1
// (SOCKET_ERROR), so that a failing call can end with `return Fail(...)`.
int Fail(int wsaError);
// The platform's error code for an errno value.
int FromErrno(int errnoValue);
// Fail(FromErrno(errno)).
int FailWithErrno();

}  // namespace last_error

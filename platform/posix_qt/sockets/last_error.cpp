// A per-thread last error, as the platform keeps it: each failing call
// leaves its reason, and only the failing thread sees it.
#include "last_error.h"

#include <cerrno>

#include "winsock2.h"

namespace {

// One copy per thread, so no lock is needed. It starts at 0, and nothing here clears it on
// success.
thread_local int t_lastError = 0;

}  // namespace

// Reading leaves the value in place, so repeated calls agree until the thread records another.
int WSAGetLastError() { return t_lastError; }

void WSASetLastError(int iError) { t_lastError = iError; }

namespace last_error {

int Fail(int wsaError) {
  t_lastError = wsaError;
  return SOCKET_ERROR;
}

// Only translates and records nothing. Several values share a result, as EBADF and ENOTSOCK do, so
// the mapping cannot be reversed.
int FromErrno(int errnoValue) {
  switch (errnoValue) {
    case EINTR: return WSAEINTR;
    case EBADF:
    case ENOTSOCK: return WSAENOTSOCK;
    case EACCES:
    case EPERM: return WSAEACCES;
    case EFAULT: return WSAEFAULT;
    case EINVAL: return WSAEINVAL;
    case EMFILE:
    case ENFILE: return WSAEMFILE;
    // On Linux EWOULDBLOCK is the same number, so a case of its own would not compile.
    case EAGAIN: return WSAEWOULDBLOCK;
    case EINPROGRESS: return WSAEINPROGRESS;
    case EALREADY: return WSAEALREADY;
    case EDESTADDRREQ: return WSAEDESTADDRREQ;
    case EMSGSIZE: return WSAEMSGSIZE;
    case EPROTOTYPE: return WSAEPROTOTYPE;
    case ENOPROTOOPT: return WSAENOPROTOOPT;
    case EPROTONOSUPPORT: return WSAEPROTONOSUPPORT;
    case ESOCKTNOSUPPORT: return WSAESOCKTNOSUPPORT;
    case EOPNOTSUPP: return WSAEOPNOTSUPP;
    case EPFNOSUPPORT: return WSAEPFNOSUPPORT;
    case EAFNOSUPPORT: return WSAEAFNOSUPPORT;
    case EADDRINUSE: return WSAEADDRINUSE;
    case EADDRNOTAVAIL: return WSAEADDRNOTAVAIL;
    case ENETDOWN: return WSAENETDOWN;
    case ENETUNREACH: return WSAENETUNREACH;
    case ENETRESET: return WSAENETRESET;
    case ECONNABORTED: return WSAECONNABORTED;
    // A send after the peer's reset says EPIPE here; the platform says reset.
    case EPIPE:
    case ECONNRESET: return WSAECONNRESET;
    case ENOBUFS:
    case ENOMEM: return WSAENOBUFS;
    case EISCONN: return WSAEISCONN;
    case ENOTCONN: return WSAENOTCONN;
    case ESHUTDOWN: return WSAESHUTDOWN;
    case ETIMEDOUT: return WSAETIMEDOUT;
    case ECONNREFUSED: return WSAECONNREFUSED;
    case EHOSTDOWN: return WSAEHOSTDOWN;
    case EHOSTUNREACH: return WSAEHOSTUNREACH;
    // Unlisted values land here, 0 included, so a failure is never recorded as 0.
    default: return WSAEINVAL;
  }
}

// Call it straight after the failure: a call in between, such as a close, may overwrite errno.
int FailWithErrno() { return Fail(FromErrno(errno)); }

}  // namespace last_error

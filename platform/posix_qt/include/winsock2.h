// The Winsock 2 subset the programs use, over POSIX sockets.
//
// The C library's own <sys/select.h> comes in through almost every standard
// header and claims the names fd_set, FD_SETSIZE and FD_ISSET for its bit
// mask. It is included first here so that its guard is set, and then those
// names are taken over for the platform's counted list. A translation unit
// that includes this header must not include the POSIX socket headers
// (<sys/socket.h>, <netinet/in.h>, <arpa/inet.h>, <netdb.h>): the platform
// layer keeps them in its own files.
#pragma once

#include <sys/select.h>
#include <sys/time.h>

#include "wintypes.h"

#undef FD_SETSIZE
#undef FD_SET
#undef FD_CLR
#undef FD_ZERO
#undef FD_ISSET
#define fd_set winsock_fd_set

// A socket handle: 32 bits wide and never 0, which the programs use for "no
// socket". Handles are the layer's own numbers, not descriptors: small
// multiples of 4, as the platform's are, and always below 2^31, so one
// printed as an int is never negative. Every call on a closed handle fails
// with WSAENOTSOCK and touches no other socket. A closed handle is given out
// again only after 2,048 other handles have been given out since its close
// (first closed, first given again), unless over two million sockets are
// open at once; there is no limit on how many a process is given in its life.
typedef UINT SOCKET;
#define INVALID_SOCKET ((SOCKET)(~0u))
#define SOCKET_ERROR (-1)

#define AF_INET 2
#define SOCK_STREAM 1
#define INADDR_ANY ((DWORD)0x00000000u)
#define INADDR_NONE ((DWORD)0xFFFFFFFFu)

// The socket set is a counted list in order of insertion, not a bit mask.
#define FD_SETSIZE 64
struct winsock_fd_set {
  UINT fd_count;
  SOCKET fd_array[FD_SETSIZE];
};
static_assert(sizeof(winsock_fd_set) == 260, "fd_set is a count and 64 handles");

// Nonzero when fd is among the first fd_count entries of set.
int __WSAFDIsSet(SOCKET fd, fd_set* set);
#define FD_ISSET(fd, set) __WSAFDIsSet((SOCKET)(fd), (fd_set*)(set))
#define FD_ZERO(set) (((fd_set*)(set))->fd_count = 0)
// Appends fd when it is absent and the set is not full.
#define FD_SET(fd, set)                                                        \
  do {                                                                         \
    UINT __i;                                                                  \
    for (__i = 0; __i < ((fd_set*)(set))->fd_count; ++__i)                     \
      if (((fd_set*)(set))->fd_array[__i] == (SOCKET)(fd)) break;              \
    if (__i == ((fd_set*)(set))->fd_count && __i < FD_SETSIZE) {               \
      ((fd_set*)(set))->fd_array[__i] = (SOCKET)(fd);                          \
      ((fd_set*)(set))->fd_count++;                                            \
    }                                                                          \
  } while (0)

struct in_addr {
  union {
    struct {
      BYTE s_b1, s_b2, s_b3, s_b4;
    } S_un_b;
    DWORD S_addr;
  } S_un;
};
#define s_addr S_un.S_addr

struct sockaddr {
  WORD sa_family;
  char sa_data[14];
};

struct sockaddr_in {
  short sin_family;
  WORD sin_port;          // network byte order
  struct in_addr sin_addr;  // network byte order
  char sin_zero[8];
};
static_assert(sizeof(sockaddr_in) == 16, "an IPv4 socket address is 16 bytes");

struct hostent {
  char* h_name;
  char** h_aliases;
  short h_addrtype;
  short h_length;
  char** h_addr_list;
};
#define h_addr h_addr_list[0]

struct servent {
  char* s_name;
  char** s_aliases;
  short s_port;  // network byte order
  char* s_proto;
};

struct protoent {
  char* p_name;
  char** p_aliases;
  short p_proto;
};

// The reasons a call failed, as WSAGetLastError gives them: the platform's numbers.
#define WSAEINTR 10004
#define WSAEACCES 10013
#define WSAEFAULT 10014
#define WSAEINVAL 10022
#define WSAEMFILE 10024
#define WSAEWOULDBLOCK 10035
#define WSAEINPROGRESS 10036
#define WSAEALREADY 10037
#define WSAENOTSOCK 10038
#define WSAEDESTADDRREQ 10039
#define WSAEMSGSIZE 10040
#define WSAEPROTOTYPE 10041
#define WSAENOPROTOOPT 10042
#define WSAEPROTONOSUPPORT 10043
#define WSAESOCKTNOSUPPORT 10044
#define WSAEOPNOTSUPP 10045
#define WSAEPFNOSUPPORT 10046
#define WSAEAFNOSUPPORT 10047
#define WSAEADDRINUSE 10048
#define WSAEADDRNOTAVAIL 10049
#define WSAENETDOWN 10050
#define WSAENETUNREACH 10051
#define WSAENETRESET 10052
#define WSAECONNABORTED 10053
#define WSAECONNRESET 10054
#define WSAENOBUFS 10055
#define WSAEISCONN 10056
#define WSAENOTCONN 10057
#define WSAESHUTDOWN 10058
#define WSAETIMEDOUT 10060
#define WSAECONNREFUSED 10061
#define WSAEHOSTDOWN 10064
#define WSAEHOSTUNREACH 10065
#define WSAVERNOTSUPPORTED 10092

// The calling thread's last error: every call that fails sets it, and a
// call that succeeds leaves it as it was.
int WSAGetLastError(void);
void WSASetLastError(int iError);

#define WSADESCRIPTION_LEN 256
#define WSASYS_STATUS_LEN 128
struct WSADATA {
  WORD wVersion;
  WORD wHighVersion;
  char szDescription[WSADESCRIPTION_LEN + 1];
  char szSystemStatus[WSASYS_STATUS_LEN + 1];
  unsigned short iMaxSockets;
  unsigned short iMaxUdpDg;
  char* lpVendorInfo;
};
typedef WSADATA* LPWSADATA;

// 0 when the requested version (1.0 up to 2.2) is served; the record is
// filled. Otherwise the error itself (WSAVERNOTSUPPORTED, WSAEFAULT). The
// first call raises the process's soft descriptor limit to its hard one.
int WSAStartup(WORD wVersionRequested, LPWSADATA lpWSAData);

// A new handle (never 0, close-on-exec) or INVALID_SOCKET.
SOCKET socket(int af, int type, int protocol);
// 0 or SOCKET_ERROR. An address whose old connections linger may be reused;
// a port that a live listener holds may not.
int bind(SOCKET s, const struct sockaddr* name, int namelen);
int listen(SOCKET s, int backlog);
// The new handle or INVALID_SOCKET; addr and addrlen may be null. When the
// process has no descriptor left the pending connection is accepted and
// closed at once, and the call fails with WSAEMFILE: the listener does not
// stay ready for a connection nobody can take.
SOCKET accept(SOCKET s, struct sockaddr* addr, int* addrlen);
// Blocks until the attempt ends: 0 or SOCKET_ERROR.
int connect(SOCKET s, const struct sockaddr* name, int namelen);
// Waits up to timeout (null: no limit) for a handle of readfds to become
// readable or one of writefds to become writable; a peer that closed or
// reset counts as readable, and a connection that has failed as writable
// (the next send says how). On return each of the two sets holds exactly its
// ready handles in their order (none after a time-out). The exception set is
// accepted and emptied; either of the other two may be null when another
// set is given (WSAEINVAL when none is, or when every set given is empty). timeout is not changed; a longer
// one than about three years is waited as that. The count of ready handles
// in both sets, 0 on time-out, SOCKET_ERROR on failure (then both sets are
// emptied); a handle in either that is not open is a failure (WSAENOTSOCK).
int select(int nfds, fd_set* readfds, fd_set* writefds, fd_set* exceptfds, const struct timeval* timeout);
// 1..len read, 0 when the peer closed its end, SOCKET_ERROR on failure
// (WSAEWOULDBLOCK on a non-blocking socket with nothing to read).
int recv(SOCKET s, char* buf, int len, int flags);
// The count sent or SOCKET_ERROR. Never raises SIGPIPE. A blocking socket
// waits until all is sent (or its SO_SNDTIMEO bound runs out); a
// non-blocking one sends what fits at once and fails with WSAEWOULDBLOCK
// when nothing does.
int send(SOCKET s, const char* buf, int len, int flags);
// 0, or SOCKET_ERROR (WSAENOTSOCK) for a handle that is not an open socket.
// The handle is invalid at once. Calls on it still under way on other
// threads are woken (they fail with WSAEINTR) and the socket itself goes
// when the last of them has returned.
int closesocket(SOCKET s);

// Socket options: only SOL_SOCKET / SO_SNDTIMEO and SO_SNDBUF are served.
// SO_SNDTIMEO's value is a DWORD of milliseconds (0: no limit) that bounds
// a blocking send as a whole, however many times it waits for room; a send
// that runs out of time returns the count sent so far, or SOCKET_ERROR
// (WSAETIMEDOUT) when nothing went. SO_SNDBUF's is an int, the bytes the
// system may keep of what was sent and not yet taken by the peer. 0 or
// SOCKET_ERROR.
#define SOL_SOCKET 0xffff
#define SO_SNDBUF 0x1001
#define SO_SNDTIMEO 0x1005
int setsockopt(SOCKET s, int level, int optname, const char* optval, int optlen);

// Socket control: only FIONBIO is served. A nonzero *argp makes the socket
// non-blocking (send, recv and accept fail with WSAEWOULDBLOCK instead of
// waiting, and connect fails so while its attempt goes on), 0 makes it
// blocking again. 0 or SOCKET_ERROR. A new socket is blocking.
typedef unsigned long u_long;
// The C library's <sys/ioctl.h> has its own number for it.
#undef FIONBIO
#define FIONBIO ((long)0x8004667E)
int ioctlsocket(SOCKET s, long cmd, u_long* argp);

// Name services. Each returns a record owned by the calling thread, valid
// until that thread's next call of the same service, or null.
struct hostent* gethostbyname(const char* name);
struct servent* getservbyname(const char* name, const char* proto);
// "tcp" and "udp" are known even where the system's protocol list is missing.
struct protoent* getprotobyname(const char* name);

// The dotted address in network byte order, or INADDR_NONE.
DWORD inet_addr(const char* cp);
WORD htons(WORD hostshort);
WORD ntohs(WORD netshort);
DWORD htonl(DWORD hostlong);
DWORD ntohl(DWORD netlong);

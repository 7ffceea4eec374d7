// The POSIX side of the Winsock layer, behind a neutral interface.
//
// winsock2.h takes over names the POSIX socket headers also declare (fd_set,
// sockaddr_in, hostent, ...), so the two cannot meet in one translation unit.
// This interface speaks only ints, raw pointers and standard strings;
// posix_sockets.cpp includes the POSIX headers, winsock.cpp includes
// winsock2.h. Descriptors are plain ints, -1 meaning failure.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace posix_sockets {

// A new descriptor, at least 3 and close-on-exec, or -1.
int OpenSocket(int family, int type, int protocol);
// fd itself when it is above the standard streams; otherwise a close-on-exec
// copy of it at 3 or above, and fd is closed. -1 stays -1.
int MoveAboveStandardStreams(int fd);
// Closes a descriptor that never became a socket handle.
void CloseDescriptor(int fd);
// Sets SO_REUSEADDR, then binds. address is a 16-byte IPv4 socket address.
int Bind(int fd, const void* address, int length);
int Listen(int fd, int backlog);
// A new descriptor as OpenSocket gives, or -1. address (16 bytes) may be null.
// When no descriptor is left (EMFILE, ENFILE) the pending connection is
// accepted and closed at once (see descriptor_reserve.h). A connection its
// peer reset before it was accepted fails with ECONNRESET and is gone.
int Accept(int fd, void* address, int* length);
// Blocks until the attempt has ended, a signal notwithstanding; on a
// non-blocking descriptor fails at once with EAGAIN while the attempt goes on.
int Connect(int fd, const void* address, int length);
// Turns the descriptor's non-blocking mode on or off: 0, or -1.
int SetNonBlocking(int fd, bool on);
// Bounds what the system keeps of the bytes sent and not yet taken by the
// peer (SO_SNDBUF; Linux counts its own bookkeeping in it too). 0 or -1.
int SetSendBuffer(int fd, int bytes);
// Bytes read, 0 at end of stream, -1 on failure.
int Receive(int fd, void* buffer, int length);
// Bytes sent or -1; never raises SIGPIPE. With a bound (milliseconds, 0:
// none) the whole call ends within it: the bytes that went by then, or -1
// with ETIMEDOUT when none did. On a non-blocking descriptor it never waits,
// bound or not: what fits goes, or -1 with EAGAIN when nothing does.
int Send(int fd, const void* buffer, int length, unsigned timeoutMilliseconds);

// The most descriptors one WaitReadable takes (the platform's FD_SETSIZE).
constexpr int kMaxWaited = 64;
// Waits until one of fds[0..count) can be read or has been closed or reset
// by the peer, or timeoutMicroseconds pass (negative: no limit). Sets
// ready[i] to 1 or 0. The count of ready descriptors, 0 on time-out, or -1
// when a descriptor is not open or the wait fails. Allocates nothing.
// REQUIRES: 0 <= count <= kMaxWaited.
int WaitReadable(const int* fds, int count, long long timeoutMicroseconds, bool* ready);
// As WaitReadable, and also until one of writeFds[0..writeCount) has room to
// send or has failed (so that the next send says so at once); writable[i]
// is set like ready[i]. The count of descriptors ready either way.
// REQUIRES: 0 <= count, writeCount <= kMaxWaited.
int WaitReadableOrWritable(const int* fds, int count, const int* writeFds, int writeCount,
                           long long timeoutMicroseconds, bool* ready, bool* writable);

struct Host {
  std::string name;
  std::vector<std::uint32_t> addresses;  // network byte order
};
bool LookUpHost(const char* name, Host* host);

struct Service {
  std::string name;
  std::vector<std::string> aliases;
  int port;  // network byte order
  std::string protocol;
};
bool LookUpService(const char* name, const char* protocol, Service* service);

struct Protocol {
  std::string name;
  std::vector<std::string> aliases;
  int number;
};
bool LookUpProtocol(const char* name, Protocol* protocol);

// The address in network byte order, or 0xFFFFFFFF.
std::uint32_t ParseAddress(const char* text);

}  // namespace posix_sockets

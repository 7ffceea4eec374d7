// winsock2.h's calls, each handing over to the POSIX side in plain ints.
#include "winsock2.h"

#include <bit>
#include <climits>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "posix_sockets.h"

namespace {

constexpr int kWsaEfault = 10014;
constexpr int kWsaVerNotSupported = 10092;

// A SOCKET is the descriptor's number. Descriptors below 3 are never handed
// out (see MoveAboveStandardStreams), so 0 can mean "no socket" and a stray
// 0, 1 or 2 never reaches a standard stream.
int ToDescriptor(SOCKET s) { return s < 3 || s > INT_MAX ? -1 : static_cast<int>(s); }
SOCKET ToHandle(int fd) { return fd < 0 ? INVALID_SOCKET : static_cast<SOCKET>(fd); }
int ToResult(int rc) { return rc < 0 ? SOCKET_ERROR : rc; }

// Null-terminated char* arrays over strings the record owns.
class StringList {
 public:
  char** Assign(const std::vector<std::string>& strings) {
    strings_ = strings;
    pointers_.clear();
    for (std::string& s : strings_) pointers_.push_back(s.data());
    pointers_.push_back(nullptr);
    return pointers_.data();
  }

 private:
  std::vector<std::string> strings_;
  std::vector<char*> pointers_;
};

// The platform's name services hand out one record per thread, overwritten
// by that thread's next call; thread_local gives each thread its own.
struct HostRecord {
  hostent record;
  posix_sockets::Host host;
  StringList aliases;
  std::vector<char*> addressList;
};
struct ServiceRecord {
  servent record;
  posix_sockets::Service service;
  StringList aliases;
};
struct ProtocolRecord {
  protoent record;
  posix_sockets::Protocol protocol;
  StringList aliases;
};

template <typename T>
T Swap(T value) {
  if constexpr (std::endian::native == std::endian::big) return value;
  if constexpr (sizeof(T) == 2) return __builtin_bswap16(value);
  return __builtin_bswap32(value);
}

}  // namespace

int WSAStartup(WORD wVersionRequested, LPWSADATA lpWSAData) {
  if (lpWSAData == nullptr) return kWsaEfault;
  const WORD highest = MAKEWORD(2, 2);
  const BYTE major = wVersionRequested & 0xFF, minor = wVersionRequested >> 8;
  std::memset(lpWSAData, 0, sizeof *lpWSAData);
  lpWSAData->wHighVersion = highest;
  // As on the platform: anything below 1.0 is refused, anything above 2.2
  // is served as 2.2.
  bool aboveHighest = major > 2 || (major == 2 && minor > 2);
  lpWSAData->wVersion = aboveHighest || major < 1 ? highest : wVersionRequested;
  std::strcpy(lpWSAData->szDescription, "Winsock 2.2 over POSIX sockets");
  std::strcpy(lpWSAData->szSystemStatus, "Running");
  return major < 1 ? kWsaVerNotSupported : 0;
}

SOCKET socket(int af, int type, int protocol) {
  return ToHandle(posix_sockets::OpenSocket(af, type, protocol));
}

int bind(SOCKET s, const struct sockaddr* name, int namelen) {
  return ToResult(posix_sockets::Bind(ToDescriptor(s), name, namelen));
}

int listen(SOCKET s, int backlog) { return ToResult(posix_sockets::Listen(ToDescriptor(s), backlog)); }

SOCKET accept(SOCKET s, struct sockaddr* addr, int* addrlen) {
  return ToHandle(posix_sockets::Accept(ToDescriptor(s), addr, addrlen));
}

int connect(SOCKET s, const struct sockaddr* name, int namelen) {
  return ToResult(posix_sockets::Connect(ToDescriptor(s), name, namelen));
}

int select(int, fd_set* readfds, fd_set* writefds, fd_set* exceptfds, const struct timeval* timeout) {
  // Only readability is waited for; the other sets are accepted and emptied.
  if (writefds != nullptr) writefds->fd_count = 0;
  if (exceptfds != nullptr) exceptfds->fd_count = 0;
  const UINT count = readfds != nullptr ? readfds->fd_count : 0;
  auto fail = [readfds] {
    if (readfds != nullptr) readfds->fd_count = 0;
    return SOCKET_ERROR;
  };
  if (count > FD_SETSIZE) return fail();
  int fds[FD_SETSIZE] = {};
  bool ready[FD_SETSIZE] = {};
  for (UINT i = 0; i < count; ++i) {
    fds[i] = ToDescriptor(readfds->fd_array[i]);
    // Poll would skip a negative descriptor silently; a handle that cannot
    // be a socket fails the call, as one that is not open does.
    if (fds[i] < 0) return fail();
  }
  long long micros = -1;
  if (timeout != nullptr) {
    if (timeout->tv_sec < 0 || timeout->tv_usec < 0) return fail();
    long long seconds = timeout->tv_sec > 100000000 ? 100000000 : timeout->tv_sec;
    micros = seconds * 1000000 + timeout->tv_usec;
  }
  if (posix_sockets::WaitReadable(fds, static_cast<int>(count), micros, ready) < 0) return fail();
  // fd_set is a counted list, not a bit mask: the ready handles move to its
  // front in the order they were added, and the count drops to theirs.
  UINT kept = 0;
  for (UINT i = 0; i < count; ++i)
    if (ready[i]) readfds->fd_array[kept++] = readfds->fd_array[i];
  readfds->fd_count = kept;
  return static_cast<int>(kept);
}

int recv(SOCKET s, char* buf, int len, int flags) {
  if (flags != 0) return SOCKET_ERROR;  // this subset defines no flags
  return ToResult(posix_sockets::Receive(ToDescriptor(s), buf, len));
}

int send(SOCKET s, const char* buf, int len, int flags) {
  if (flags != 0) return SOCKET_ERROR;
  return ToResult(posix_sockets::Send(ToDescriptor(s), buf, len));
}

int closesocket(SOCKET s) { return ToResult(posix_sockets::CloseSocket(ToDescriptor(s))); }

int __WSAFDIsSet(SOCKET fd, fd_set* set) {
  UINT count = set->fd_count < FD_SETSIZE ? set->fd_count : FD_SETSIZE;
  for (UINT i = 0; i < count; ++i)
    if (set->fd_array[i] == fd) return 1;
  return 0;
}

struct hostent* gethostbyname(const char* name) {
  thread_local HostRecord t;
  if (!posix_sockets::LookUpHost(name, &t.host)) return nullptr;
  t.addressList.clear();
  for (std::uint32_t& a : t.host.addresses) t.addressList.push_back(reinterpret_cast<char*>(&a));
  t.addressList.push_back(nullptr);
  t.record.h_name = t.host.name.data();
  t.record.h_aliases = t.aliases.Assign({});
  t.record.h_addrtype = AF_INET;
  t.record.h_length = sizeof(std::uint32_t);
  t.record.h_addr_list = t.addressList.data();
  return &t.record;
}

struct servent* getservbyname(const char* name, const char* proto) {
  thread_local ServiceRecord t;
  if (!posix_sockets::LookUpService(name, proto, &t.service)) return nullptr;
  t.record.s_name = t.service.name.data();
  t.record.s_aliases = t.aliases.Assign(t.service.aliases);
  t.record.s_port = static_cast<short>(t.service.port);
  t.record.s_proto = t.service.protocol.data();
  return &t.record;
}

struct protoent* getprotobyname(const char* name) {
  thread_local ProtocolRecord t;
  if (!posix_sockets::LookUpProtocol(name, &t.protocol)) return nullptr;
  t.record.p_name = t.protocol.name.data();
  t.record.p_aliases = t.aliases.Assign(t.protocol.aliases);
  t.record.p_proto = static_cast<short>(t.protocol.number);
  return &t.record;
}

DWORD inet_addr(const char* cp) { return posix_sockets::ParseAddress(cp); }

WORD htons(WORD hostshort) { return Swap(hostshort); }
WORD ntohs(WORD netshort) { return Swap(netshort); }
DWORD htonl(DWORD hostlong) { return Swap(hostlong); }
DWORD ntohl(DWORD netlong) { return Swap(netlong); }

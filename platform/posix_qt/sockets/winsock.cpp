// winsock2.h's calls, each handing over to the POSIX side in plain ints.
#include "winsock2.h"

#include <algorithm>
#include <bit>
#include <chrono>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "descriptor_reserve.h"
#include "last_error.h"
#include "monotonic_time.h"
#include "posix_sockets.h"
#include "socket_table.h"
#include "spin_before_blocking.h"
#include "watch_set.h"

namespace {

using last_error::Fail;
using last_error::FailWithErrno;

// Puts a new descriptor into the handle table: its handle, or INVALID_SOCKET.
SOCKET Register(int fd) {
  if (fd < 0) {
    FailWithErrno();
    return INVALID_SOCKET;
  }
  const SOCKET s = socket_table::Add(fd);
  if (s != 0) return s;
  posix_sockets::CloseDescriptor(fd);
  Fail(WSAEMFILE);
  return INVALID_SOCKET;
}

// The end of a call that used a handle: a result below 0 becomes
// SOCKET_ERROR with its reason. A call whose handle was closed under it
// (another thread's closesocket shut the socket down) fails as interrupted,
// as on the platform.
int Finish(const socket_table::Use& use, int rc) {
  if (rc >= 0) return rc;
  return use.Closed() ? Fail(WSAEINTR) : FailWithErrno();
}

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
  if (lpWSAData == nullptr) return WSAEFAULT;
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
  if (major < 1) return WSAVERNOTSUPPORTED;
  descriptor_reserve::Start();
  return 0;
}

SOCKET socket(int af, int type, int protocol) {
  descriptor_reserve::Refill();
  return Register(posix_sockets::OpenSocket(af, type, protocol));
}

int bind(SOCKET s, const struct sockaddr* name, int namelen) {
  socket_table::Use use(s);
  if (!use) return Fail(WSAENOTSOCK);
  return Finish(use, posix_sockets::Bind(use.fd(), name, namelen));
}

int listen(SOCKET s, int backlog) {
  socket_table::Use use(s);
  if (!use) return Fail(WSAENOTSOCK);
  return Finish(use, posix_sockets::Listen(use.fd(), backlog));
}

SOCKET accept(SOCKET s, struct sockaddr* addr, int* addrlen) {
  socket_table::Use use(s);
  if (!use) {
    Fail(WSAENOTSOCK);
    return INVALID_SOCKET;
  }
  descriptor_reserve::Refill();
  const int fd = posix_sockets::Accept(use.fd(), addr, addrlen);
  if (fd < 0 && use.Closed()) {
    Fail(WSAEINTR);
    return INVALID_SOCKET;
  }
  return Register(fd);
}

int connect(SOCKET s, const struct sockaddr* name, int namelen) {
  socket_table::Use use(s);
  if (!use) return Fail(WSAENOTSOCK);
  return Finish(use, posix_sockets::Connect(use.fd(), name, namelen));
}

namespace {

// A wait that would block spins first (polls again and again), for at most
// this long, when the thread's last wait found a socket ready a moment ago:
// a server answering a client that asks again at once finds the next
// request while spinning, without the sleep and the wake-up a blocking wait
// costs (tens of microseconds a round trip). A quiet thread blocks at once,
// and so does every thread where the spin does not pay
// (spin_before_blocking.h).
constexpr long long kSpinMicroseconds = 50;
constexpr long long kBusyWithinMicroseconds = 1000;
thread_local timespec t_lastReady{};

bool RecentlyReady() {
  return (t_lastReady.tv_sec != 0 || t_lastReady.tv_nsec != 0) &&
         monotonic_time::MicrosecondsSince(t_lastReady) < kBusyWithinMicroseconds;
}

// What one select waits on: the read set's and the write set's handles,
// with their serials, descriptors and answers.
struct Waited {
  watch_set::List reading;
  watch_set::List writing;
};

int WaitSet(const Waited& w, long long micros) {
  if (w.reading.count + w.writing.count == 0) return posix_sockets::WaitReadable(nullptr, 0, micros, nullptr);
  return watch_set::Wait(w.reading, w.writing, micros);
}

// As WaitSet, spinning with zero-timeout waits for up to kSpinMicroseconds
// before it blocks; the whole wait keeps its bound, what the spinning took
// comes off it. The times are whole microseconds, cut short: the spin ends
// only once its time has fully passed and the blocking wait takes what is
// left of the bound, so the wait never ends before its time-out.
// How the spin ended is told (spin_before_blocking.h) when it had its
// whole time.
int WaitSpinningFirst(const Waited& w, long long micros) {
  using platform::spin::Clock;
  const long long spin = micros < 0 ? kSpinMicroseconds : std::min(micros, kSpinMicroseconds);
  const bool wholeSpin = spin == kSpinMicroseconds;
  const auto started = Clock::now();
  long long spun;
  for (;;) {
    const int readyCount = WaitSet(w, 0);
    if (readyCount != 0) {
      if (wholeSpin) platform::spin::SpinEnded(platform::spin::Choice::kSelectSpinsFirst, false, Clock::now());
      return readyCount;
    }
    const auto now = Clock::now();
    spun = std::chrono::duration_cast<std::chrono::microseconds>(now - started).count();
    if (spun >= spin) {
      if (wholeSpin) platform::spin::SpinEnded(platform::spin::Choice::kSelectSpinsFirst, true, now);
      break;
    }
  }
  if (micros < 0) return WaitSet(w, -1);
  const long long left = micros - spun;
  return left > 0 ? WaitSet(w, left) : 0;
}

// Keeps in set exactly the handles whose flag is set, in their order: the
// set is a counted list, not a bit mask.
UINT KeepReady(fd_set* set, UINT count, const bool* ready) {
  if (set == nullptr) return 0;
  UINT kept = 0;
  for (UINT i = 0; i < count; ++i)
    if (ready[i]) set->fd_array[kept++] = set->fd_array[i];
  set->fd_count = kept;
  return kept;
}

// Takes a Use on each of the set's first count handles and notes its
// descriptor and its serial; false when one is not open.
bool TakeAll(const fd_set* set, UINT count, socket_table::Use* uses, int* fds, std::uint64_t* serials) {
  for (UINT i = 0; i < count; ++i) {
    if (!uses[i].Take(set->fd_array[i])) return false;
    fds[i] = uses[i].fd();
    serials[i] = uses[i].Serial();
  }
  return true;
}

}  // namespace

int select(int, fd_set* readfds, fd_set* writefds, fd_set* exceptfds, const struct timeval* timeout) {
  // As on the platform, at least one set must be given and hold a handle:
  // with nothing to wait for, select fails at once instead of sleeping.
  auto holds = [](const fd_set* set) { return set != nullptr && set->fd_count > 0; };
  if (!holds(readfds) && !holds(writefds) && !holds(exceptfds)) return Fail(WSAEINVAL);
  // Exceptions are not waited for; the set is accepted and emptied.
  if (exceptfds != nullptr) exceptfds->fd_count = 0;
  const UINT count = readfds != nullptr ? readfds->fd_count : 0;
  const UINT writeCount = writefds != nullptr ? writefds->fd_count : 0;
  auto fail = [readfds, writefds](int error) {
    if (readfds != nullptr) readfds->fd_count = 0;
    if (writefds != nullptr) writefds->fd_count = 0;
    return Fail(error);
  };
  if (count > FD_SETSIZE || writeCount > FD_SETSIZE) return fail(WSAEINVAL);
  long long micros = -1;
  if (timeout != nullptr) {
    if (timeout->tv_sec < 0 || timeout->tv_usec < 0) return fail(WSAEINVAL);
    // Whole seconds first, so that neither field can overflow the sum; a
    // wait of over three years is as good as none and is clamped there.
    constexpr long long kLongestSeconds = 100000000;
    long long seconds = timeout->tv_usec / 1000000;
    seconds += timeout->tv_sec > kLongestSeconds ? kLongestSeconds : timeout->tv_sec;
    micros = seconds > kLongestSeconds ? kLongestSeconds * 1000000 : seconds * 1000000 + timeout->tv_usec % 1000000;
  }
  // Each handle is held for the length of the wait, so a close on another
  // thread cannot hand its descriptor to someone else under the poll; the
  // close shuts the socket down and the wait sees it ready.
  socket_table::Use uses[FD_SETSIZE];
  std::uint64_t serials[FD_SETSIZE];
  int fds[FD_SETSIZE];
  bool ready[FD_SETSIZE];
  socket_table::Use writeUses[FD_SETSIZE];
  std::uint64_t writeSerials[FD_SETSIZE];
  int writeFds[FD_SETSIZE];
  bool writable[FD_SETSIZE];
  if (!TakeAll(readfds, count, uses, fds, serials) ||
      !TakeAll(writefds, writeCount, writeUses, writeFds, writeSerials))
    return fail(WSAENOTSOCK);
  const std::uint32_t* noHandles = nullptr;
  const Waited waited{{readfds != nullptr ? readfds->fd_array : noHandles, serials, fds, static_cast<int>(count), ready},
                      {writefds != nullptr ? writefds->fd_array : noHandles, writeSerials, writeFds,
                       static_cast<int>(writeCount), writable}};
  const bool spin = micros != 0 && count + writeCount > 0 &&
                    platform::spin::On(platform::spin::Choice::kSelectSpinsFirst) && RecentlyReady();
  const int readyCount = spin ? WaitSpinningFirst(waited, micros) : WaitSet(waited, micros);
  if (readyCount < 0) return fail(last_error::FromErrno(errno));
  if (readyCount > 0) t_lastReady = monotonic_time::Now();
  const UINT kept = KeepReady(readfds, count, ready) + KeepReady(writefds, writeCount, writable);
  return static_cast<int>(kept);
}

int recv(SOCKET s, char* buf, int len, int flags) {
  socket_table::Use use(s);
  if (!use) return Fail(WSAENOTSOCK);
  if (flags != 0) return Fail(WSAEOPNOTSUPP);  // this subset defines no flags
  const int n = posix_sockets::Receive(use.fd(), buf, len);
  // The end of stream that a close's shutdown makes is no peer's doing.
  if (n == 0 && len > 0 && use.Closed()) return Fail(WSAEINTR);
  return Finish(use, n);
}

int send(SOCKET s, const char* buf, int len, int flags) {
  socket_table::Use use(s);
  if (!use) return Fail(WSAENOTSOCK);
  if (flags != 0) return Fail(WSAEOPNOTSUPP);
  return Finish(use, posix_sockets::Send(use.fd(), buf, len, use.SendTimeout()));
}

int closesocket(SOCKET s) { return socket_table::Close(s) ? 0 : Fail(WSAENOTSOCK); }

int setsockopt(SOCKET s, int level, int optname, const char* optval, int optlen) {
  socket_table::Use use(s);
  if (!use) return Fail(WSAENOTSOCK);
  if (optval == nullptr) return Fail(WSAEFAULT);
  if (level != SOL_SOCKET) return Fail(WSAEINVAL);
  if (optname == SO_SNDBUF) {
    if (optlen < static_cast<int>(sizeof(int))) return Fail(WSAEFAULT);
    int bytes;
    std::memcpy(&bytes, optval, sizeof bytes);
    return Finish(use, posix_sockets::SetSendBuffer(use.fd(), bytes));
  }
  if (optname != SO_SNDTIMEO) return Fail(WSAENOPROTOOPT);
  if (optlen < static_cast<int>(sizeof(DWORD))) return Fail(WSAEFAULT);
  // The bound is kept with the handle and applied by send itself, over the
  // whole call (see posix_sockets::Send).
  DWORD milliseconds;
  std::memcpy(&milliseconds, optval, sizeof milliseconds);
  use.SetSendTimeout(milliseconds);
  return 0;
}

int ioctlsocket(SOCKET s, long cmd, u_long* argp) {
  socket_table::Use use(s);
  if (!use) return Fail(WSAENOTSOCK);
  if (argp == nullptr) return Fail(WSAEFAULT);
  if (cmd != FIONBIO) return Fail(WSAEINVAL);
  return Finish(use, posix_sockets::SetNonBlocking(use.fd(), *argp != 0));
}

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

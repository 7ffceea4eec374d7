// The POSIX calls behind the Winsock layer. See posix_sockets.h for why they
// live apart from winsock2.h.
#include "posix_sockets.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstring>
#include <ctime>

#include "check.h"
#include "descriptor_reserve.h"
#include "monotonic_time.h"
#include "system_calls.h"

namespace posix_sockets {
namespace {

using monotonic_time::After;
using monotonic_time::MicrosecondsUntil;
using monotonic_time::Span;

static_assert(sizeof(sockaddr_in) == 16 && offsetof(sockaddr_in, sin_port) == 2 &&
                  offsetof(sockaddr_in, sin_addr) == 4,
              "the platform's sockaddr_in has the same layout");

// Runs call again for as long as a signal interrupts it.
template <typename Call>
auto RetryOnInterrupt(Call call) {
  for (;;) {
    auto result = call();
    if (result != -1 || errno != EINTR) return result;
    // Retry
  }
}

// Whether a connection just accepted had been reset by its peer while it
// waited in the listen queue: it is closed already. A peer that closed in
// order leaves it half open instead (its data and the end still to read).
bool WasResetBeforeAccept(int fd) {
  tcp_info info{};
  socklen_t length = sizeof info;
  if (system_calls::getsockopt(fd, IPPROTO_TCP, TCP_INFO, &info, &length) != 0) return false;
  return info.tcpi_state == TCP_CLOSE;
}

bool ReadAddress(const void* address, int length, sockaddr_in* out) {
  if (address == nullptr || length < static_cast<int>(sizeof *out)) {
    errno = EFAULT;
    return false;
  }
  std::memcpy(out, address, sizeof *out);
  return true;
}

std::vector<std::string> CopyList(char** list) {
  std::vector<std::string> out;
  for (; list != nullptr && *list != nullptr; ++list) out.emplace_back(*list);
  return out;
}

// Calls a reentrant database look-up (getservbyname_r and kin) with a
// buffer that grows until the record fits, and hands the record to take
// while the buffer it points into still lives.
template <typename Record, typename Lookup, typename Take>
bool LookUpRecord(Lookup lookup, Take take) {
  std::vector<char> buffer(1024);
  for (;;) {
    Record record;
    Record* found = nullptr;
    int rc = lookup(&record, buffer.data(), buffer.size(), &found);
    if (rc == ERANGE && buffer.size() < (1u << 20)) {
      buffer.resize(buffer.size() * 2);
      continue;  // Retry
    }
    if (rc != 0 || found == nullptr) return false;
    take(*found);
    return true;
  }
}

bool IsNonBlocking(int fd) {
  const int flags = system_calls::fcntl(fd, F_GETFL, 0);
  return flags >= 0 && (flags & O_NONBLOCK) != 0;
}

}  // namespace

// A process started without its standard streams gets a socket in 0, 1 or
// 2: as 0 it would read as "no socket" to the programs, as 1 or 2 it would
// receive whatever the process prints. Move it up; the copy keeps
// close-on-exec.
int MoveAboveStandardStreams(int fd) {
  if (fd < 0 || fd > 2) return fd;
  int moved = system_calls::fcntl(fd, F_DUPFD_CLOEXEC, 3);
  int saved = errno;
  system_calls::close(fd);
  errno = saved;
  return moved;
}

void CloseDescriptor(int fd) { system_calls::close(fd); }

int OpenSocket(int family, int type, int protocol) {
  return MoveAboveStandardStreams(system_calls::socket(family, type | SOCK_CLOEXEC, protocol));
}

int Bind(int fd, const void* address, int length) {
  sockaddr_in sa;
  if (!ReadAddress(address, length, &sa)) return -1;
  // Lets a restarted server take its port back while connections of the
  // last run linger in TIME_WAIT. Linux still refuses the port while
  // another socket listens on it, which is what keeps two listeners apart.
  int on = 1;
  if (system_calls::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) != 0) return -1;
  return system_calls::bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa);
}

int Listen(int fd, int backlog) { return system_calls::listen(fd, backlog); }

int Accept(int fd, void* address, int* length) {
  if (address != nullptr && (length == nullptr || *length < static_cast<int>(sizeof(sockaddr_in)))) {
    errno = EFAULT;
    return -1;
  }
  sockaddr_in peer{};
  socklen_t peerLength = sizeof peer;
  int s = RetryOnInterrupt(
      [&] { return system_calls::accept4(fd, reinterpret_cast<sockaddr*>(&peer), &peerLength, SOCK_CLOEXEC); });
  if (s < 0 && (errno == EMFILE || errno == ENFILE)) descriptor_reserve::DropPendingConnection(fd);
  if (s >= 0 && WasResetBeforeAccept(s)) {
    // The platform does not hand out a connection its peer has already
    // reset: accept fails with "connection reset" and the connection is
    // gone. Linux hands it out closed; it goes the same way here.
    system_calls::close(s);
    errno = ECONNRESET;
    return -1;
  }
  s = MoveAboveStandardStreams(s);
  if (s < 0) return -1;
  if (address != nullptr) {
    std::memcpy(address, &peer, sizeof peer);
    *length = sizeof peer;
  }
  return s;
}

int Connect(int fd, const void* address, int length) {
  sockaddr_in sa;
  if (!ReadAddress(address, length, &sa)) return -1;
  if (system_calls::connect(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) == 0) return 0;
  if (errno == EINPROGRESS) {
    errno = EAGAIN;  // a non-blocking attempt under way: the platform says "would block"
    return -1;
  }
  if (errno != EINTR) return -1;
  // After a signal the attempt goes on in the kernel; calling connect again
  // would only say so. Wait for it to end and take its outcome.
  pollfd p{fd, POLLOUT, 0};
  if (RetryOnInterrupt([&] { return system_calls::poll(&p, 1, -1); }) < 0) return -1;
  int error = 0;
  socklen_t errorLength = sizeof error;
  if (system_calls::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &errorLength) != 0) return -1;
  if (error != 0) {
    errno = error;
    return -1;
  }
  return 0;
}

int SetNonBlocking(int fd, bool on) {
  const int flags = system_calls::fcntl(fd, F_GETFL, 0);
  if (flags < 0) return -1;
  return system_calls::fcntl(fd, F_SETFL, on ? flags | O_NONBLOCK : flags & ~O_NONBLOCK) < 0 ? -1 : 0;
}

int SetSendBuffer(int fd, int bytes) {
  if (bytes < 0) {
    errno = EINVAL;
    return -1;
  }
  return setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &bytes, sizeof bytes);
}

int Receive(int fd, void* buffer, int length) {
  if (length < 0) {
    errno = EINVAL;
    return -1;
  }
  return static_cast<int>(RetryOnInterrupt([&] { return system_calls::recv(fd, buffer, length, 0); }));
}

int Send(int fd, const void* buffer, int length, unsigned timeoutMilliseconds) {
  if (length < 0) {
    errno = EINVAL;
    return -1;
  }
  // A blocking send on the platform sends everything; here a signal can
  // cut it short, so go on until all is out or the connection fails. A bound
  // holds for the call as a whole: the sends do not block, and each wait for
  // room takes only what is left of it.
  const bool bounded = timeoutMilliseconds != 0;
  timespec deadline{};
  if (bounded) deadline = After(timeoutMilliseconds * 1000LL);
  // MSG_NOSIGNAL: a peer that has gone gives an error, not SIGPIPE.
  const int flags = MSG_NOSIGNAL | (bounded ? MSG_DONTWAIT : 0);
  const char* bytes = static_cast<const char*>(buffer);
  int sent = 0;
  do {
    ssize_t n = RetryOnInterrupt([&] { return system_calls::send(fd, bytes + sent, length - sent, flags); });
    if (n >= 0) {
      sent += static_cast<int>(n);
      continue;
    }
    if (!bounded || errno != EAGAIN) return sent > 0 ? sent : -1;
    // A socket made non-blocking never waits for room, bound or not.
    if (IsNonBlocking(fd)) return sent > 0 ? sent : -1;
    long long left = MicrosecondsUntil(deadline);
    if (left == 0) {
      errno = ETIMEDOUT;
      return sent > 0 ? sent : -1;
    }
    pollfd room{fd, POLLOUT, 0};
    timespec wait{static_cast<time_t>(left / 1000000), static_cast<long>(left % 1000000) * 1000};
    if (system_calls::ppoll(&room, 1, &wait, nullptr) < 0 && errno != EINTR) return sent > 0 ? sent : -1;
    // Retry: room, an error for the next send to report, or time to check
  } while (sent < length);
  return sent;
}

namespace {

// The wait behind WaitReadable and WaitReadableOrWritable: polled[0..count)
// ask for reading, polled[count..total) for room to send; ready[i] answers
// polled[i].
int WaitPolled(pollfd* polled, int count, int total, long long timeoutMicroseconds, bool* ready) {
  if (total == 0 && timeoutMicroseconds < 0) {
    errno = EINVAL;  // nothing could ever end the wait
    return -1;
  }
  timespec deadline{};
  timespec left{};
  timespec* limit = nullptr;
  if (timeoutMicroseconds >= 0) {
    left = Span(timeoutMicroseconds);
    limit = &left;
    if (timeoutMicroseconds > 0) deadline = After(timeoutMicroseconds);
  }
  for (;;) {
    int rc = system_calls::ppoll(polled, total, limit, nullptr);
    if (rc < 0 && errno != EINTR) return -1;
    int readyCount = 0;
    bool parked = false;
    for (int i = 0; rc > 0 && i < total; ++i) {
      if (polled[i].revents & POLLNVAL) {
        errno = EBADF;
        return -1;
      }
      if (i >= count) {
        // Room, or a connection that has ended: either way the next send
        // returns at once and says which.
        ready[i] = (polled[i].revents & (POLLOUT | POLLERR | POLLHUP)) != 0;
        readyCount += ready[i];
        continue;
      }
      // A peer's close shows as POLLIN (end of stream), a reset as POLLERR
      // and POLLIN; either way the next recv has something to say. POLLHUP
      // alone is a socket that was never connected (or whose attempt
      // failed): nothing will ever arrive there, as on the platform, but it
      // would end every poll at once, so the rest of the wait leaves it out.
      ready[i] = (polled[i].revents & (POLLIN | POLLERR)) != 0;
      readyCount += ready[i];
      if (!ready[i] && (polled[i].revents & POLLHUP) != 0) {
        polled[i].fd = -1;
        parked = true;
      }
    }
    if (rc >= 0 && (readyCount > 0 || !parked)) {
      if (rc == 0)
        for (int i = 0; i < total; ++i) ready[i] = false;
      return readyCount;
    }
    // Interrupted, or woken only by sockets that can never be ready: wait
    // again with what is left of the time.
    if (limit != nullptr) {
      if (timeoutMicroseconds == 0) {
        for (int i = 0; i < total; ++i) ready[i] = false;
        return 0;
      }
      left = Span(MicrosecondsUntil(deadline));
    }
  }
}

}  // namespace

int WaitReadable(const int* fds, int count, long long timeoutMicroseconds, bool* ready) {
  PLATFORM_CHECK_PRECONDITION(count >= 0 && count <= kMaxWaited, "at most 64 descriptors in one wait");
  // On the stack: a server's loop comes here on every pass.
  pollfd polled[kMaxWaited];
  for (int i = 0; i < count; ++i) polled[i] = {fds[i], POLLIN, 0};
  return WaitPolled(polled, count, count, timeoutMicroseconds, ready);
}

int WaitReadableOrWritable(const int* fds, int count, const int* writeFds, int writeCount,
                           long long timeoutMicroseconds, bool* ready, bool* writable) {
  PLATFORM_CHECK_PRECONDITION(count >= 0 && count <= kMaxWaited && writeCount >= 0 && writeCount <= kMaxWaited,
                              "at most 64 descriptors in one wait");
  pollfd polled[2 * kMaxWaited];
  bool answers[2 * kMaxWaited];
  for (int i = 0; i < count; ++i) polled[i] = {fds[i], POLLIN, 0};
  for (int i = 0; i < writeCount; ++i) polled[count + i] = {writeFds[i], POLLOUT, 0};
  const int readyCount = WaitPolled(polled, count, count + writeCount, timeoutMicroseconds, answers);
  if (readyCount < 0) return -1;
  std::copy(answers, answers + count, ready);
  std::copy(answers + count, answers + count + writeCount, writable);
  return readyCount;
}

bool LookUpHost(const char* name, Host* host) {
  if (name == nullptr) return false;
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_CANONNAME;
  addrinfo* list = nullptr;
  if (getaddrinfo(name, nullptr, &hints, &list) != 0) return false;
  host->name = list->ai_canonname != nullptr ? list->ai_canonname : name;
  host->addresses.clear();
  for (addrinfo* a = list; a != nullptr; a = a->ai_next) {
    std::uint32_t address = reinterpret_cast<sockaddr_in*>(a->ai_addr)->sin_addr.s_addr;
    bool seen = false;
    for (std::uint32_t known : host->addresses) seen = seen || known == address;
    if (!seen) host->addresses.push_back(address);
  }
  freeaddrinfo(list);
  return !host->addresses.empty();
}

bool LookUpService(const char* name, const char* protocol, Service* service) {
  if (name == nullptr) return false;
  return LookUpRecord<servent>(
      [&](servent* r, char* buf, std::size_t size, servent** found) {
        return getservbyname_r(name, protocol, r, buf, size, found);
      },
      [&](const servent& r) {
        *service = {r.s_name, CopyList(r.s_aliases), r.s_port, r.s_proto};
      });
}

bool LookUpProtocol(const char* name, Protocol* protocol) {
  if (name == nullptr) return false;
  if (LookUpRecord<protoent>(
          [&](protoent* r, char* buf, std::size_t size, protoent** found) {
            return getprotobyname_r(name, r, buf, size, found);
          },
          [&](const protoent& r) { *protocol = {r.p_name, CopyList(r.p_aliases), r.p_proto}; }))
    return true;
  // A minimal system may lack /etc/protocols; the two the platform always
  // knows are answered anyway.
  struct Known {
    const char* name;
    const char* alias;
    int number;
  };
  static const Known kKnown[] = {{"tcp", "TCP", IPPROTO_TCP}, {"udp", "UDP", IPPROTO_UDP}};
  for (const Known& k : kKnown) {
    if (std::strcmp(name, k.name) == 0 || std::strcmp(name, k.alias) == 0) {
      *protocol = {k.name, {k.alias}, k.number};
      return true;
    }
  }
  return false;
}

std::uint32_t ParseAddress(const char* text) {
  // glibc's inet_addr takes the same classic forms as the platform's:
  // a.b.c.d, a.b.c, a.b and a, each part decimal, octal or hex.
  return text == nullptr ? INADDR_NONE : inet_addr(text);
}

}  // namespace posix_sockets

// The Winsock subset (winsock2.h) as sequences of calls over loopback,
// checked against a model of the connections: what each call returns, the
// bytes each side reads (in order, none lost or made up), which handles
// select reports and in what order, and that the descriptors the process
// holds are back where they were once every handle is closed.
//
// Only calls that end by themselves are made: accept only with a connection
// waiting, recv only with bytes or an end of stream to read, connect only to
// a listener with room in its queue (or to a port that refuses: bound by the
// target itself and never listened on, so nothing else can take it),
// and never more unread bytes than the kernel's buffers hold. Only
// 127.0.0.1 is used.
#include <fuzzer/FuzzedDataProvider.h>

#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <limits>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "socket_testing.h"
#include "winsock2.h"

namespace {

// Calls with faults that are known and mended elsewhere; each joins the
// sequences (true) once its fix is in.
constexpr bool kNullReadSet = true;     // select without a read set
constexpr bool kLargeTimeouts = true;   // select with tv_sec and tv_usec near their limits
constexpr bool kStaleHandles = true;    // calls on a handle already closed
constexpr bool kFreshNotReady = true;   // select reports a socket never connected as readable

constexpr int kMaxSockets = 16;
constexpr std::size_t kMaxUnread = 32 * 1024;  // well inside loopback's buffers
constexpr long kReadyWaitSeconds = 5;          // for what the model says is ready

// A port of 127.0.0.1 where a connect is refused (set once at start).
unsigned short gRefusingPort = 0;

void Check(bool ok, const char* what, long got = 0) {
  if (ok) return;
  std::fprintf(stderr, "winsock model: %s (got %ld)\n", what, got);
  std::abort();
}

// The process's open sockets, by what the kernel calls them ("socket:[n]").
std::set<std::string> OpenSockets() {
  std::set<std::string> found;
  if (DIR* dir = opendir("/proc/self/fd")) {
    while (dirent* entry = readdir(dir)) {
      char target[256];
      std::string path = std::string("/proc/self/fd/") + entry->d_name;
      ssize_t n = readlink(path.c_str(), target, sizeof target - 1);
      if (n > 0 && std::string(target, static_cast<std::size_t>(n)).rfind("socket:", 0) == 0)
        found.insert(path + " " + std::string(target, static_cast<std::size_t>(n)));
    }
    closedir(dir);
  }
  return found;
}

enum class Kind {
  Fresh,      // made by socket(), nothing else yet
  Listener,   // bound to 127.0.0.1 and listening
  Connected,  // one end of a connection (accepted or not yet)
  Spent,      // a connect that failed: only closing it means anything
};

// Both directions of one connection: toward[e] holds what end e has yet to
// read, closed[e] that end e closed in order (a FIN follows its bytes).
// broken: a reset happened or may have (an end closed with bytes unread,
// bytes sent after the other end closed, the listener closed before the
// accept); from then on only the shape of the results is checked.
struct Connection {
  std::string toward[2];
  bool closed[2] = {false, false};
  bool accepted = false;
  bool broken = false;
};

struct Socket {
  SOCKET handle;
  Kind kind;
  int backlog = 0;
  unsigned short port = 0;
  std::deque<int> waiting;  // connections not yet accepted, oldest first
  int connection = -1;
  int end = 0;  // 0 for the connecting end, 1 for the accepted one
};

class Model {
 public:
  explicit Model(FuzzedDataProvider& input) : in_(input) {}
  ~Model() {
    for (auto& [id, s] : sockets_) Check(closesocket(s.handle) == 0, "closesocket at the end");
  }

  void Step() {
    switch (in_.ConsumeIntegralInRange<int>(0, 11)) {
      case 0: return Open();
      case 1: return Listen();
      case 2: return Connect();
      case 3: return Accept();
      case 4: return Send();
      case 5: return Receive();
      case 6: return Close();
      case 7: return Select();
      case 8: return SetOption();
      case 10: return Select();
      case 9: return Misuse();
      default: return Stale();
    }
  }

 private:
  Socket* Pick(Kind kind) {
    std::vector<Socket*> found;
    for (auto& [id, s] : sockets_)
      if (s.kind == kind) found.push_back(&s);
    if (found.empty()) return nullptr;
    return found[in_.ConsumeIntegralInRange<std::size_t>(0, found.size() - 1)];
  }
  Socket* PickAny() {
    if (sockets_.empty()) return nullptr;
    auto it = sockets_.begin();
    std::advance(it, in_.ConsumeIntegralInRange<std::size_t>(0, sockets_.size() - 1));
    return &it->second;
  }
  Connection& Of(const Socket& s) { return connections_[s.connection]; }

  void Open() {
    if (sockets_.size() >= kMaxSockets) return;
    SOCKET h = socket(AF_INET, SOCK_STREAM, 0);
    Check(h != INVALID_SOCKET && h != 0, "socket gives a handle, never 0", h);
    for (auto& [id, s] : sockets_) Check(s.handle != h, "a handle in use given twice", h);
    if (kStaleHandles) Check(!closed_.count(h), "a closed handle given out again", h);
    sockets_[nextId_++] = Socket{h, Kind::Fresh};
  }

  static sockaddr_in Loopback(unsigned short port) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = inet_addr("127.0.0.1");
    return a;
  }

  void Listen() {
    Socket* s = Pick(Kind::Fresh);
    if (!s) return;
    sockaddr_in a = Loopback(0);
    Check(bind(s->handle, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0, "bind to port 0");
    s->backlog = in_.ConsumeIntegralInRange<int>(1, 8);
    Check(listen(s->handle, s->backlog) == 0, "listen");
    s->port = socket_testing::LocalPort(s->handle);
    Check(s->port != 0, "a listener has a port");
    s->kind = Kind::Listener;
  }

  void Connect() {
    Socket* s = Pick(Kind::Fresh);
    if (!s) return;
    Socket* listener = in_.ConsumeBool() ? Pick(Kind::Listener) : nullptr;
    if (!listener) {
      sockaddr_in nobody = Loopback(gRefusingPort);
      int r = connect(s->handle, reinterpret_cast<sockaddr*>(&nobody), sizeof nobody);
      Check(r == SOCKET_ERROR, "connect to a port nobody listens on fails", r);
      s->kind = Kind::Spent;
      return;
    }
    if (listener->waiting.size() >= static_cast<std::size_t>(listener->backlog)) return;
    sockaddr_in a = Loopback(listener->port);
    int r = connect(s->handle, reinterpret_cast<sockaddr*>(&a), sizeof a);
    Check(r == 0, "connect to a listener with room", r);
    s->kind = Kind::Connected;
    s->connection = static_cast<int>(connections_.size());
    s->end = 0;
    connections_.emplace_back();
    listener->waiting.push_back(s->connection);
  }

  void Accept() {
    Socket* listener = Pick(Kind::Listener);
    if (!listener || listener->waiting.empty() || sockets_.size() >= kMaxSockets) return;
    sockaddr_in from{};
    int length = sizeof from;
    bool wantAddress = in_.ConsumeBool();
    SOCKET h = accept(listener->handle, wantAddress ? reinterpret_cast<sockaddr*>(&from) : nullptr,
                      wantAddress ? &length : nullptr);
    Check(h != INVALID_SOCKET && h != 0, "accept with a connection waiting", h);
    if (wantAddress) {
      Check(from.sin_family == AF_INET && from.sin_addr.s_addr == inet_addr("127.0.0.1"),
            "accept gives the peer's address");
    }
    int connection = listener->waiting.front();
    listener->waiting.pop_front();
    connections_[connection].accepted = true;
    Socket accepted{h, Kind::Connected};
    accepted.connection = connection;
    accepted.end = 1;
    sockets_[nextId_++] = accepted;
  }

  void Send() {
    Socket* s = PickAny();
    if (!s) return;
    std::string bytes = in_.ConsumeRandomLengthString(512);
    int len = static_cast<int>(bytes.size());
    if (s->kind != Kind::Connected) {
      if (s->kind == Kind::Spent) return;
      int r = send(s->handle, bytes.data(), len, 0);
      Check(r == SOCKET_ERROR || (len == 0 && r == 0), "send without a connection fails", r);
      return;
    }
    Connection& c = Of(*s);
    std::string& toward = c.toward[1 - s->end];
    if (toward.size() + bytes.size() > kMaxUnread) return;
    int r = send(s->handle, bytes.data(), len, 0);
    if (c.broken || c.closed[1 - s->end]) {
      Check(r == SOCKET_ERROR || (r >= 0 && r <= len), "send's result", r);
      c.broken = true;  // the closed end answers with a reset
      return;
    }
    Check(r == len, "send puts out every byte", r);
    toward += bytes;
  }

  void Receive() {
    Socket* s = PickAny();
    if (!s || s->kind == Kind::Spent) return;
    int len = in_.ConsumeIntegralInRange<int>(1, 700);
    std::string buffer(static_cast<std::size_t>(len) + 16, '\x5A');
    if (s->kind != Kind::Connected) {
      int r = recv(s->handle, buffer.data(), len, 0);
      Check(r == SOCKET_ERROR, "recv without a connection fails", r);
      return;
    }
    Connection& c = Of(*s);
    std::string& toward = c.toward[s->end];
    if (!c.broken && toward.empty() && !c.closed[1 - s->end]) return;  // it would wait
    int r = recv(s->handle, buffer.data(), len, 0);
    for (std::size_t i = static_cast<std::size_t>(len); i < buffer.size(); ++i)
      Check(buffer[i] == '\x5A', "recv writes past its buffer");
    if (c.broken) {
      Check(r == SOCKET_ERROR || (r >= 0 && r <= len), "recv's result", r);
      return;
    }
    if (toward.empty()) {
      Check(r == 0, "recv after the peer closed gives 0", r);
      return;
    }
    Check(r >= 1 && r <= len && static_cast<std::size_t>(r) <= toward.size(), "recv's count", r);
    Check(buffer.compare(0, static_cast<std::size_t>(r), toward, 0, static_cast<std::size_t>(r)) == 0,
          "recv gives the bytes sent, in order");
    toward.erase(0, static_cast<std::size_t>(r));
  }

  void Close() {
    if (sockets_.empty()) return;
    auto it = sockets_.begin();
    std::advance(it, in_.ConsumeIntegralInRange<std::size_t>(0, sockets_.size() - 1));
    Socket s = it->second;
    sockets_.erase(it);
    Check(closesocket(s.handle) == 0, "closesocket");
    if (s.kind == Kind::Listener) {
      for (int c : s.waiting) connections_[c].broken = true;
    } else if (s.kind == Kind::Connected) {
      Connection& c = Of(s);
      if (!c.toward[s.end].empty()) c.broken = true;  // closed with bytes unread: a reset
      c.closed[s.end] = true;
    }
    closed_.insert(s.handle);
  }

  // A call on a handle closed earlier in the sequence (others may have been
  // opened since) fails and touches no socket that is open.
  void Stale() {
    if (!kStaleHandles || closed_.empty()) return;
    auto it = closed_.begin();
    std::advance(it, in_.ConsumeIntegralInRange<std::size_t>(0, closed_.size() - 1));
    SOCKET h = *it;
    char byte = 0;
    switch (in_.ConsumeIntegralInRange<int>(0, 3)) {
      case 0:
        Check(send(h, &byte, 1, 0) == SOCKET_ERROR, "send on a closed handle fails");
        break;
      case 1:
        Check(recv(h, &byte, 1, 0) == SOCKET_ERROR, "recv on a closed handle fails");
        break;
      case 2: {
        fd_set set;
        FD_ZERO(&set);
        FD_SET(h, &set);
        timeval zero{0, 0};
        Check(select(0, &set, nullptr, nullptr, &zero) == SOCKET_ERROR, "select on a closed handle fails");
        break;
      }
      default:
        Check(closesocket(h) == SOCKET_ERROR, "closing a closed handle fails");
        break;
    }
  }

  // Whether select must, may or must not report s.
  enum class Readiness { No, Maybe, Yes };
  Readiness ReadinessOf(const Socket& s) {
    switch (s.kind) {
      case Kind::Listener:
        return s.waiting.empty() ? Readiness::No : Readiness::Yes;
      case Kind::Connected: {
        const Connection& c = connections_[s.connection];
        if (c.broken) return Readiness::Maybe;
        bool readable = !c.toward[s.end].empty() || c.closed[1 - s.end];
        return readable ? Readiness::Yes : Readiness::No;
      }
      case Kind::Fresh:
        return kFreshNotReady ? Readiness::No : Readiness::Maybe;
      default:
        return Readiness::Maybe;  // a connect that failed: the platform says nothing
    }
  }

  void Select() {
    fd_set set;
    FD_ZERO(&set);
    std::vector<Readiness> expected;
    int picks = in_.ConsumeIntegralInRange<int>(0, 8);
    for (int i = 0; i < picks && !sockets_.empty(); ++i) {
      Socket* s = PickAny();
      FD_SET(s->handle, &set);
    }
    bool anyRequired = false;
    std::map<SOCKET, Readiness> readiness;
    for (auto& [id, s] : sockets_) readiness[s.handle] = ReadinessOf(s);
    for (UINT i = 0; i < set.fd_count; ++i) anyRequired |= readiness[set.fd_array[i]] == Readiness::Yes;
    fd_set before = set;
    timeval timeout{anyRequired ? kReadyWaitSeconds : 0, 0};
    if (kLargeTimeouts && anyRequired && in_.ConsumeBool()) {
      timeout = {std::numeric_limits<decltype(timeout.tv_sec)>::max(),
                 std::numeric_limits<decltype(timeout.tv_usec)>::max()};
    }
    // Exceptions are not waited for: their set is emptied, whatever it holds.
    fd_set excepted;
    FD_ZERO(&excepted);
    FD_SET(1234, &excepted);
    int r = select(0, &set, nullptr, &excepted, &timeout);
    Check(r >= 0 && static_cast<UINT>(r) == set.fd_count, "select's count is the set's", r);
    Check(excepted.fd_count == 0, "select empties the exception set");
    if (anyRequired) Check(r >= 1, "select reports a handle that is ready", r);
    // What is left is the ready handles in their order: a subsequence of the
    // set as given, none that cannot be ready.
    UINT from = 0;
    for (UINT i = 0; i < set.fd_count; ++i) {
      while (from < before.fd_count && before.fd_array[from] != set.fd_array[i]) ++from;
      Check(from < before.fd_count, "select keeps the handles in order");
      Check(readiness[set.fd_array[i]] != Readiness::No, "select reports a handle that is not ready");
      ++from;
    }
    if (kNullReadSet && in_.ConsumeBool()) {
      // Typed nulls: a bare nullptr would pick the C library's select, whose
      // timeout is not const.
      timeval zero{0, 0};
      fd_set* none = nullptr;
      FD_SET(1234, &excepted);
      Check(select(0, none, none, &excepted, &zero) == 0, "select without a read set times out");
      Check(select(0, none, none, none, &zero) == SOCKET_ERROR, "select without any set fails");
    }
  }

  void SetOption() {
    Socket* s = PickAny();
    if (!s) return;
    DWORD ms = in_.ConsumeIntegralInRange<DWORD>(0, 2000);
    if (in_.ConsumeBool()) {
      int r = setsockopt(s->handle, SOL_SOCKET, SO_SNDTIMEO, reinterpret_cast<const char*>(&ms), sizeof ms);
      Check(r == 0, "setsockopt SO_SNDTIMEO", r);
    } else {
      int r = setsockopt(s->handle, SOL_SOCKET, 0x0080 /* SO_LINGER */, reinterpret_cast<const char*>(&ms),
                         sizeof ms);
      Check(r == SOCKET_ERROR, "setsockopt of an option the subset does not serve fails", r);
    }
  }

  // Calls out of order, each of which must fail at once and change nothing.
  void Misuse() {
    Socket* s = PickAny();
    if (!s) return;
    sockaddr_in a = Loopback(0);
    switch (in_.ConsumeIntegralInRange<int>(0, 3)) {
      case 0:
        // (Linux lets a reset connection's socket bind again.)
        if (s->kind == Kind::Listener || (s->kind == Kind::Connected && !Of(*s).broken)) {
          int r = bind(s->handle, reinterpret_cast<sockaddr*>(&a), sizeof a);
          Check(r == SOCKET_ERROR, s->kind == Kind::Listener ? "bind of a listener fails"
                                   : s->end == 0 ? "bind of a connecting end fails"
                                                 : "bind of an accepted end fails", r);
        }
        break;
      case 1:
        if (s->kind == Kind::Connected) {
          int r = listen(s->handle, 1);
          Check(r == SOCKET_ERROR, "listen on a connection fails", r);
        }
        break;
      case 2:
        if (s->kind == Kind::Connected || s->kind == Kind::Listener) {
          int r = connect(s->handle, reinterpret_cast<sockaddr*>(&a), sizeof a);
          Check(r == SOCKET_ERROR, "connect of a connected or listening socket fails", r);
        }
        break;
      default:
        if (s->kind == Kind::Fresh || s->kind == Kind::Connected) {
          SOCKET h = accept(s->handle, nullptr, nullptr);
          Check(h == INVALID_SOCKET, "accept on a socket that does not listen fails", h);
        }
        break;
    }
  }

  FuzzedDataProvider& in_;
  std::map<int, Socket> sockets_;
  std::vector<Connection> connections_;
  std::set<SOCKET> closed_;
  int nextId_ = 0;
};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  WSADATA data;
  if (WSAStartup(MAKEWORD(2, 2), &data) != 0) std::abort();
  // A socket bound to a port and never listening holds that port for the
  // whole run: a connect there is refused, whatever else runs on the machine.
  SOCKET refusing = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in any{};
  any.sin_family = AF_INET;
  any.sin_addr.s_addr = inet_addr("127.0.0.1");
  if (refusing == INVALID_SOCKET ||
      bind(refusing, reinterpret_cast<sockaddr*>(&any), sizeof any) != 0)
    std::abort();
  gRefusingPort = socket_testing::LocalPort(refusing);
  if (gRefusingPort == 0) std::abort();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const std::set<std::string> baseline = OpenSockets();
  FuzzedDataProvider input(data, size);
  {
    Model model(input);
    for (int steps = 0; steps < 64 && input.remaining_bytes() > 0; ++steps) model.Step();
  }
  std::set<std::string> now = OpenSockets();
  for (const std::string& s : now) {
    if (!baseline.count(s)) std::fprintf(stderr, "still open: %s\n", s.c_str());
  }
  Check(now == baseline, "sockets left open after every handle was closed",
        static_cast<long>(now.size()) - static_cast<long>(baseline.size()));
  return 0;
}

// The serving benchmark's load generator: N clients on 127.0.0.1, each
// sending one chunk and waiting for its whole reply before the next (ping-
// pong), every reply checked byte for byte against the chunk reversed.
//
//   pingpong --port P --clients N --size S [--warmup W] [--seconds D]
//            [--trips T] [--watch-pid PID] [--threads K]
//            [--wait epoll|poll|spin|poll-spin] [--idle I] [--held H]
//
// Counts the round trips of the D seconds after W seconds of warm-up (or
// until T round trips, D then being a bound), and prints one line of
// key=value figures. A reply that came back in reversed pieces (the server
// read the chunk in two) is right when it is the chunk cut somewhere and each
// piece reversed; it is counted as "split". With --watch-pid it also prints
// the CPU time each thread of PID spent in the measured span (from
// /proc/PID/task/*/schedstat). Exit status 0 only when every reply was right
// and no client was lost. The clients are shared among K threads (default:
// one per 32 clients, up to 4), so the generator is not what limits a fast
// server. Each thread waits for its clients' replies with epoll or poll,
// blocking or looking again at once (spin, poll-spin: the default);
// `serve-bench --generator` compares the ways. It also prints its own CPU time over the
// measured span (cpu_own_ns).
//
// --idle I and --held H put more connections beside the clients, made
// before the clients start: I that connect and send nothing, and H that
// send and never read, until the server holds each of them (its reply waits
// for room and it reads them no more: no byte of theirs has gone for
// kHeldQuiet). The fill's time is printed (held_s).
#include <arpa/inet.h>
#include <dirent.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <signal.h>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <thread>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "put_all.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr size_t kPool = 1 << 20;
constexpr double kStallSeconds = 10.0;  // a client with no reply this long is lost
// A connection that sends and never reads counts as held once none of its
// bytes has gone for this long; the fill is given up after kFillSeconds.
constexpr double kHeldQuiet = 0.3;
constexpr double kFillSeconds = 40.0;

struct Options {
  int port = 0;
  int clients = 1;
  int size = 4;
  double warmup = 1.0;
  double seconds = 10.0;
  long long trips = 0;
  int watchPid = 0;
  int threads = 0;
  int idle = 0;
  int held = 0;
  // The fastest way on the bare server here (serve-bench --generator): a
  // thread that looks again at once never sleeps, so a reply reaches it
  // without a wake-up, and poll over a few dozen sockets costs no more than
  // epoll does.
  bool poll = true;  // poll(2) over the thread's clients instead of epoll
  bool spin = true;  // look without sleeping instead of blocking
};

struct Client {
  int fd = -1;
  size_t offset = 0;  // of the chunk in flight, in the pool
  int received = 0;
  std::vector<unsigned char> reply;
};

// Each driving thread counts on a cache line of its own, so the threads do
// not slow each other down on the counters.
struct alignas(64) Counts {
  std::atomic<long long> trips{0}, exact{0}, split{0}, wrong{0}, lost{0};
};

std::vector<unsigned char> MakePool() {
  // Every byte value, in an order no server could guess.
  std::vector<unsigned char> pool(kPool + 1024);
  std::uint64_t x = 0x9E3779B97F4A7C15ull;
  for (auto& b : pool) {
    x ^= x << 13;
    x ^= x >> 7;
    x ^= x << 17;
    b = static_cast<unsigned char>(x >> 24);
  }
  return pool;
}

// Whether reply is sent cut into pieces, each reversed: piece [a, b) of sent
// comes back as reply[a..b) == sent[b-1] ... sent[a].
bool PiecewiseReversed(const unsigned char* sent, const unsigned char* reply, int n) {
  std::vector<char> reachable(n + 1, 0);
  reachable[0] = 1;
  for (int a = 0; a < n; ++a) {
    if (!reachable[a]) continue;
    for (int b = a + 1; b <= n; ++b) {
      if (reply[a] != sent[b - 1]) continue;
      int k = 0;
      while (a + k < b && reply[a + k] == sent[b - 1 - k]) ++k;
      if (a + k == b) reachable[b] = 1;
    }
  }
  return reachable[n];
}

bool SendAll(int fd, const unsigned char* data, int size) {
  return PutAll(fd, reinterpret_cast<const char*>(data), static_cast<size_t>(size),
                [](int to, const char* bytes, size_t count) { return send(to, bytes, count, MSG_NOSIGNAL); });
}

int Connect(int port, int receiveBuffer = 0) {
  for (int attempt = 0; attempt < 50; ++attempt) {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // Before the connection, so that the window it offers is small.
    if (receiveBuffer > 0) setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(static_cast<uint16_t>(port));
    sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) == 0) {
      const int one = 1;
      setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
      return fd;
    }
    close(fd);
    usleep(100000);
  }
  return -1;
}

// CPU nanoseconds per thread of pid, by thread id.
std::map<int, long long> ThreadCpu(int pid) {
  std::map<int, long long> cpu;
  const std::string dir = "/proc/" + std::to_string(pid) + "/task";
  DIR* d = opendir(dir.c_str());
  if (!d) return cpu;
  while (dirent* e = readdir(d)) {
    if (e->d_name[0] == '.') continue;
    std::ifstream stat(dir + "/" + e->d_name + "/schedstat");
    long long ns = 0;
    if (stat >> ns) cpu[std::atoi(e->d_name)] = ns;
  }
  closedir(d);
  return cpu;
}

// The CPU time of this whole process so far.
long long OwnCpuNs() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return t.tv_sec * 1000000000LL + t.tv_nsec;
}

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

// Sends on every one of fds (non-blocking) what they take, never reading,
// until none has taken a byte for kHeldQuiet: the server holds them all.
// The seconds it took, or -1 when a connection failed or the fill ran out
// of time.
double FillUntilHeld(const std::vector<int>& fds, const std::vector<unsigned char>& pool) {
  const auto started = Clock::now();
  std::vector<Clock::time_point> lastTaken(fds.size(), started);
  for (;;) {
    const auto now = Clock::now();
    bool allQuiet = true;
    for (size_t i = 0; i < fds.size(); ++i) {
      for (int k = 0; k < 64; ++k) {
        const ssize_t n = send(fds[i], &pool[(i * 4099 + k * 1024) % kPool], 1024, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0) {
          lastTaken[i] = now;
          continue;
        }
        if (n < 0 && (errno == EAGAIN || errno == EINTR)) break;
        return -1;  // the server closed it
      }
      allQuiet = allQuiet && Seconds(now - lastTaken[i]) >= kHeldQuiet;
    }
    if (allQuiet) return Seconds(now - started);
    if (Seconds(now - started) > kFillSeconds) return -1;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}

// The ways a driving thread waits, by name.
bool ParseWait(const char* name, Options& o) {
  static const struct {
    const char* name;
    bool poll, spin;
  } kWays[] = {{"epoll", false, false}, {"poll", true, false}, {"spin", false, true}, {"poll-spin", true, true}};
  for (const auto& way : kWays) {
    if (std::strcmp(name, way.name) != 0) continue;
    o.poll = way.poll;
    o.spin = way.spin;
    return true;
  }
  return false;
}

bool ParseOptions(int argc, char** argv, Options& o) {
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string key = argv[i];
    const char* value = argv[i + 1];
    if (key == "--port") o.port = std::atoi(value);
    else if (key == "--clients") o.clients = std::atoi(value);
    else if (key == "--size") o.size = std::atoi(value);
    else if (key == "--warmup") o.warmup = std::atof(value);
    else if (key == "--seconds") o.seconds = std::atof(value);
    else if (key == "--trips") o.trips = std::atoll(value);
    else if (key == "--watch-pid") o.watchPid = std::atoi(value);
    else if (key == "--threads") o.threads = std::atoi(value);
    else if (key == "--idle") o.idle = std::atoi(value);
    else if (key == "--held") o.held = std::atoi(value);
    else if (key == "--wait" && !ParseWait(value, o)) return false;
    else if (key != "--wait") return false;
  }
  return argc % 2 == 1 && o.port > 0 && o.clients > 0 && o.size > 0 && o.size <= 1024;
}


// The readiness wait of one driving thread over its clients: epoll or
// poll(2), blocking or looking again at once (spinning).
class Waiter {
 public:
  Waiter(const Options& o, const std::vector<Client>& clients, int first, int last)
      : poll_(o.poll), timeout_(o.spin ? 0 : 100), first_(first) {
    if (poll_) {
      for (int i = first; i < last; ++i) fds_.push_back(pollfd{clients[i].fd, POLLIN, 0});
      return;
    }
    ep_ = epoll_create1(EPOLL_CLOEXEC);
    for (int i = first; i < last; ++i) {
      epoll_event ev{};
      ev.events = EPOLLIN;
      ev.data.u32 = static_cast<std::uint32_t>(i);
      epoll_ctl(ep_, EPOLL_CTL_ADD, clients[i].fd, &ev);
    }
  }
  ~Waiter() {
    if (ep_ >= 0) close(ep_);
  }
  Waiter(const Waiter&) = delete;
  Waiter& operator=(const Waiter&) = delete;

  // The clients with something to read, by index; empty after the wait's
  // bound.
  const std::vector<int>& Wait() {
    ready_.clear();
    if (poll_) {
      if (::poll(fds_.data(), fds_.size(), timeout_) > 0)
        for (size_t i = 0; i < fds_.size(); ++i)
          if (fds_[i].revents != 0) ready_.push_back(first_ + static_cast<int>(i));
      return ready_;
    }
    epoll_event events[64];
    const int n = epoll_wait(ep_, events, 64, timeout_);
    for (int i = 0; i < n; ++i) ready_.push_back(static_cast<int>(events[i].data.u32));
    return ready_;
  }

 private:
  bool poll_;
  int timeout_;
  int first_;
  int ep_ = -1;
  std::vector<pollfd> fds_;
  std::vector<int> ready_;
};

// One thread's share of the clients, served until stop; its round trips
// count while measuring is set.
void Drive(const Options& o, const std::vector<unsigned char>& pool, std::vector<Client>& clients, int first,
           int last, std::atomic<bool>& measuring, std::atomic<bool>& stop, Counts& counts) {
  Waiter waiter(o, clients, first, last);
  std::uint64_t next = static_cast<std::uint64_t>(first) * 1000003u;
  auto start = [&](Client& c) {
    c.offset = (next++ * 2654435761u) % kPool;
    c.received = 0;
    return SendAll(c.fd, &pool[c.offset], o.size);
  };
  for (int i = first; i < last; ++i)
    if (!start(clients[i])) ++counts.lost;
  auto lastProgress = Clock::now();
  while (!stop.load(std::memory_order_relaxed) && counts.lost.load(std::memory_order_relaxed) == 0) {
    const std::vector<int>& ready = waiter.Wait();
    if (ready.empty() && Seconds(Clock::now() - lastProgress) > kStallSeconds) {
      ++counts.lost;
      break;
    }
    for (int index : ready) {
      Client& c = clients[index];
      const ssize_t got = recv(c.fd, &c.reply[c.received], static_cast<size_t>(o.size - c.received), 0);
      if (got < 0 && (errno == EINTR || errno == EAGAIN)) continue;
      if (got <= 0) {
        ++counts.lost;
        break;
      }
      c.received += static_cast<int>(got);
      if (c.received < o.size) continue;
      const unsigned char* sent = &pool[c.offset];
      const bool exact = std::equal(c.reply.begin(), c.reply.end(), std::make_reverse_iterator(sent + o.size));
      const bool split = !exact && PiecewiseReversed(sent, c.reply.data(), o.size);
      if (!exact && !split) ++counts.wrong;  // counted whenever it happens
      if (measuring.load(std::memory_order_relaxed)) {
        ++counts.trips;
        if (exact) ++counts.exact;
        if (split) ++counts.split;
      }
      lastProgress = Clock::now();
      if (!start(c)) ++counts.lost;
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  Options o;
  if (!ParseOptions(argc, argv, o)) {
    std::fprintf(stderr,
                 "usage: pingpong --port P --clients N --size S [--warmup W] [--seconds D] [--trips T] "
                 "[--watch-pid PID] [--threads K] [--wait epoll|poll|spin|poll-spin] [--idle I] [--held H]\n");
    return 2;
  }
  signal(SIGPIPE, SIG_IGN);
  const std::vector<unsigned char> pool = MakePool();
  std::vector<Client> clients(o.clients);
  for (int i = 0; i < o.clients; ++i) {
    clients[i].fd = Connect(o.port);
    if (clients[i].fd < 0) {
      std::printf("error=connect clients=%d\n", i);
      return 1;
    }
    clients[i].reply.resize(o.size);
  }
  // The connections beside the clients; they close with the run.
  std::vector<int> idle, held;
  for (int i = 0; i < o.idle + o.held; ++i) {
    const int fd = Connect(o.port, i < o.idle ? 0 : 2048);
    if (fd < 0) {
      std::printf("error=connect beside=%d\n", i);
      return 1;
    }
    (i < o.idle ? idle : held).push_back(fd);
  }
  double heldSeconds = 0;
  if (!held.empty() && (heldSeconds = FillUntilHeld(held, pool)) < 0) {
    std::printf("error=held-fill\n");
    return 1;
  }
  const int threads = std::clamp(o.threads > 0 ? o.threads : (o.clients + 31) / 32, 1, std::min(o.clients, 4));

  // A loss on any thread ends the run; the main thread sums the counts.
  std::unique_ptr<Counts[]> counts(new Counts[threads]);
  auto total = [&](std::atomic<long long> Counts::*field) {
    long long sum = 0;
    for (int t = 0; t < threads; ++t) sum += (counts[t].*field).load(std::memory_order_relaxed);
    return sum;
  };
  std::atomic<bool> measuring{false}, stop{false};
  std::vector<std::thread> drivers;
  for (int t = 0; t < threads; ++t)
    drivers.emplace_back(Drive, std::cref(o), std::cref(pool), std::ref(clients), o.clients * t / threads,
                         o.clients * (t + 1) / threads, std::ref(measuring), std::ref(stop), std::ref(counts[t]));

  // Waits in small steps, so a lost client or the trip count ends it early.
  auto sleepUntil = [&](Clock::time_point until, bool countTrips) {
    while (Clock::now() < until && total(&Counts::lost) == 0 &&
           !(countTrips && o.trips > 0 && total(&Counts::trips) >= o.trips))
      std::this_thread::sleep_for(std::chrono::milliseconds(countTrips && o.trips > 0 ? 1 : 5));
  };
  auto after = [](double s) { return Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(s)); };
  sleepUntil(after(o.warmup), false);
  std::map<int, long long> cpuBefore, cpuAfter;
  if (o.watchPid) cpuBefore = ThreadCpu(o.watchPid);
  const auto from = Clock::now();
  const long long ownBefore = OwnCpuNs();
  measuring = true;
  sleepUntil(after(o.seconds), true);
  measuring = false;
  const auto to = Clock::now();
  const long long ownCpu = OwnCpuNs() - ownBefore;
  if (o.watchPid) cpuAfter = ThreadCpu(o.watchPid);
  const long long trips = total(&Counts::trips);
  stop = true;
  for (auto& d : drivers) d.join();
  for (Client& c : clients) close(c.fd);
  for (int fd : idle) close(fd);
  for (int fd : held) close(fd);

  const double seconds = Seconds(to - from);
  const long long wrong = total(&Counts::wrong), lost = total(&Counts::lost);
  std::printf("trips=%lld seconds=%.3f rate=%.1f exact=%lld split=%lld wrong=%lld lost=%lld threads=%d wait=%s cpu_own_ns=%lld", trips,
              seconds, seconds > 0 ? trips / seconds : 0.0, total(&Counts::exact), total(&Counts::split), wrong, lost,
              threads, o.poll ? (o.spin ? "poll-spin" : "poll") : (o.spin ? "spin" : "epoll"), ownCpu);
  if (o.watchPid && !cpuAfter.empty()) {
    // The main thread is the UI thread; the busiest other thread the worker.
    long long mainNs = 0, busiestNs = 0, totalNs = 0;
    for (const auto& [tid, ns] : cpuAfter) {
      const long long delta = ns - (cpuBefore.count(tid) ? cpuBefore[tid] : 0);
      totalNs += delta;
      if (tid == o.watchPid)
        mainNs = delta;
      else
        busiestNs = std::max(busiestNs, delta);
    }
    std::printf(" cpu_main_ns=%lld cpu_worker_ns=%lld cpu_total_ns=%lld", mainNs, busiestNs, totalNs);
  }
  if (!held.empty()) std::printf(" held_s=%.2f", heldSeconds);
  std::printf("\n");
  return (wrong == 0 && lost == 0 && trips > 0) ? 0 : 1;
}

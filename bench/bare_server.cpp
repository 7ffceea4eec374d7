// The yardstick of the serving benchmark: a single-threaded epoll server on
// 127.0.0.1 that does only what a reversing server must (recv up to 1024
// bytes, reverse them, send them back) and nothing else.
//
//   bare_server [--port P]   listens on P (0: the kernel's choice) and prints
//                            "port N" once it accepts; ends on SIGTERM/SIGINT
//   bare_server --stdio      the same per chunk between stdin and stdout, the
//                            child that socat and ncat start per connection
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <signal.h>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "put_all.h"

namespace {

constexpr int kChunk = 1024;
volatile sig_atomic_t g_stop = 0;

void OnSignal(int) { g_stop = 1; }

// Writes all of data, waiting for room when the socket is full.
bool WriteAll(int fd, const char* data, size_t size) {
  return PutAll(fd, data, size, [](int to, const char* bytes, size_t count) { return write(to, bytes, count); });
}

int ServeStdio() {
  char in[kChunk], out[kChunk];
  for (;;) {
    const ssize_t n = read(0, in, sizeof in);
    if (n < 0 && errno == EINTR) continue;  // Retry
    if (n <= 0) return 0;
    std::reverse_copy(in, in + n, out);
    if (!WriteAll(1, out, static_cast<size_t>(n))) return 0;
  }
}

int ServeTcp(int port) {
  const int listener = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  const int one = 1;
  setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_port = htons(static_cast<uint16_t>(port));
  sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (bind(listener, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0 || listen(listener, 128) != 0) {
    std::perror("bare_server: bind/listen");
    return 1;
  }
  socklen_t len = sizeof sa;
  getsockname(listener, reinterpret_cast<sockaddr*>(&sa), &len);
  std::printf("port %d\n", ntohs(sa.sin_port));
  std::fflush(stdout);

  const int ep = epoll_create1(EPOLL_CLOEXEC);
  epoll_event ev{};
  ev.events = EPOLLIN;
  ev.data.fd = listener;
  epoll_ctl(ep, EPOLL_CTL_ADD, listener, &ev);
  epoll_event ready[64];
  char in[kChunk], out[kChunk];
  while (!g_stop) {
    const int count = epoll_wait(ep, ready, 64, 300);
    for (int i = 0; i < count; ++i) {
      const int fd = ready[i].data.fd;
      if (fd == listener) {
        const int client = accept4(listener, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (client < 0) continue;
        epoll_event cev{};
        cev.events = EPOLLIN;
        cev.data.fd = client;
        epoll_ctl(ep, EPOLL_CTL_ADD, client, &cev);
        continue;
      }
      const ssize_t n = recv(fd, in, sizeof in, 0);
      if (n < 0 && (errno == EAGAIN || errno == EINTR)) continue;
      if (n <= 0) {
        close(fd);  // also leaves the epoll set
        continue;
      }
      std::reverse_copy(in, in + n, out);
      if (!WriteAll(fd, out, static_cast<size_t>(n))) close(fd);
    }
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  signal(SIGPIPE, SIG_IGN);
  int port = 0;
  for (int i = 1; i < argc; ++i) {
    if (!std::strcmp(argv[i], "--stdio")) return ServeStdio();
    if (!std::strcmp(argv[i], "--port") && i + 1 < argc) {
      port = std::atoi(argv[++i]);
      continue;
    }
    std::fprintf(stderr, "usage: bare_server [--port P] | --stdio\n");
    return 2;
  }
  struct sigaction action {};
  action.sa_handler = OnSignal;
  sigaction(SIGTERM, &action, nullptr);
  sigaction(SIGINT, &action, nullptr);
  return ServeTcp(port);
}

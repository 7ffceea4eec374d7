// One pass of a server's loop: select over a full set (the listener and 63
// connections, one with a byte waiting), through the stand-in's select with
// its handle table, against the select it replaces. And a round trip with
// one client that asks again as soon as it has its answer, the server's
// thread waiting in select between requests: spinning before blocking,
// against a select that blocks at once.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

#include "select_replaced.h"
#include "side_by_side.h"
#include "socket_testing.h"
#include "spin_control.h"
#include "winsock2.h"

namespace {

// A listener on a fresh loopback port; at is where to connect to it.
SOCKET LoopbackListener(int backlog, sockaddr_in& at) {
  WSADATA wsaData;
  WSAStartup(0x0002, &wsaData);
  SOCKET listener = socket(AF_INET, SOCK_STREAM, 6);
  at = sockaddr_in{};
  at.sin_family = AF_INET;
  at.sin_addr.s_addr = inet_addr("127.0.0.1");
  bind(listener, reinterpret_cast<sockaddr*>(&at), sizeof at);
  listen(listener, backlog);
  at.sin_port = htons(socket_testing::LocalPort(listener));
  return listener;
}

class FullSet {
 public:
  FullSet() {
    sockaddr_in sa;
    listener_ = LoopbackListener(64, sa);
    FD_ZERO(&set_);
    FD_SET(listener_, &set_);
    for (int i = 0; i < FD_SETSIZE - 1; ++i) {
      SOCKET client = socket(AF_INET, SOCK_STREAM, 6);
      connect(client, reinterpret_cast<sockaddr*>(&sa), sizeof sa);
      SOCKET server = accept(listener_, nullptr, nullptr);
      open_.push_back(client);
      open_.push_back(server);
      FD_SET(server, &set_);
      if (i == 40) send(client, "x", 1, 0);  // never read: that one is always ready
    }
  }
  ~FullSet() {
    for (SOCKET s : open_) closesocket(s);
    closesocket(listener_);
  }
  const fd_set& set() const { return set_; }

 private:
  SOCKET listener_;
  std::vector<SOCKET> open_;
  fd_set set_;
};

const timeval kPass{0, 300000};

void BM_Select(benchmark::State& state) {
  FullSet sockets;
  fd_set ready;
  for (auto _ : state) {
    std::memcpy(&ready, &sockets.set(), sizeof ready);
    if (select(0, &ready, nullptr, nullptr, &kPass) != 1) state.SkipWithError("not one ready");
  }
}
BENCHMARK(BM_Select);

void BM_SelectAsReplaced(benchmark::State& state) {
  FullSet sockets;
  // The replaced select took descriptors for handles.
  unsigned watched[FD_SETSIZE];
  const fd_set& set = sockets.set();
  for (UINT i = 0; i < set.fd_count; ++i) watched[i] = socket_testing::DescriptorOf(set.fd_array[i]);
  unsigned ready[FD_SETSIZE];
  for (auto _ : state) {
    std::memcpy(ready, watched, sizeof ready);
    if (SelectAsReplaced(ready, set.fd_count, 300000) != 1) state.SkipWithError("not one ready");
  }
}
BENCHMARK(BM_SelectAsReplaced);

// The client's side of the round trip (this thread) sends a byte and waits
// for it back; the server's thread selects, reads and answers.
void PingPong(benchmark::State& state, bool spin) {
  spin_control::Scoped spinning(platform::spin::Choice::kSelectSpinsFirst, spin);
  sockaddr_in sa;
  SOCKET listener = LoopbackListener(1, sa);
  SOCKET client = socket(AF_INET, SOCK_STREAM, 6);
  connect(client, reinterpret_cast<sockaddr*>(&sa), sizeof sa);
  SOCKET served = accept(listener, nullptr, nullptr);
  std::atomic<bool> done{false};
  std::thread server([&] {
    const timeval pass{0, 300000};
    char byte;
    while (!done.load()) {
      fd_set ready;
      FD_ZERO(&ready);
      FD_SET(served, &ready);
      if (select(0, &ready, nullptr, nullptr, &pass) != 1) continue;
      if (recv(served, &byte, 1, 0) != 1) break;
      send(served, &byte, 1, 0);
    }
  });
  char byte = 'x';
  for (auto _ : state) {
    send(client, &byte, 1, 0);
    if (recv(client, &byte, 1, 0) != 1) state.SkipWithError("no answer");
  }
  done.store(true);
  closesocket(client);
  server.join();
  closesocket(served);
  closesocket(listener);
}
void BM_RoundTripSpinningFirst(benchmark::State& state) { PingPong(state, true); }
void BM_RoundTripBlockingAtOnce(benchmark::State& state) { PingPong(state, false); }
BENCHMARK(BM_RoundTripSpinningFirst)->UseRealTime();
BENCHMARK(BM_RoundTripBlockingAtOnce)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  return side_by_side::Run(argc, argv,
                           {{"select pass, now / as replaced", "BM_Select", "BM_SelectAsReplaced"},
                            {"round trip, spinning before blocking / blocking at once",
                             "BM_RoundTripSpinningFirst/real_time", "BM_RoundTripBlockingAtOnce/real_time"}});
}

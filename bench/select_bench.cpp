// One pass of a server's loop: select over a full set (the listener and 63
// connections, one with a byte waiting), through the stand-in's select with
// its handle table, against the select it replaces.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "select_replaced.h"
#include "side_by_side.h"
#include "socket_testing.h"
#include "winsock2.h"

namespace {

class FullSet {
 public:
  FullSet() {
    WSADATA wsaData;
    WSAStartup(0x0002, &wsaData);
    listener_ = socket(AF_INET, SOCK_STREAM, 6);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_addr.s_addr = inet_addr("127.0.0.1");
    bind(listener_, reinterpret_cast<sockaddr*>(&sa), sizeof sa);
    listen(listener_, 64);
    sa.sin_port = htons(socket_testing::LocalPort(listener_));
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

}  // namespace

int main(int argc, char** argv) {
  return side_by_side::Run(argc, argv, {{"select pass, now / as replaced", "BM_Select", "BM_SelectAsReplaced"}});
}

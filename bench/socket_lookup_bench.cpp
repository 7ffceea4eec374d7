// What the socket handle table costs a call: taking and leaving a handle's
// reference, as every send and recv does, against a loopback round trip of
// 4 bytes through the stand-in's send and recv (which pays four of them).
#include <benchmark/benchmark.h>

#include <atomic>
#include <thread>
#include <vector>

#include "side_by_side.h"
#include "socket_table.h"
#include "socket_testing.h"
#include "winsock2.h"

namespace {

struct Connection {
  SOCKET listener, client, server;
};

Connection Connect() {
  WSADATA wsaData;
  WSAStartup(0x0002, &wsaData);
  Connection c;
  c.listener = socket(AF_INET, SOCK_STREAM, 6);
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_addr.s_addr = inet_addr("127.0.0.1");
  bind(c.listener, reinterpret_cast<sockaddr*>(&sa), sizeof sa);
  listen(c.listener, 1);
  sa.sin_port = htons(socket_testing::LocalPort(c.listener));
  c.client = socket(AF_INET, SOCK_STREAM, 6);
  connect(c.client, reinterpret_cast<sockaddr*>(&sa), sizeof sa);
  c.server = accept(c.listener, nullptr, nullptr);
  return c;
}

void Close(const Connection& c) {
  closesocket(c.client);
  closesocket(c.server);
  closesocket(c.listener);
}

void BM_HandleLookUp(benchmark::State& state) {
  Connection c = Connect();
  for (auto _ : state) {
    socket_table::Use use(c.server);
    benchmark::DoNotOptimize(use.fd());
  }
  Close(c);
}
BENCHMARK(BM_HandleLookUp);

// The same look-up while another thread takes and leaves the same handle
// all the time, as a worker's select and the UI thread's send may.
void BM_HandleLookUpContended(benchmark::State& state) {
  Connection c = Connect();
  std::atomic<bool> stop{false};
  std::thread other([&] {
    while (!stop.load(std::memory_order_relaxed)) {
      socket_table::Use use(c.server);
      benchmark::DoNotOptimize(use.fd());
    }
  });
  for (auto _ : state) {
    socket_table::Use use(c.server);
    benchmark::DoNotOptimize(use.fd());
  }
  stop = true;
  other.join();
  Close(c);
}
BENCHMARK(BM_HandleLookUpContended);

// One round trip: the client sends 4 bytes, an echo thread reads and sends
// them back, the client reads them.
void BM_LoopbackRoundTrip(benchmark::State& state) {
  Connection c = Connect();
  std::thread echo([&] {
    char buf[4];
    int n;
    while ((n = recv(c.server, buf, sizeof buf, 0)) > 0) send(c.server, buf, n, 0);
  });
  char buf[4];
  for (auto _ : state) {
    send(c.client, "ahoj", 4, 0);
    int got = 0;
    while (got < 4) got += recv(c.client, buf + got, 4 - got, 0);
  }
  closesocket(c.client);
  echo.join();
  closesocket(c.server);
  closesocket(c.listener);
}
BENCHMARK(BM_LoopbackRoundTrip)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  return side_by_side::Run(argc, argv,
                           {{"4 handle look-ups / one loopback round trip", "BM_HandleLookUp",
                             "BM_LoopbackRoundTrip/real_time", 4.0},
                            {"4 contended look-ups / one loopback round trip", "BM_HandleLookUpContended",
                             "BM_LoopbackRoundTrip/real_time", 4.0}});
}

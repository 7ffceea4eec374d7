// SO_SNDTIMEO: a send to a peer that never reads ends within its bound
// instead of waiting for ever; other options are refused.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "loopback.h"
#include "winsock2.h"

namespace {

TEST(SendTimeout, ASendThatFindsNoRoomEndsWithinItsBound) {
  Loopback loopback;
  auto [client, server] = loopback.Connect();
  DWORD timeout = 200;
  ASSERT_EQ(setsockopt(server, SOL_SOCKET, SO_SNDTIMEO, (const char*)&timeout, sizeof(timeout)), 0);

  // The client never reads: two sends of 64 MB fill every buffer.
  std::string bytes(64 << 20, 'x');
  std::atomic<bool> done{false};
  int results[2] = {0, 0};
  std::thread sender([&] {
    for (int& result : results) result = send(server, bytes.data(), (int)bytes.size(), 0);
    done = true;
  });
  auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!done && std::chrono::steady_clock::now() < limit) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  bool ended = done;
  if (!ended) loopback.Reset(client);  // frees the sender so the test can end
  sender.join();
  ASSERT_TRUE(ended) << "send waited past its bound";
  // The first send took what fitted, the second found no room at all.
  EXPECT_GT(results[0], 0);
  EXPECT_LT(results[0], (int)bytes.size());
  EXPECT_EQ(results[1], SOCKET_ERROR);
}

TEST(SendTimeout, OnlyTheSendTimeoutOfAnOpenSocketIsServed) {
  Loopback loopback;
  auto [client, server] = loopback.Connect();
  DWORD timeout = 100;
  const char* value = (const char*)&timeout;
  EXPECT_EQ(setsockopt(server, SOL_SOCKET, 0x1006 /* SO_RCVTIMEO */, value, sizeof(timeout)), SOCKET_ERROR);
  EXPECT_EQ(setsockopt(server, 6 /* IPPROTO_TCP */, SO_SNDTIMEO, value, sizeof(timeout)), SOCKET_ERROR);
  EXPECT_EQ(setsockopt(server, SOL_SOCKET, SO_SNDTIMEO, value, 2), SOCKET_ERROR);
  EXPECT_EQ(setsockopt(server, SOL_SOCKET, SO_SNDTIMEO, nullptr, sizeof(timeout)), SOCKET_ERROR);
  EXPECT_EQ(setsockopt(0, SOL_SOCKET, SO_SNDTIMEO, value, sizeof(timeout)), SOCKET_ERROR);
  loopback.Close(client);
  EXPECT_EQ(setsockopt(client, SOL_SOCKET, SO_SNDTIMEO, value, sizeof(timeout)), SOCKET_ERROR);
}

}  // namespace

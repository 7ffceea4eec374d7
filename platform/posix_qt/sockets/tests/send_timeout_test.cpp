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
  int reason = 0;
  std::thread sender([&, server = server] {
    for (int& result : results) result = send(server, bytes.data(), (int)bytes.size(), 0);
    reason = WSAGetLastError();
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
  EXPECT_EQ(reason, WSAETIMEDOUT);
}

// A peer that keeps reading, but slower than the sender writes: every wait
// for room ends well within the bound, and yet the send as a whole must end
// when the bound has run out, with the count that went by then.
TEST(SendTimeout, TheBoundHoldsForTheWholeSendNotForEachWait) {
  Loopback loopback;
  auto [client, server] = loopback.Connect();
  const DWORD timeout = 200;
  ASSERT_EQ(setsockopt(server, SOL_SOCKET, SO_SNDTIMEO, (const char*)&timeout, sizeof(timeout)), 0);
  std::atomic<bool> stop{false};
  std::thread reader([&, client = client] {
    char buf[65536];
    while (!stop && recv(client, buf, sizeof buf, 0) > 0)
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
  });
  // At the reader's pace this takes seconds: far beyond the bound.
  std::string bytes(128 << 20, 'x');
  auto start = std::chrono::steady_clock::now();
  int sent = send(server, bytes.data(), (int)bytes.size(), 0);
  auto took = std::chrono::steady_clock::now() - start;
  stop = true;
  loopback.Reset(server);  // frees the reader
  reader.join();
  EXPECT_GT(sent, 0);
  EXPECT_LT(sent, (int)bytes.size()) << "the peer read it all within the bound";
  // Loose: the bound is 200 ms; only waiting the bound again at every
  // partial write takes as long as the whole transfer.
  EXPECT_LT(took, std::chrono::milliseconds(2000));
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

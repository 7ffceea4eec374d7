// The server engine's test fixture: an owner dialog that records every
// notification, a box answerer, and helpers that start a run on a free
// loopback port, connect clients and exchange bytes. Every run is stopped
// and every socket closed again when a test ends.
#pragma once

#include <afxtest.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <random>
#include <string>

#include "loopback_client.h"
#include "res/testowner_resource.h"
#include "serverengine.h"
#include "testowner.h"

const DWORD Patience = 10000;  // ms: every wait of these tests ends by then

inline std::string Reversed(std::string bytes) { return std::string(bytes.rbegin(), bytes.rend()); }

inline std::string Pattern(size_t count) {
  std::string bytes;
  for (size_t i = 0; i < count; ++i) bytes += static_cast<char>((i * 7 + i / 256) & 0xFF);
  return bytes;
}

// Bytes no chunk boundary can hide in: each piece of a reply matches only
// where it belongs.
inline std::string RandomBytes(size_t count, unsigned seed) {
  std::mt19937_64 random(seed);
  std::string bytes(count, '\0');
  for (size_t i = 0; i < count; i += 8) {
    std::uint64_t word = random();
    memcpy(&bytes[i], &word, std::min<size_t>(8, count - i));
  }
  return bytes;
}

// Whether `received` is `sent` answered chunk by chunk: each piece of it the
// reverse of the next 1 to 1024 bytes sent, none left out, none cut. Where
// the server's reads fell is not known, so each piece is taken as long as
// it matches (with RandomBytes a wrong length all but never matches).
inline ::testing::AssertionResult AnsweredChunkByChunk(const std::string& sent,
                                                       const std::string& received) {
  if (received.size() != sent.size()) {
    return ::testing::AssertionFailure()
           << received.size() << " bytes came back for " << sent.size() << " sent";
  }
  size_t at = 0;
  while (at < sent.size()) {
    size_t longest = std::min<size_t>(1024, sent.size() - at);
    size_t length = longest;
    for (; length > 0; --length) {
      if (std::equal(received.begin() + at, received.begin() + at + length,
                     sent.rbegin() + (sent.size() - at - length)))
        break;
    }
    if (length == 0) {
      return ::testing::AssertionFailure() << "byte " << at << " is no reversed chunk's";
    }
    at += length;
  }
  return ::testing::AssertionSuccess();
}

class ServerEngineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(m_dlg.Open());
    PumpMessages(20);  // whatever the toolkit opens for a new window is open by now
    m_fdsBefore = CountOpenDescriptors();
    m_pEngine = std::make_unique<CServerEngine>(&m_dlg);
  }

  void TearDown() override {
    m_dlg.m_onNotification = nullptr;
    StopAndWait();
    m_pEngine->Release();
    m_pEngine.reset();
    EXPECT_EQ(m_boxes.Untaken(), 0u) << "a box nobody expected";
    // Every socket of every run is closed again.
    EXPECT_EQ(CountOpenDescriptors(), m_fdsBefore);
  }

  // Stops and waits until the worker has ended.
  void StopAndWait() {
    m_pEngine->Stop();
    EXPECT_TRUE(PumpUntil([&] { return !m_pEngine->IsWorkerAlive(); }, Patience));
  }

  bool WaitForCount(UINT message, int count) {
    return PumpUntil([&] { return m_dlg.Count(message) >= count; }, Patience);
  }

  // The next box's text; its caption must be the error caption.
  std::string DismissNextBox() {
    CAnsweredBox box = m_boxes.Take();
    EXPECT_EQ(box.caption, "CHYBA");
    return box.text;
  }

  void TypeEndpoint(const char* host, const std::string& port) {
    m_dlg.SetField(IDC_TEST_IP, host);
    m_dlg.SetField(IDC_TEST_PORT, port.c_str());
  }

  // Starts a run on a free port of 127.0.0.1 and waits until it listens.
  // Another process may take the port in between: then the failed start is
  // answered and another port tried.
  void StartListening() {
    for (int attempt = 0; attempt < 5; ++attempt) {
      m_port = FindFreePort();
      ASSERT_NE(m_port, 0);
      TypeEndpoint("127.0.0.1", std::to_string(m_port));
      int started = m_dlg.Count(WM_SERVER_STARTED);
      int stopped = m_dlg.Count(WM_SERVER_STOPPED);
      m_pEngine->Start();
      // The start is told after the attempt either way; the listener (set
      // before the notice) says whether it listens.
      ASSERT_TRUE(WaitForCount(WM_SERVER_STARTED, started + 1));
      if (m_pEngine->m_listenSocket != 0) return;
      DismissNextBox();
      ASSERT_TRUE(WaitForCount(WM_SERVER_STOPPED, stopped + 1));
    }
    FAIL() << "no free port could be listened on";
  }

  // Connects a client and waits for its connect notification; the server's
  // socket for it, or 0.
  WPARAM Connect(CLoopbackClient& client, int receiveBufferSize = 0) {
    int connected = m_dlg.Count(WM_CLIENT_CONNECTED);
    if (!client.Connect(m_port, receiveBufferSize)) return 0;
    if (!WaitForCount(WM_CLIENT_CONNECTED, connected + 1)) return 0;
    for (auto it = m_dlg.m_notifications.rbegin(); it != m_dlg.m_notifications.rend(); ++it) {
      if (it->message == WM_CLIENT_CONNECTED) return it->wParam;
    }
    return 0;
  }

  // Sends the bytes and collects as many bytes of reply.
  std::string Exchange(CLoopbackClient& client, const std::string& bytes) {
    size_t before = client.Poll();
    if (!client.SendAll(bytes)) return "(send failed)";
    PumpUntil([&] { return client.Poll() >= before + bytes.size() || client.Ended(); }, Patience);
    return client.received().substr(before);
  }

  CTestOwnerDialog m_dlg{WM_CLIENT_CONNECTED, WM_CLIENT_DISCONNECTED, WM_CLIENT_DATA,
                         WM_SERVER_STARTED, WM_SERVER_STOPPED};
  CBoxAnswerer m_boxes;
  std::unique_ptr<CServerEngine> m_pEngine;
  int m_fdsBefore = 0;
  int m_port = 0;
};

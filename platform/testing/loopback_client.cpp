/*
 * Gives tests a TCP client and a few descriptor helpers on 127.0.0.1. The client owns one
 * descriptor, with -1 meaning closed; sends and reads on it never block, and the waiting calls
 * repeat them against a steady-clock deadline. Incoming bytes pile up in one string until an end
 * or error sets a flag that stops further reading. The free functions hand raw descriptors to the
 * caller, who must close them.
 */
#include "loopback_client.h"

#include <arpa/inet.h>
#include <dirent.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

namespace {

// Port 0 makes bind pick a free port, which LocalPortOf can then report.
sockaddr_in LoopbackAddress(int port) {
  sockaddr_in address;
  memset(&address, 0, sizeof(address));
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(static_cast<uint16_t>(port));
  return address;
}

// A fresh descriptor bound to 127.0.0.1 on any free port, or -1.
int BindAnyLoopbackPort() {
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  sockaddr_in address = LoopbackAddress(0);
  if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

// Connects fd to 127.0.0.1:port; false when refused.
bool ConnectDescriptor(int fd, int port) {
  sockaddr_in address = LoopbackAddress(port);
  while (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0) {
    if (errno == EINTR) continue;  // Retry
    return false;
  }
  return true;
}

}  // namespace

bool CLoopbackClient::Connect(int port, int receiveBufferSize) {
  Close();
  m_fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (m_fd < 0) return false;
  // Set before connecting, because the TCP window scale is settled during the handshake.
  if (receiveBufferSize > 0) {
    setsockopt(m_fd, SOL_SOCKET, SO_RCVBUF, &receiveBufferSize, sizeof(receiveBufferSize));
  }
  if (!ConnectDescriptor(m_fd, port)) {
    Close();
    return false;
  }
  return true;
}

int CLoopbackClient::SendSome(const std::string& bytes) {
  if (m_fd < 0) return -1;
  for (;;) {
    // MSG_NOSIGNAL turns a send to a closed peer into an error; otherwise SIGPIPE could end the
    // whole test process.
    ssize_t sent = send(m_fd, bytes.data(), bytes.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
    if (sent >= 0) return static_cast<int>(sent);
    if (errno == EINTR) continue;  // Retry
    // A full buffer counts as 0 bytes sent, not a failure, so SendAll can try again.
    if (errno == EAGAIN || errno == EWOULDBLOCK) return 0;
    return -1;
  }
}

bool CLoopbackClient::SendAll(const std::string& bytes, int timeoutMs) {
  auto limit = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  size_t done = 0;
  while (done < bytes.size()) {
    int sent = SendSome(bytes.substr(done));
    if (sent < 0) return false;
    done += sent;
    if (done < bytes.size()) {
      // Checked only after an attempt that left bytes over, so even a timeout of 0 gets one try.
      // On failure, part of the data may already have been sent.
      if (std::chrono::steady_clock::now() > limit) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }
  return true;
}

size_t CLoopbackClient::Poll() {
  // Drains until the kernel has nothing left: 10000 waiting bytes need at least three rounds of up
  // to 4096.
  while (m_fd >= 0 && !m_ended) {
    char buffer[4096];
    ssize_t n = recv(m_fd, buffer, sizeof(buffer), MSG_DONTWAIT);
    if (n > 0) {
      m_received.append(buffer, n);
    } else if (n == 0) {
      m_ended = true;
    } else if (errno == EINTR) {
      continue;  // Retry
    } else if (errno == EAGAIN || errno == EWOULDBLOCK) {
      break;
    } else {
      m_ended = true;  // reset
    }
  }
  return m_received.size();
}

bool CLoopbackClient::NothingToRead() const {
  if (m_fd < 0) return true;
  pollfd entry = {m_fd, POLLIN, 0};
  // Takes nothing from the stream. A hangup or error also makes poll return nonzero, although only
  // POLLIN is requested.
  return poll(&entry, 1, 0) == 0;
}

bool CLoopbackClient::WaitForEnd(int timeoutMs) {
  auto limit = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    Poll();
    if (m_ended) return true;
    if (std::chrono::steady_clock::now() > limit) return false;
    // Wakes early on arriving data, and after 5 ms at the latest to recheck the deadline. With a
    // closed client, poll ignores the -1 and merely sleeps.
    pollfd entry = {m_fd, POLLIN, 0};
    poll(&entry, 1, 5);
  }
}

void CLoopbackClient::Reset() {
  if (m_fd < 0) return;
  // Lingering for zero seconds makes close drop unsent data and send a reset.
  linger option = {1, 0};
  setsockopt(m_fd, SOL_SOCKET, SO_LINGER, &option, sizeof(option));
  Close();
}

void CLoopbackClient::Close() {
  if (m_fd >= 0) close(m_fd);
  // Makes a second Close harmless, including the destructor's, which might otherwise close a
  // reused descriptor number.
  m_fd = -1;
}

int FindFreePort() {
  int fd = BindAnyLoopbackPort();
  if (fd < 0) return 0;
  // The port must be read before close, while the descriptor still has its binding.
  int port = LocalPortOf(fd);
  close(fd);
  return port;
}

int LocalPortOf(int fd) {
  sockaddr_in address;
  socklen_t length = sizeof(address);
  if (getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) return 0;
  return ntohs(address.sin_port);
}

int ConnectToLoopback(int port) {
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  if (!ConnectDescriptor(fd, port)) {
    close(fd);
    return -1;
  }
  return fd;
}

int HoldListeningPort(int* port) {
  int fd = BindAnyLoopbackPort();
  if (fd < 0) return -1;
  if (listen(fd, 1) != 0) {
    close(fd);
    return -1;
  }
  *port = LocalPortOf(fd);
  return fd;
}

void CloseDescriptor(int fd) {
  if (fd >= 0) close(fd);
}

int CountOpenDescriptors() {
  DIR* directory = opendir("/proc/self/fd");
  if (directory == nullptr) return -1;
  int count = 0;
  while (dirent* entry = readdir(directory)) {
    if (entry->d_name[0] != '.') ++count;
  }
  closedir(directory);
  // With 0, 1 and 2 open, the listing adds a fourth entry, so 4 - 1 gives 3.
  return count - 1;  // the listing's own descriptor
}

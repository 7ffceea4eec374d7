// The loopback kit over Winsock itself, for the tests cross-built for
// Windows: what loopback_client.cpp does with POSIX calls. A descriptor here
// is a SOCKET, which the 32-bit platform keeps in an int. Winsock is started
// once for the process (the programs' code starts it again for itself).
#include "loopback_client.h"

#include <winsock2.h>
#include <windows.h>

#include <chrono>
#include <cstring>
#include <cwchar>
#include <thread>

namespace {

bool StartWinsock() {
  static const bool started = [] {
    WSADATA data;
    return WSAStartup(MAKEWORD(2, 2), &data) == 0;
  }();
  return started;
}

sockaddr_in LoopbackAddress(int port) {
  sockaddr_in address;
  memset(&address, 0, sizeof(address));
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(static_cast<u_short>(port));
  return address;
}

int NewSocket() {
  if (!StartWinsock()) return -1;
  SOCKET s = socket(AF_INET, SOCK_STREAM, 0);
  return s == INVALID_SOCKET ? -1 : static_cast<int>(s);
}

// A fresh socket bound to 127.0.0.1 on any free port, or -1.
int BindAnyLoopbackPort() {
  int fd = NewSocket();
  if (fd < 0) return -1;
  sockaddr_in address = LoopbackAddress(0);
  if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0) {
    closesocket(fd);
    return -1;
  }
  return fd;
}

bool ConnectDescriptor(int fd, int port) {
  sockaddr_in address = LoopbackAddress(port);
  return connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0;
}

// Whether fd has something to read (bytes or the end) within ms.
bool Readable(int fd, int ms) {
  fd_set read;
  FD_ZERO(&read);
  FD_SET(static_cast<SOCKET>(fd), &read);
  timeval wait = {ms / 1000, (ms % 1000) * 1000};
  return select(0, &read, NULL, NULL, &wait) > 0;
}

void SetNonBlocking(int fd, bool on) {
  u_long mode = on ? 1 : 0;
  ioctlsocket(fd, FIONBIO, &mode);
}

}  // namespace

bool CLoopbackClient::Connect(int port, int receiveBufferSize) {
  Close();
  m_fd = NewSocket();
  if (m_fd < 0) return false;
  if (receiveBufferSize > 0) {
    setsockopt(m_fd, SOL_SOCKET, SO_RCVBUF, reinterpret_cast<const char*>(&receiveBufferSize),
               sizeof(receiveBufferSize));
  }
  if (!ConnectDescriptor(m_fd, port)) {
    Close();
    return false;
  }
  SetNonBlocking(m_fd, true);
  return true;
}

int CLoopbackClient::SendSome(const std::string& bytes) {
  if (m_fd < 0) return -1;
  int sent = send(m_fd, bytes.data(), static_cast<int>(bytes.size()), 0);
  if (sent >= 0) return sent;
  return WSAGetLastError() == WSAEWOULDBLOCK ? 0 : -1;
}

bool CLoopbackClient::SendAll(const std::string& bytes, int timeoutMs) {
  auto limit = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  size_t done = 0;
  while (done < bytes.size()) {
    int sent = SendSome(bytes.substr(done));
    if (sent < 0) return false;
    done += sent;
    if (done < bytes.size()) {
      if (std::chrono::steady_clock::now() > limit) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }
  return true;
}

size_t CLoopbackClient::Poll() {
  while (m_fd >= 0 && !m_ended) {
    char buffer[4096];
    int n = recv(m_fd, buffer, sizeof(buffer), 0);
    if (n > 0) {
      m_received.append(buffer, n);
    } else if (n == 0) {
      m_ended = true;
    } else if (WSAGetLastError() == WSAEWOULDBLOCK) {
      break;
    } else {
      m_ended = true;  // reset
    }
  }
  return m_received.size();
}

bool CLoopbackClient::NothingToRead() const { return m_fd < 0 || !Readable(m_fd, 0); }

bool CLoopbackClient::WaitForEnd(int timeoutMs) {
  auto limit = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    Poll();
    if (m_ended) return true;
    if (std::chrono::steady_clock::now() > limit) return false;
    Readable(m_fd, 5);
  }
}

void CLoopbackClient::Reset() {
  if (m_fd < 0) return;
  linger option = {1, 0};
  setsockopt(m_fd, SOL_SOCKET, SO_LINGER, reinterpret_cast<const char*>(&option), sizeof(option));
  Close();
}

void CLoopbackClient::Close() {
  if (m_fd >= 0) closesocket(m_fd);
  m_fd = -1;
}

int FindFreePort() {
  int fd = BindAnyLoopbackPort();
  if (fd < 0) return 0;
  int port = LocalPortOf(fd);
  closesocket(fd);
  return port;
}

int LocalPortOf(int fd) {
  sockaddr_in address;
  int length = sizeof(address);
  if (getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) return 0;
  return ntohs(address.sin_port);
}

int ConnectToLoopback(int port) {
  int fd = NewSocket();
  if (fd < 0) return -1;
  if (!ConnectDescriptor(fd, port)) {
    closesocket(fd);
    return -1;
  }
  return fd;
}

int HoldListeningPort(int* port) {
  int fd = BindAnyLoopbackPort();
  if (fd < 0) return -1;
  if (listen(fd, 1) != 0) {
    closesocket(fd);
    return -1;
  }
  *port = LocalPortOf(fd);
  return fd;
}

void CloseDescriptor(int fd) {
  if (fd >= 0) closesocket(fd);
}

// The process's open handles of the platform's file kind, its sockets among
// them: what the descriptors are on Linux. Counted one by one (handles are
// small multiples of 4; wine answers GetProcessHandleCount with 0) and
// asked for their kind, since the runtime makes events of its own that
// stay (the thread library gives a mutex an event the first time two
// threads meet at it), as the Linux count has no events either.
int CountOpenDescriptors() {
  using QueryObject = LONG(WINAPI*)(HANDLE, int, void*, ULONG, ULONG*);
  static const QueryObject query =
      reinterpret_cast<QueryObject>(GetProcAddress(GetModuleHandleA("ntdll.dll"), "NtQueryObject"));
  if (query == NULL) return -1;
  constexpr int kObjectTypeInformation = 2;
  constexpr UINT_PTR kHighestHandle = 0x10000;
  struct TypeName {
    USHORT length;
    USHORT maximumLength;
    const wchar_t* buffer;
  };
  int count = 0;
  for (UINT_PTR h = 4; h <= kHighestHandle; h += 4) {
    DWORD flags = 0;
    if (!GetHandleInformation(reinterpret_cast<HANDLE>(h), &flags)) continue;
    alignas(8) char info[512];
    ULONG length = 0;
    if (query(reinterpret_cast<HANDLE>(h), kObjectTypeInformation, info, sizeof(info), &length) != 0) continue;
    const TypeName* name = reinterpret_cast<const TypeName*>(info);
    if (name->length == 8 && std::wcsncmp(name->buffer, L"File", 4) == 0) ++count;
  }
  return count;
}

namespace platform_testing {

// Winsock opens handles of its own when a process first sends and receives,
// and keeps them: one exchange over loopback before the first test, so that
// the tests' counts of open handles compare like with like.
void WarmUpWinsock() {
  int port = 0;
  int listener = HoldListeningPort(&port);
  if (listener < 0) return;
  CLoopbackClient client;
  if (client.Connect(port)) {
    SOCKET served = accept(listener, NULL, NULL);
    if (served != INVALID_SOCKET) {
      client.SendAll("x");
      char byte = 0;
      recv(served, &byte, 1, 0);
      send(served, &byte, 1, 0);
      closesocket(served);
      client.WaitForEnd(1000);
    }
  }
  closesocket(listener);
}

}  // namespace platform_testing

#include "clientengine.h"

#include <chrono>
#include <cstring>

#include "endpoint.h"
#include "winsockstart.h"

namespace {

// The owner dialog's endpoint fields.
const int AddressFieldId = 1001;
const int PortFieldId = 1002;

// After a failed attempt the worker waits this long before the next one, and
// does not look at the stop event meanwhile.
const DWORD RetryPauseMilliseconds = 5000;
// Connections opened after losses are at least this far apart: a loss
// within it of the last such connection is followed by the pause first. A
// server that closes every connection at once (or after a byte of reply) is
// then met with one connection every 5 s, not one after every close.
const std::chrono::milliseconds ReconnectSpacing(RetryPauseMilliseconds);
// A select that fails comes back at once; pausing as long as one wait keeps
// a lasting failure from turning the loop into a busy spin.
const DWORD FailedWaitPauseMilliseconds = 300;
// SendText runs on the UI thread: a peer that stops reading fills the send
// buffer, and a send may then hold the window this long at most before it
// returns what went.
const DWORD SendTimeoutMilliseconds = 500;

}  // namespace

CClientEngine::CClientEngine(CWnd* owner) : m_pOwner(owner), m_socket(0), m_hThread(0) {
  memset(m_reply, 0, sizeof(m_reply));
  m_hStopEvent = CreateEvent(NULL, FALSE, FALSE, NULL);
  StartWinsock(m_pOwner);
}

void CClientEngine::Start() {
  uintptr_t hThread = m_workerSlot.Start(&CClientEngine::WorkerThreadProc, this);
  // 0: the worker still alive runs again instead, and keeps its handle.
  if (hThread != 0) m_hThread = hThread;
}

void CClientEngine::Stop() { m_workerSlot.Stop(m_hStopEvent); }

void CClientEngine::Release() { CloseHandle(m_hStopEvent); }

BOOL CClientEngine::IsWorkerAlive() { return m_workerSlot.IsWorkerAlive(); }

void CClientEngine::WorkerThreadProc(void* pParam) {
  CClientEngine* pEngine = static_cast<CClientEngine*>(pParam);
  do {
    pEngine->Run();
  } while (pEngine->m_workerSlot.RunAgain());
}

int CClientEngine::SendText(const char* data, int length) {
  // The worker may close this socket right after the load; the send then
  // fails as on a closed handle (which no reconnect can be given soon
  // after), and the caller ignores the result either way.
  SOCKET s = m_socket.load();
  // A connection whose stream was cut takes no more text: the next one
  // would be read as the rest of the cut one.
  if (s != 0 && s == m_cutSocket.load()) return SOCKET_ERROR;
  int sent = send(s, data, length, 0);
  // However long the send took, a text not wholly out (a part, or nothing
  // when the bound ran out first) leaves the connection unusable.
  if (s != 0 && length > 0 && sent != length) m_cutSocket.store(s);
  return sent;
}

void CClientEngine::CopyReply(char* destination, size_t destinationSize) {
  if (destinationSize == 0) return;
  // A read of all 1024 bytes leaves no terminator in m_reply.
  size_t length = strnlen(m_reply, sizeof(m_reply));
  if (length > destinationSize - 1) length = destinationSize - 1;
  memcpy(destination, m_reply, length);
  destination[length] = '\0';
}

SOCKET CClientEngine::OpenConnection(const char* hostText, const char* portText) {
  sockaddr_in si;
  if (ResolveEndpoint(hostText, portText, "tcp", si) != 0) return 0;
  protoent* pProtocol = getprotobyname("tcp");
  if (pProtocol == NULL) return 0;
  SOCKET s = socket(AF_INET, SOCK_STREAM, pProtocol->p_proto);
  if (s == INVALID_SOCKET) return 0;
  if (connect(s, reinterpret_cast<const sockaddr*>(&si), sizeof(si)) != 0) {
    closesocket(s);
    return 0;
  }
  DWORD timeout = SendTimeoutMilliseconds;
  setsockopt(s, SOL_SOCKET, SO_SNDTIMEO, reinterpret_cast<const char*>(&timeout), sizeof(timeout));
  return s;
}

void CClientEngine::Run() {
  char cIpAddress[ENDPOINT_HOST_TEXT_SIZE];
  char cPort[ENDPOINT_PORT_TEXT_SIZE];
  ReadEndpointFields(m_pOwner, AddressFieldId, PortFieldId, cIpAddress, cPort);
  // Notifications go to the handle: once the dialog has gone they return at
  // once, and the worker never touches the dialog object again.
  HWND hOwner = m_pOwner->GetSafeHwnd();

  timeval tv;
  tv.tv_sec = 0;
  tv.tv_usec = 300000;
  fd_set fdReadSet;
  fd_set fdCheckSet;
  FD_ZERO(&fdReadSet);
  ResetEvent(m_hStopEvent);
  m_workerSlot.Rearm(m_hStopEvent);
  m_socket = 0;
  m_cutSocket = 0;
  // The next attempt follows a lost connection.
  bool bAfterLoss = false;
  // When the last attempt that followed a loss began, if there was one.
  bool bReconnected = false;
  std::chrono::steady_clock::time_point lastReconnect;

  while (WaitForSingleObject(m_hStopEvent, 0) == WAIT_TIMEOUT) {
    if (m_socket == 0) {
      if (bAfterLoss) {
        bAfterLoss = false;
        bReconnected = true;
        lastReconnect = std::chrono::steady_clock::now();
      }
      SOCKET s = OpenConnection(cIpAddress, cPort);
      if (s == 0) {
        ::SendMessage(hOwner, WM_CONNECT_FAILED, 0, 0);
        Sleep(RetryPauseMilliseconds);
        continue;
      }
      m_cutSocket = 0;
      m_socket = s;
      ::SendMessage(hOwner, WM_CONNECTED, 0, 0);
      FD_SET(m_socket.load(), &fdReadSet);
    }

    // A text cut short by SendText ends the connection at once, before or
    // during the wait.
    if (m_cutSocket.load() != m_socket.load()) {
      memcpy(&fdCheckSet, &fdReadSet, sizeof(fdCheckSet));
      if (select(0, &fdCheckSet, NULL, NULL, &tv) == SOCKET_ERROR) {
        Sleep(FailedWaitPauseMilliseconds);
        continue;
      }
    }
    bool bLost = true;
    if (m_cutSocket.load() != m_socket.load()) {
      if (fdCheckSet.fd_count == 0) continue;
      memset(m_reply, 0, sizeof(m_reply));
      int n = recv(m_socket, m_reply, sizeof(m_reply), 0);
      bLost = n == SOCKET_ERROR || n == 0;
    }
    if (bLost) {
      ::SendMessage(hOwner, WM_CONNECT_FAILED, 0, 0);
      for (UINT i = 0; i < fdReadSet.fd_count; ++i) {
        if (fdReadSet.fd_array[i] != m_socket) continue;
        memmove(&fdReadSet.fd_array[i], &fdReadSet.fd_array[i + 1],
                (fdReadSet.fd_count - i - 1) * sizeof(SOCKET));
        fdReadSet.fd_count--;
        break;
      }
      closesocket(m_socket);
      m_socket = 0;
      // A server that stops is followed at once, but only once in a while.
      if (bReconnected && std::chrono::steady_clock::now() - lastReconnect < ReconnectSpacing)
        Sleep(RetryPauseMilliseconds);
      bAfterLoss = true;
      continue;
    }
    ::SendMessage(hOwner, WM_REPLY, 0, 0);
  }

  if (m_socket != 0) {
    closesocket(m_socket);
    m_socket = 0;
  }
}

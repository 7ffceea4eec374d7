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
  if (length < 0) return SOCKET_ERROR;
  if (length == 0) return 0;
  HWND hOwner = NULL;
  {
    std::lock_guard<std::mutex> lock(m_sendMutex);
    // The worker opens and closes the connection under the lock: this one
    // is open until the lock is let go.
    SOCKET s = m_socket.load();
    if (s == 0) return SOCKET_ERROR;
    if (m_nWaitingBytes + (size_t)length <= MAX_WAITING_TEXT_BYTES) {
      m_bRefusing = false;
      // The connection never blocks: a send takes what fits now.
      int sent = 0;
      if (m_waitingTexts.empty()) {
        sent = send(s, data, length, 0);
        if (sent == length) return length;
        // Nothing fits, or the connection is failing: either way the text
        // waits, and the worker, which sees the connection, sends it or
        // reports it among those that did not go.
        if (sent == SOCKET_ERROR) sent = 0;
      }
      m_waitingTexts.emplace_back(data + sent, (size_t)(length - sent));
      m_nWaitingBytes += (size_t)(length - sent);
      return length;
    }
    if (m_bRefusing) return SOCKET_ERROR;
    m_bRefusing = true;
    hOwner = m_pOwner->GetSafeHwnd();
  }
  // Outside the lock: the handler may send again.
  ::SendMessage(hOwner, WM_TEXT_REFUSED, 0, 0);
  return SOCKET_ERROR;
}

size_t CClientEngine::WaitingTexts() {
  std::lock_guard<std::mutex> lock(m_sendMutex);
  return m_waitingTexts.size();
}

BOOL CClientEngine::SendWaitingTexts() {
  // The lock is let go between sends, so a click waits for one send at most.
  for (;;) {
    std::lock_guard<std::mutex> lock(m_sendMutex);
    if (m_waitingTexts.empty()) return TRUE;
    const std::string& text = m_waitingTexts.front();
    int left = (int)(text.size() - m_nFrontSent);
    int sent = send(m_socket, text.data() + m_nFrontSent, left, 0);
    if (sent == SOCKET_ERROR) return WSAGetLastError() == WSAEWOULDBLOCK ? TRUE : FALSE;
    m_nWaitingBytes -= (size_t)sent;
    if (sent < left) {
      m_nFrontSent += (size_t)sent;
      return TRUE;
    }
    m_waitingTexts.pop_front();
    m_nFrontSent = 0;
  }
}

size_t CClientEngine::CloseConnection() {
  std::lock_guard<std::mutex> lock(m_sendMutex);
  size_t unsent = m_waitingTexts.size();
  m_waitingTexts.clear();
  m_nFrontSent = 0;
  m_nWaitingBytes = 0;
  m_bRefusing = false;
  if (m_socket != 0) closesocket(m_socket);
  m_socket = 0;
  return unsent;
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
  // SendText runs on the UI thread, and the worker must go on reading while
  // a server takes no more: no send on the connection may wait.
  u_long nonBlocking = 1;
  if (ioctlsocket(s, FIONBIO, &nonBlocking) != 0) {
    closesocket(s);
    return 0;
  }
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
  // The connection, watched for room while texts wait for it.
  fd_set fdWriteSet;
  FD_ZERO(&fdReadSet);
  ResetEvent(m_hStopEvent);
  m_workerSlot.Rearm(m_hStopEvent);
  CloseConnection();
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
      {
        std::lock_guard<std::mutex> lock(m_sendMutex);
        m_socket = s;
      }
      ::SendMessage(hOwner, WM_CONNECTED, 0, 0);
      FD_SET(m_socket.load(), &fdReadSet);
    }

    // Texts given later join the wait at the next pass, at most one wait
    // from now.
    bool bTextsWait = WaitingTexts() > 0;
    FD_ZERO(&fdWriteSet);
    if (bTextsWait) FD_SET(m_socket.load(), &fdWriteSet);
    memcpy(&fdCheckSet, &fdReadSet, sizeof(fdCheckSet));
    if (select(0, &fdCheckSet, bTextsWait ? &fdWriteSet : NULL, NULL, &tv) == SOCKET_ERROR) {
      Sleep(FailedWaitPauseMilliseconds);
      continue;
    }
    bool bLost = bTextsWait && fdWriteSet.fd_count > 0 && !SendWaitingTexts();
    if (!bLost) {
      if (fdCheckSet.fd_count == 0) continue;
      memset(m_reply, 0, sizeof(m_reply));
      int n = recv(m_socket, m_reply, sizeof(m_reply), 0);
      // The connection does not block: a read that finds nothing after all
      // waits for the next pass.
      if (n == SOCKET_ERROR && WSAGetLastError() == WSAEWOULDBLOCK) continue;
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
      size_t unsent = CloseConnection();
      if (unsent > 0) ::SendMessage(hOwner, WM_TEXTS_UNSENT, (WPARAM)unsent, 0);
      // A server that stops is followed at once, but only once in a while.
      if (bReconnected && std::chrono::steady_clock::now() - lastReconnect < ReconnectSpacing)
        Sleep(RetryPauseMilliseconds);
      bAfterLoss = true;
      continue;
    }
    ::SendMessage(hOwner, WM_REPLY, 0, 0);
  }

  size_t unsent = CloseConnection();
  if (unsent > 0) ::SendMessage(hOwner, WM_TEXTS_UNSENT, (WPARAM)unsent, 0);
}

#include "serverengine.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "endpoint.h"
#include "winsockstart.h"

namespace {

// The owner dialog's endpoint fields.
const int ServerAddressFieldId = 1005;
const int ServerPortFieldId = 1006;
const int ListenBacklog = 10;
// Each pass waits this long for a ready socket before testing the stop event.
const long SelectWaitMicroseconds = 300 * 1000;
// A failed select returns at once; pausing as long as a wait keeps the loop
// from spinning while it still tests the stop event every pass.
const DWORD FailedSelectPause = 300;
// How long one reply may take to leave: a client that stops reading would
// otherwise block the worker in send and with it every other client and Stop.
const DWORD ReplySendTimeout = 3 * 1000;  // ms
// A client that reads slowly but steadily keeps each send inside that bound
// and could still hold the worker most of the time. Its waits are added up
// over a window that starts with the first; past the bound in total it is
// given up as one whose reply failed.
const std::chrono::milliseconds ReplyWaitAllowance(ReplySendTimeout);
const std::chrono::milliseconds ReplyWaitWindow(10 * 1000);
// A send that takes less found room at once (or was merely slow to be
// scheduled on a busy machine) and is not counted as waiting for the peer.
const std::chrono::milliseconds ReplyWaitCounted(10);
// After a failed accept (out of descriptors, say) the listener stays out of
// the watch this long, as a failed select pauses: a listener that stays
// ready would otherwise make every pass fail again at once.
const std::chrono::milliseconds AcceptFailurePause(300);

}  // namespace

CServerEngine::CServerEngine(CWnd* owner)
    : m_pOwner(owner), m_listenSocket(0), m_hThread(0), m_hStopEvent(NULL) {
  memset(&m_watchSet, 0, sizeof(m_watchSet));
  memset(&m_readySet, 0, sizeof(m_readySet));
  m_hStopEvent = CreateEvent(NULL, FALSE, FALSE, NULL);
  StartWinsock(m_pOwner);
}

void CServerEngine::Start() {
  // 0 means the worker still alive will run again instead; its handle stays.
  uintptr_t hThread = m_workerSlot.Start(WorkerThreadProc, this);
  if (hThread != 0) m_hThread = hThread;
}

void CServerEngine::Stop() { m_workerSlot.Stop(m_hStopEvent); }

void CServerEngine::Release() { CloseHandle(m_hStopEvent); }

BOOL CServerEngine::IsWorkerAlive() { return m_workerSlot.IsWorkerAlive(); }

void CServerEngine::WorkerThreadProc(void* pParam) {
  CServerEngine* pEngine = static_cast<CServerEngine*>(pParam);
  do {
    pEngine->Run();
  } while (pEngine->m_workerSlot.RunAgain());
}

void CServerEngine::Run() {
  // Notifications and boxes go to the handle: once that window has gone
  // they return at once, whatever object lives at the owner's address then.
  m_hOwner = m_pOwner->GetSafeHwnd();
  m_bAcceptFailing = FALSE;
  m_acceptPausedUntil = Clock::time_point();
  m_replyWaits.clear();

  char cIpAddress[ENDPOINT_HOST_TEXT_SIZE];
  char cPort[ENDPOINT_PORT_TEXT_SIZE];
  ReadEndpointFields(m_pOwner, ServerAddressFieldId, ServerPortFieldId, cIpAddress, cPort);

  ResetEvent(m_hStopEvent);
  // A Stop made after this run was asked for but before the line above was
  // just discarded; the slot signals it again so that the last click wins.
  m_workerSlot.Rearm(m_hStopEvent);

  m_listenSocket = OpenListener(cIpAddress, cPort, ListenBacklog);
  if (m_listenSocket == 0) {
    // A run that never listened is not reported as started. The box says
    // why, and the stop notification lets the log and the buttons settle:
    // the owner sees WM_SERVER_STOPPED alone, never WM_SERVER_STARTED.
    ReportFailedOpen(cIpAddress, cPort);
    Notify(WM_SERVER_STOPPED, 0);
    return;
  }
  Notify(WM_SERVER_STARTED, 0);

  m_watchSet.fd_count = 0;
  FD_SET(m_listenSocket, &m_watchSet);

  timeval tv;
  tv.tv_sec = 0;
  tv.tv_usec = SelectWaitMicroseconds;

  while (WaitForSingleObject(m_hStopEvent, 0) == WAIT_TIMEOUT) {
    PrepareReadySet();
    if (m_readySet.fd_count == 0) {
      // Only the paused listener to watch: sit the pause out, a pass at most.
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(m_acceptPausedUntil -
                                                                        Clock::now());
      Sleep((DWORD)std::max<long long>(0, std::min<long long>(left.count(), FailedSelectPause)));
      continue;
    }
    if (select(0, &m_readySet, NULL, NULL, &tv) == SOCKET_ERROR) {
      Sleep(FailedSelectPause);
      continue;
    }
    if (m_readySet.fd_count == 0) continue;

    if (FD_ISSET(m_listenSocket, &m_readySet)) AcceptReadyClient();

    for (UINT i = 0; i < m_readySet.fd_count; ++i) {
      SOCKET s = m_readySet.fd_array[i];
      if (s == m_listenSocket) continue;
      ServeClient(s);
    }
  }

  // The clients closed here are not reported one by one: the stop line
  // covers them.
  for (UINT i = 0; i < m_watchSet.fd_count; ++i) closesocket(m_watchSet.fd_array[i]);
  m_watchSet.fd_count = 0;
  m_listenSocket = 0;
  m_replyWaits.clear();
  Notify(WM_SERVER_STOPPED, 0);
}

void CServerEngine::PrepareReadySet() {
  memcpy(&m_readySet, &m_watchSet, sizeof(fd_set));
  if (Clock::now() >= m_acceptPausedUntil) return;
  // The listener is the first entry.
  if (m_readySet.fd_count > 0 && m_readySet.fd_array[0] == m_listenSocket) {
    memmove(&m_readySet.fd_array[0], &m_readySet.fd_array[1],
            (m_readySet.fd_count - 1) * sizeof(SOCKET));
    m_readySet.fd_count--;
  }
}

void CServerEngine::AcceptReadyClient() {
  sockaddr_in sa;
  SOCKET s = AcceptClient(sa);
  if (s == 0) {
    // One box for a run of failures: a box after every failure would come
    // back as soon as it is answered and keep the user from Stop.
    if (!m_bAcceptFailing) {
      m_bAcceptFailing = TRUE;
      ::MessageBox(m_hOwner, "Socket accept error !!!", "CHYBA", MB_OK);
    }
    m_acceptPausedUntil = Clock::now() + AcceptFailurePause;
    return;
  }
  m_bAcceptFailing = FALSE;
  if (m_watchSet.fd_count >= FD_SETSIZE) {
    // No room to watch it: a connection that is never served must not
    // stay open. It never became a client, so the log hears nothing.
    closesocket(s);
    return;
  }
  // Without a bound the option is simply not there: the client is served
  // all the same.
  DWORD timeout = ReplySendTimeout;
  setsockopt(s, SOL_SOCKET, SO_SNDTIMEO, (const char*)&timeout, sizeof(timeout));
  AddClient(s);
  Notify(WM_CLIENT_CONNECTED, s);
}

BOOL CServerEngine::ReplyWaitedTooLong(SOCKET s, Clock::duration took) {
  if (took < ReplyWaitCounted) return FALSE;
  Clock::time_point started = Clock::now() - took;
  auto it = m_replyWaits.find(s);
  if (it == m_replyWaits.end()) {
    it = m_replyWaits.emplace(s, CReplyWaits{started, Clock::duration::zero()}).first;
  } else if (started - it->second.windowStart > ReplyWaitWindow) {
    it->second = CReplyWaits{started, Clock::duration::zero()};
  }
  it->second.waited += took;
  return it->second.waited > ReplyWaitAllowance ? TRUE : FALSE;
}

void CServerEngine::ServeClient(SOCKET s) {
  char buffer[1024];
  int n = recv(s, buffer, sizeof(buffer), 0);
  if (n == SOCKET_ERROR || n == 0) {
    DropClient(s);
    Notify(WM_CLIENT_DISCONNECTED, s);
    return;
  }

  // Only the n bytes read are copied: the rest of buffer was never written.
  char cIncommingData[1024];
  memset(cIncommingData, 0, sizeof(cIncommingData));
  memcpy(cIncommingData, buffer, n);
  Notify(WM_CLIENT_DATA, s);

  char cReverseData[1024];
  memset(cReverseData, 0, sizeof(cReverseData));
  for (int p = 0; p < n; ++p) cReverseData[n - 1 - p] = cIncommingData[p];
  // A short count means the send bound ran out with the reply cut: the
  // peer's stream is no longer whole, so it fails like an error does. A
  // client whose replies keep the worker waiting, each within the bound, is
  // given up the same way once its waits add up past the allowance.
  Clock::time_point before = Clock::now();
  int sent = send(s, cReverseData, n, 0);
  Clock::duration took = Clock::now() - before;
  if (sent == SOCKET_ERROR || sent < n || ReplyWaitedTooLong(s, took)) DropClient(s);
}

void CServerEngine::ReportFailedOpen(const char* cIpAddress, const char* cPort) {
  char cTextBuffer[100];
  snprintf(cTextBuffer, sizeof(cTextBuffer), "Server sa nepodarilo spustiť na %s:%s.", cIpAddress,
           cPort);
  ::MessageBox(m_hOwner, cTextBuffer, "CHYBA", MB_OK);
}

LRESULT CServerEngine::Notify(UINT message, SOCKET s) {
  return ::SendMessage(m_hOwner, message, (WPARAM)s, 0);
}

SOCKET CServerEngine::OpenListener(const char* hostText, const char* portText, int backlog) {
  sockaddr_in si;
  if (ResolveEndpoint(hostText, portText, "tcp", si) != 0) return 0;

  protoent* pProtocol = getprotobyname("tcp");
  if (pProtocol == NULL) return 0;

  SOCKET s = socket(AF_INET, SOCK_STREAM, pProtocol->p_proto);
  if (s == INVALID_SOCKET) return 0;

  if (bind(s, (const sockaddr*)&si, sizeof(si)) != 0 || listen(s, backlog) != 0) {
    closesocket(s);
    return 0;
  }
  return s;
}

SOCKET CServerEngine::AcceptClient(sockaddr_in& sa) {
  memset(&sa, 0, sizeof(sa));
  sa.sin_family = AF_INET;
  int size = sizeof(sa);
  SOCKET s = accept(m_listenSocket, (sockaddr*)&sa, &size);
  if (s == INVALID_SOCKET) return 0;
  sa.sin_port = ntohs(sa.sin_port);
  return s;
}

int CServerEngine::AddClient(SOCKET s) {
  FD_SET(s, &m_watchSet);
  return 0;
}

int CServerEngine::DropClient(SOCKET s) {
  for (UINT i = 0; i < m_watchSet.fd_count; ++i) {
    if (m_watchSet.fd_array[i] != s) continue;
    for (UINT j = i + 1; j < m_watchSet.fd_count; ++j) m_watchSet.fd_array[j - 1] = m_watchSet.fd_array[j];
    m_watchSet.fd_count--;
    break;
  }
  m_replyWaits.erase(s);
  return closesocket(s);
}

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
// A client that has made no room for its reply this long has stopped
// reading: it is given up, as after a failed reply, to free its slot.
// Generous, and counted from the last byte that went, so that a peer that
// reads, however slowly, is never dropped.
const DWORD ReplyPatience = 60 * 1000;  // ms
// After a failed accept (out of descriptors, say) the listener stays out of
// the watch this long, as a failed select pauses: a listener that stays
// ready would otherwise make every pass fail again at once.
const std::chrono::milliseconds AcceptFailurePause(300);
// A failed accept of this machine's (out of descriptors or buffers) is told
// once while the shortage lasts: the few accepts that succeed when some
// descriptors come free do not end it, only this long without a failure.
const DWORD AcceptShortageForgottenAfter = 60 * 1000;  // ms
// The system's buffer for the replies to one client, in bytes.
const int ClientSendBuffer = 8 * 1024;

// Whether an accept failed for what the peer did: its connection was reset
// or given up while it waited to be accepted, and it has gone with it. Any
// remote peer can bring that about, so it is neither told nor waited for;
// the next connection is accepted as ever. Wine takes such a connection and
// then finds no peer to name in the address record: "not connected". Every
// other failure is this machine's.
bool FailedForThePeer(int error) {
  return error == WSAECONNRESET || error == WSAECONNABORTED || error == WSAENOTCONN;
}

}  // namespace

CServerEngine::CServerEngine(CWnd* owner)
    : m_pOwner(owner),
      m_listenSocket(0),
      m_hThread(0),
      m_hStopEvent(NULL),
      m_dwReplyPatience(ReplyPatience),
      m_dwAcceptShortageForgottenAfter(AcceptShortageForgottenAfter) {
  memset(&m_watchSet, 0, sizeof(m_watchSet));
  memset(&m_readySet, 0, sizeof(m_readySet));
  memset(&m_writeSet, 0, sizeof(m_writeSet));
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
  m_bAcceptShortageTold = FALSE;
  m_acceptPausedUntil = Clock::time_point();
  ForgetPendingReplies();

  char cIpAddress[ENDPOINT_HOST_TEXT_SIZE];
  char cPort[ENDPOINT_PORT_TEXT_SIZE];
  ReadEndpointFields(m_pOwner, ServerAddressFieldId, ServerPortFieldId, cIpAddress, cPort);

  ResetEvent(m_hStopEvent);
  // A Stop made after this run was asked for but before the line above was
  // just discarded; the slot signals it again so that the last click wins.
  m_workerSlot.Rearm(m_hStopEvent);

  m_listenSocket = OpenListener(cIpAddress, cPort, ListenBacklog);
  // Told after the attempt, whatever came of it.
  Notify(WM_SERVER_STARTED, 0);
  if (m_listenSocket == 0) {
    // The box says why, and the run ends at once as a stopped run ends, so
    // the log's start line is followed by its stop line.
    ReportFailedOpen(cIpAddress, cPort);
    Notify(WM_SERVER_STOPPED, 0);
    return;
  }

  m_watchSet.fd_count = 0;
  FD_SET(m_listenSocket, &m_watchSet);

  timeval tv;
  tv.tv_sec = 0;
  tv.tv_usec = SelectWaitMicroseconds;

  while (WaitForSingleObject(m_hStopEvent, 0) == WAIT_TIMEOUT) {
    PrepareSets();
    if (m_readySet.fd_count == 0 && m_writeSet.fd_count == 0) {
      // Only the paused listener to watch: sit the pause out, a pass at most.
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(m_acceptPausedUntil -
                                                                        Clock::now());
      Sleep((DWORD)std::max<long long>(0, std::min<long long>(left.count(), FailedSelectPause)));
      continue;
    }
    // The write set only on the passes that have replies waiting.
    fd_set* pWriteSet = m_writeSet.fd_count > 0 ? &m_writeSet : NULL;
    if (select(0, &m_readySet, pWriteSet, NULL, &tv) == SOCKET_ERROR) {
      Sleep(FailedSelectPause);
      continue;
    }

    if (m_readySet.fd_count > 0) {
      if (FD_ISSET(m_listenSocket, &m_readySet)) AcceptReadyClient();

      for (UINT i = 0; i < m_readySet.fd_count; ++i) {
        SOCKET s = m_readySet.fd_array[i];
        if (s == m_listenSocket) continue;
        ServeClient(s);
      }
    }
    if (pWriteSet != NULL) {
      for (UINT i = 0; i < m_writeSet.fd_count; ++i) SendPendingReply(m_writeSet.fd_array[i]);
    }
    if (m_nPendingReplies > 0) DropClientsThatStoppedReading();
  }

  // The clients closed here are not reported one by one: the stop line
  // covers them. A reply still waiting goes with its client.
  for (UINT i = 0; i < m_watchSet.fd_count; ++i) closesocket(m_watchSet.fd_array[i]);
  m_watchSet.fd_count = 0;
  m_listenSocket = 0;
  ForgetPendingReplies();
  Notify(WM_SERVER_STOPPED, 0);
}

void CServerEngine::PrepareSets() {
  m_writeSet.fd_count = 0;
  BOOL bAcceptPaused = Clock::now() < m_acceptPausedUntil;
  if (m_nPendingReplies == 0 && !bAcceptPaused) {
    memcpy(&m_readySet, &m_watchSet, sizeof(fd_set));
    return;
  }
  if (m_bPrepared && m_nPreparedChanges == m_nPendingChanges && m_bPreparedPaused == bAcceptPaused &&
      m_preparedFrom.fd_count == m_watchSet.fd_count &&
      memcmp(m_preparedFrom.fd_array, m_watchSet.fd_array, m_watchSet.fd_count * sizeof(SOCKET)) == 0) {
    memcpy(&m_readySet, &m_preparedRead, sizeof(fd_set));
    memcpy(&m_writeSet, &m_preparedWrite, sizeof(fd_set));
    return;
  }
  m_readySet.fd_count = 0;
  for (UINT i = 0; i < m_watchSet.fd_count; ++i) {
    SOCKET s = m_watchSet.fd_array[i];
    if (s == m_listenSocket) {
      if (!bAcceptPaused) m_readySet.fd_array[m_readySet.fd_count++] = s;
    } else if (m_nPendingReplies > 0 && FindPendingReply(s) != NULL) {
      // Not read again until its reply has gone: what it sends meanwhile
      // waits in its own connection, held back by TCP's flow control.
      m_writeSet.fd_array[m_writeSet.fd_count++] = s;
    } else {
      m_readySet.fd_array[m_readySet.fd_count++] = s;
    }
  }
  memcpy(&m_preparedFrom, &m_watchSet, sizeof(fd_set));
  memcpy(&m_preparedRead, &m_readySet, sizeof(fd_set));
  memcpy(&m_preparedWrite, &m_writeSet, sizeof(fd_set));
  m_nPreparedChanges = m_nPendingChanges;
  m_bPreparedPaused = bAcceptPaused;
  m_bPrepared = TRUE;
}

void CServerEngine::AcceptReadyClient() {
  sockaddr_in sa;
  SOCKET s = AcceptClient(sa);
  if (s == 0) {
    if (FailedForThePeer(WSAGetLastError())) return;
    // One box while the shortage lasts: a box after every failure would
    // come back as soon as it is answered and keep the user from Stop. The
    // time the box stood open is no time without failures.
    Clock::time_point now = Clock::now();
    if (!m_bAcceptShortageTold ||
        now - m_lastAcceptShortage > std::chrono::milliseconds(m_dwAcceptShortageForgottenAfter)) {
      m_bAcceptShortageTold = TRUE;
      ::MessageBox(m_hOwner, "Socket accept error !!!", "CHYBA", MB_OK);
      now = Clock::now();
    }
    m_lastAcceptShortage = now;
    m_acceptPausedUntil = now + AcceptFailurePause;
    return;
  }
  if (m_watchSet.fd_count >= FD_SETSIZE) {
    // No room to watch it: a connection that is never served must not
    // stay open. It never became a client, so the log hears nothing.
    closesocket(s);
    return;
  }
  // Replies must never hold the worker: a send sends what fits and the
  // rest waits for room while the others are served. A socket that cannot
  // be made so would let one peer stall them all, so it is not served.
  u_long nonBlocking = 1;
  if (ioctlsocket(s, FIONBIO, &nonBlocking) != 0) {
    closesocket(s);
    return;
  }
  // What the system keeps of one client's replies is bounded, so that a
  // client that stops reading has its replies wait after a few chunks,
  // whatever a chunk costs the worker to log, and is then read no more.
  // Left to itself the system grows it to megabytes: a peer that never
  // reads was read and answered for as long as the log took to take in
  // thousands of chunks, everyone else waiting their turn behind it. The
  // replies are 1 KiB at most, one a pass: several fit, so a client that
  // reads does not wait for it. Should the system refuse the bound, the
  // client is served all the same.
  int sendBuffer = ClientSendBuffer;
  setsockopt(s, SOL_SOCKET, SO_SNDBUF, (const char*)&sendBuffer, sizeof(sendBuffer));
  AddClient(s);
  Notify(WM_CLIENT_CONNECTED, s);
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
  SendReply(s, cReverseData, n);
}

void CServerEngine::SendReply(SOCKET s, const char* data, int length) {
  int sent = send(s, data, length, 0);
  if (sent == length) return;
  if (sent == SOCKET_ERROR && WSAGetLastError() != WSAEWOULDBLOCK) {
    DropClient(s);
    return;
  }
  if (sent == SOCKET_ERROR) sent = 0;
  // A slot is free: each client has one reply waiting at most, and the
  // clients are fewer than the watch set's entries.
  CPendingReply* pReply = FindPendingReply(0);
  if (pReply == NULL) {
    DropClient(s);
    return;
  }
  pReply->s = s;
  pReply->nLength = length - sent;
  pReply->nSent = 0;
  pReply->waitingSince = Clock::now();
  memcpy(pReply->cData, data + sent, (size_t)(length - sent));
  m_nPendingReplies++;
  m_nPendingChanges++;
}

void CServerEngine::SendPendingReply(SOCKET s) {
  CPendingReply* pReply = FindPendingReply(s);
  if (pReply == NULL) return;
  int left = pReply->nLength - pReply->nSent;
  int sent = send(s, pReply->cData + pReply->nSent, left, 0);
  if (sent == SOCKET_ERROR) {
    if (WSAGetLastError() != WSAEWOULDBLOCK) DropClient(s);
    return;
  }
  pReply->nSent += sent;
  if (sent < left) {
    pReply->waitingSince = Clock::now();
    return;
  }
  // All of it has gone: the client is read again from the next pass.
  pReply->s = 0;
  m_nPendingReplies--;
  m_nPendingChanges++;
}

void CServerEngine::DropClientsThatStoppedReading() {
  Clock::time_point now = Clock::now();
  std::chrono::milliseconds patience(m_dwReplyPatience);
  for (CPendingReply& reply : m_pendingReplies) {
    // A failed reply, like any other: dropped without a notification.
    if (reply.s != 0 && now - reply.waitingSince > patience) DropClient(reply.s);
  }
}

CServerEngine::CPendingReply* CServerEngine::FindPendingReply(SOCKET s) {
  for (CPendingReply& reply : m_pendingReplies) {
    if (reply.s == s) return &reply;
  }
  return NULL;
}

void CServerEngine::ForgetPendingReplies() {
  for (CPendingReply& reply : m_pendingReplies) reply.s = 0;
  m_nPendingReplies = 0;
  m_nPendingChanges++;
}

void CServerEngine::ReportFailedOpen(const char* cIpAddress, const char* cPort) {
  // What the user can do about it, after where it failed.
  char cReason[160];
  switch (m_openFailure) {
    case ENDPOINT_BAD_PORT:
      snprintf(cReason, sizeof(cReason), "Port %s nie je číslo od 1 do 65535 ani názov služby.",
               cPort);
      break;
    case ENDPOINT_NAME_NOT_FOUND:
      snprintf(cReason, sizeof(cReason), "Meno počítača %s sa nenašlo. Zadajte adresu IPv4 alebo iné meno.",
               cIpAddress);
      break;
    case ENDPOINT_BAD_ADDRESS:
      snprintf(cReason, sizeof(cReason),
               "Adresa %s nie je platná adresa IPv4 (štyri čísla s bodkami, napríklad 127.0.0.1).",
               cIpAddress);
      break;
    default:
      switch (m_nOpenError) {
        case WSAEADDRINUSE:
          snprintf(cReason, sizeof(cReason),
                   "Port %s už používa iný program. Zatvorte ho alebo zadajte iný port.", cPort);
          break;
        case WSAEADDRNOTAVAIL:
          snprintf(cReason, sizeof(cReason),
                   "Adresa %s nepatrí tomuto počítaču. Zadajte jeho adresu, napríklad 127.0.0.1.",
                   cIpAddress);
          break;
        case WSAEACCES:
          snprintf(cReason, sizeof(cReason),
                   "Port %s tento program použiť nesmie. Zadajte iný port.", cPort);
          break;
        case 0:
          // A call that failed without saying why (the protocol look-up).
          snprintf(cReason, sizeof(cReason), "Systém počúvanie odmietol.");
          break;
        default:
          snprintf(cReason, sizeof(cReason), "Systém počúvanie odmietol (chyba Winsock %d).",
                   m_nOpenError);
          break;
      }
      break;
  }
  char cTextBuffer[256];
  snprintf(cTextBuffer, sizeof(cTextBuffer), "Server sa nepodarilo spustiť na %s:%s.\n%s", cIpAddress,
           cPort, cReason);
  ::MessageBox(m_hOwner, cTextBuffer, "CHYBA", MB_OK);
}

LRESULT CServerEngine::Notify(UINT message, SOCKET s) {
  return ::SendMessage(m_hOwner, message, (WPARAM)s, 0);
}

SOCKET CServerEngine::OpenListener(const char* hostText, const char* portText, int backlog) {
  m_nOpenError = 0;
  sockaddr_in si;
  m_openFailure = ResolveEndpointDetailed(hostText, portText, "tcp", si);
  if (m_openFailure != ENDPOINT_RESOLVED) return 0;

  protoent* pProtocol = getprotobyname("tcp");
  if (pProtocol == NULL) {
    m_nOpenError = WSAGetLastError();
    return 0;
  }

  SOCKET s = socket(AF_INET, SOCK_STREAM, pProtocol->p_proto);
  if (s == INVALID_SOCKET) {
    m_nOpenError = WSAGetLastError();
    return 0;
  }

  if (bind(s, (const sockaddr*)&si, sizeof(si)) != 0 || listen(s, backlog) != 0) {
    // Taken before closing, which may set its own.
    m_nOpenError = WSAGetLastError();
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
  if (m_nPendingReplies > 0) {
    CPendingReply* pReply = FindPendingReply(s);
    if (pReply != NULL) {
      pReply->s = 0;
      m_nPendingReplies--;
      m_nPendingChanges++;
    }
  }
  return closesocket(s);
}

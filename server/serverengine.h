// The server's network side: one worker thread that listens on the endpoint
// typed into the owner dialog, serves up to 63 clients with a select loop,
// answers every chunk a client sends with the same bytes in reverse order,
// and reports each event to the owner.
#pragma once

#include <afxwin.h>
#include <winsock2.h>

#include <chrono>

#include "endpoint.h"
#include "workerslot.h"

// Notifications to the owner window, sent synchronously; wParam is the
// socket handle ((WPARAM)s) or 0, lParam is 0.
#define WM_CLIENT_CONNECTED (WM_APP + 100)     // a client was accepted and is watched
#define WM_CLIENT_DISCONNECTED (WM_APP + 101)  // a client closed or failed; its socket is closed
#define WM_CLIENT_DATA (WM_APP + 102)          // a client sent data; the reply follows
#define WM_SERVER_STARTED 103                  // the listening socket is open (wParam 0)
#define WM_SERVER_STOPPED 104                  // the run has ended, every socket closed (wParam 0)

class CServerEngine {
 public:
  // Creates the stop event and starts Winsock; an error box owned by the
  // owner window tells the user when Winsock does not start.
  explicit CServerEngine(CWnd* owner);
  CServerEngine(const CServerEngine&) = delete;
  CServerEngine& operator=(const CServerEngine&) = delete;

  // Asks for a worker and returns at once: two never run at once, and the
  // last call of Start or Stop decides whether one runs. REQUIRES: UI thread.
  void Start();
  // Asks the worker to end after its current pass; returns at once.
  // REQUIRES: UI thread.
  void Stop();
  // Closes the stop event. REQUIRES: no worker runs or is asked for.
  void Release();
  // TRUE while a worker thread is alive, even one that has stopped and is
  // about to end: the engine must not be destroyed before this is FALSE.
  BOOL IsWorkerAlive();

  // The thread routine: runs the worker's body for as long as it is asked to.
  static void WorkerThreadProc(void* pParam);
  // The worker's body: one run, from reading the fields to the stop.
  void Run();
  // A socket listening on the endpoint, or 0.
  SOCKET OpenListener(const char* hostText, const char* portText, int backlog);
  // The next client of m_listenSocket, or 0; the peer's address goes to sa.
  SOCKET AcceptClient(sockaddr_in& sa);
  // Appends s to m_watchSet when absent and the set is not full. Always 0.
  int AddClient(SOCKET s);
  // Removes s from m_watchSet, forgets any reply it still had to take, and
  // closes it; the result of closing.
  int DropClient(SOCKET s);

  CWnd* m_pOwner;
  SOCKET m_listenSocket;  // 0 when opening failed; worker only
  uintptr_t m_hThread;    // what the thread start returned for the current worker
  HANDLE m_hStopEvent;    // auto-reset; signalled by Stop, consumed by the worker
  fd_set m_watchSet;      // the listening socket first, then the clients; worker only
  fd_set m_readySet;      // the working copy handed to select; worker only
  // The clients with a reply that waits for room, handed to select for
  // writing on the passes that have any; worker only.
  fd_set m_writeSet;
  // How long a reply may wait for its client to make any room before the
  // client is given up and its slot freed, in ms. Tests shorten it.
  DWORD m_dwReplyPatience;
  // How long accepting must go without a failure of this machine's before
  // the next one is told again, in ms. Tests shorten it.
  DWORD m_dwAcceptShortageForgottenAfter;

 private:
  using Clock = std::chrono::steady_clock;

  // A reply that did not go out whole at once: the rest of it, in order,
  // waiting for its client to make room. The client is not read again until
  // it has gone, so one chunk's reply at most waits per client.
  struct CPendingReply {
    SOCKET s = 0;  // 0: the slot is free
    int nLength = 0;
    int nSent = 0;
    Clock::time_point waitingSince;  // since it was kept, or last went on
    char cData[1024];
  };

  // Tells the user that the endpoint as typed could not be listened on, and
  // why (the last OpenListener's failure).
  void ReportFailedOpen(const char* cIpAddress, const char* cPort);
  // Accepts the client the listener has ready, or handles the failure: a
  // connection its peer reset is passed over, a shortage is told once.
  void AcceptReadyClient();
  // Reads one ready client and answers it, or drops it.
  void ServeClient(SOCKET s);
  // Sends what fits of the reply and keeps the rest in a free slot; a
  // failed send drops the client without a notification.
  void SendReply(SOCKET s, const char* data, int length);
  // Sends more of the reply that waits for s, which select found writable.
  void SendPendingReply(SOCKET s);
  // Drops the clients that have made no room for their replies for
  // m_dwReplyPatience.
  void DropClientsThatStoppedReading();
  // The slot of the reply waiting for s; FindPendingReply(0) is a free one.
  CPendingReply* FindPendingReply(SOCKET s);
  void ForgetPendingReplies();
  // Fills m_readySet from m_watchSet, without the listener while accepting
  // is paused and without the clients whose replies wait, which go to
  // m_writeSet instead.
  void PrepareSets();
  LRESULT Notify(UINT message, SOCKET s);

  CWorkerSlot m_workerSlot;
  // Worker only: why the last OpenListener returned 0. The endpoint's part
  // that did not resolve, else the Winsock error of the call that failed.
  EndpointFailure m_openFailure = ENDPOINT_RESOLVED;
  int m_nOpenError = 0;
  // The owner's window for this run, taken once when the run begins: a
  // window made later at the same address is not this run's owner.
  HWND m_hOwner = NULL;
  // Worker only: this run has told the user that accept failed for want of
  // descriptors or buffers, last at m_lastAcceptShortage or later.
  BOOL m_bAcceptShortageTold = FALSE;
  Clock::time_point m_lastAcceptShortage;
  // Worker only: until then the listener stays out of the watch.
  Clock::time_point m_acceptPausedUntil;
  // Worker only: the replies that wait for room, one slot per client at
  // most, so as many slots as the watch set has entries. Nothing is
  // allocated per chunk.
  CPendingReply m_pendingReplies[FD_SETSIZE];
  UINT m_nPendingReplies = 0;
  // Worker only: raised whenever a reply begins or ends waiting.
  UINT m_nPendingChanges = 0;
  // Worker only: the sets PrepareSets made last and what it made them from,
  // so that a pass with the same watch, waiting replies and pause copies
  // them: finding which of 64 clients have replies waiting costs a search
  // of the slots for each, pass after pass, while nothing changes.
  fd_set m_preparedFrom;
  fd_set m_preparedRead;
  fd_set m_preparedWrite;
  UINT m_nPreparedChanges = 0;
  BOOL m_bPreparedPaused = FALSE;
  BOOL m_bPrepared = FALSE;
};

// The client's network side: one worker thread that connects to the
// endpoint typed into the owner dialog, retries while the server cannot be
// reached, reconnects when the connection is lost, and hands every reply to
// the owner; the UI thread sends the user's text through it.
#pragma once

#include <atomic>
#include <cstddef>

#include "afxwin.h"
#include "winsock2.h"
#include "workerslot.h"

// Notifications to the owner window, sent synchronously; wParam and lParam
// are always 0.
#define WM_CONNECT_FAILED (WM_APP + 100)  // an attempt failed, or the connection was lost
#define WM_CONNECTED (WM_APP + 101)       // an attempt succeeded
#define WM_REPLY (WM_APP + 102)           // a read returned data; CopyReply gives it

class CClientEngine {
 public:
  // Creates the stop event and starts Winsock; an error box owned by the
  // owner window tells the user when Winsock does not start.
  explicit CClientEngine(CWnd* owner);
  CClientEngine(const CClientEngine&) = delete;
  CClientEngine& operator=(const CClientEngine&) = delete;

  // Asks for a worker. Returns at once: a worker that is still finishing
  // (in its pause or its last wait) is told to stop, and the new one starts
  // when it has ended, so two never run at once and the last call of Start
  // or Stop decides whether one runs. REQUIRES: UI thread.
  void Start();
  // Asks the worker to end at its next test of the stop event; returns at once.
  // REQUIRES: UI thread.
  void Stop();
  // Closes the stop event. REQUIRES: no worker runs or is asked for.
  void Release();
  // TRUE while a worker thread is alive: the engine must outlive it.
  BOOL IsWorkerAlive();

  // The thread routine: runs the engine's worker body.
  static void WorkerThreadProc(void* pParam);

  // Sends the bytes on the current connection: the count sent, or
  // SOCKET_ERROR (also when there is no connection). Nothing is reported.
  // A text that could not go out whole ends the connection: nothing more is
  // sent on it, and the worker reports it lost and connects again, so the
  // peer never reads a cut text followed by another.
  // REQUIRES: UI thread.
  int SendText(const char* data, int length);
  // Copies the reply up to its first zero byte, or all of a full read, cut
  // to destinationSize - 1 bytes, and a terminating zero. destinationSize 0
  // writes nothing. REQUIRES: inside the WM_REPLY handler.
  void CopyReply(char* destination, size_t destinationSize);

  // A socket connected to the endpoint, or 0.
  SOCKET OpenConnection(const char* hostText, const char* portText);
  // The worker's body.
  void Run();

  CWnd* m_pOwner;
  // The receive buffer; written by the worker only, read only while the
  // worker is blocked in the WM_REPLY notification.
  char m_reply[1024];
  // Written by the worker, read by SendText on the UI thread: atomic, so the
  // read never tears and is ordered with the worker's open and close.
  std::atomic<SOCKET> m_socket;
  uintptr_t m_hThread;
  HANDLE m_hStopEvent;

 private:
  // Keeps to one worker thread, whatever the order of Start and Stop.
  CWorkerSlot m_workerSlot;
  // The connection on which a send was cut, or 0. Written by SendText, read
  // by the worker, which ends that connection at its next pass.
  std::atomic<SOCKET> m_cutSocket{0};
};

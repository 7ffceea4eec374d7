// The client's network side: one worker thread that connects to the
// endpoint typed into the owner dialog, retries while the server cannot be
// reached, reconnects when the connection is lost, and hands every reply to
// the owner; the UI thread sends the user's text through it.
#pragma once

#include <atomic>
#include <cstddef>
#include <deque>
#include <mutex>
#include <string>

#include "afxwin.h"
#include "winsock2.h"
#include "workerslot.h"

// Notifications to the owner window, sent synchronously; wParam and lParam
// are 0 but where said.
#define WM_CONNECT_FAILED (WM_APP + 100)  // an attempt failed, or the connection was lost
#define WM_CONNECTED (WM_APP + 101)       // an attempt succeeded
#define WM_REPLY (WM_APP + 102)           // a read returned data; CopyReply gives it
// The connection ended with texts still waiting to go; wParam: how many
// (one that had partly gone counts). Follows the WM_CONNECT_FAILED of a
// loss; also sent when the worker stops.
#define WM_TEXTS_UNSENT (WM_APP + 103)
// SendText refused a text: too much already waits. Sent from SendText on
// the UI thread, once for each run of refused texts.
#define WM_TEXT_REFUSED (WM_APP + 104)

// How many bytes of texts may wait for the connection to take them, beyond
// what the system's buffers already hold.
const size_t MAX_WAITING_TEXT_BYTES = 8 * 1024 * 1024;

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

  // Sends the bytes on the current connection, whole and after every text
  // before them, without waiting: what the connection cannot take at once
  // waits, and the worker sends it as room comes. Returns length when the
  // text went or waits, 0 for length 0; SOCKET_ERROR when there is no
  // connection (nothing is reported) or when the text would take the
  // waiting bytes past MAX_WAITING_TEXT_BYTES (the first refusal after an
  // accepted text sends WM_TEXT_REFUSED). REQUIRES: UI thread.
  int SendText(const char* data, int length);
  // How many texts wait for the connection now.
  size_t WaitingTexts();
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
  // Sends what waits until the connection takes no more: FALSE when the
  // connection failed. Worker only.
  BOOL SendWaitingTexts();
  // Closes the connection and drops what waits for it; how many texts that
  // was. Worker only.
  size_t CloseConnection();

  // Keeps to one worker thread, whatever the order of Start and Stop.
  CWorkerSlot m_workerSlot;
  // Held for every send, for what waits, and while the worker opens or
  // closes m_socket: the UI thread and the worker both send on it, and
  // neither may put a text between the parts of another.
  std::mutex m_sendMutex;
  // The texts that wait, oldest first; m_nFrontSent bytes of the first one
  // have gone. m_nWaitingBytes: what is left of them all.
  std::deque<std::string> m_waitingTexts;
  size_t m_nFrontSent = 0;
  size_t m_nWaitingBytes = 0;
  // The last text given to SendText was refused: the next refusal is not
  // reported again.
  bool m_bRefusing = false;
};

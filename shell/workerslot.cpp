#include "workerslot.h"

uintptr_t CWorkerSlot::Start(void (*threadProc)(void*), void* argument) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_bWanted = true;
  if (m_bAlive) {
    m_bRunAgain = true;
    return 0;
  }
  // Started under the lock: a new worker's first Rearm waits for m_bAlive.
  uintptr_t hThread = _beginthread(threadProc, 0, argument);
  if (hThread == (uintptr_t)-1) {
    m_bWanted = false;
    return hThread;
  }
  m_bAlive = true;
  m_bRunAgain = false;
  return hThread;
}

void CWorkerSlot::Stop(HANDLE hStopEvent) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_bWanted = false;
  m_bRunAgain = false;
  SetEvent(hStopEvent);
}

void CWorkerSlot::Rearm(HANDLE hStopEvent) {
  std::lock_guard<std::mutex> lock(m_mutex);
  if (!m_bWanted) {
    SetEvent(hStopEvent);
  } else {
    // This run already serves the latest Start. A Stop that came between the
    // run's clearing and now is older than that Start, and must not end it.
    ResetEvent(hStopEvent);
    m_bRunAgain = false;
  }
}

BOOL CWorkerSlot::RunAgain() {
  std::lock_guard<std::mutex> lock(m_mutex);
  if (m_bRunAgain) {
    m_bRunAgain = false;
    return TRUE;
  }
  m_bAlive = false;
  return FALSE;
}

BOOL CWorkerSlot::IsWorkerAlive() {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_bAlive ? TRUE : FALSE;
}

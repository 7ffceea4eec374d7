// One worker thread per engine, and the last click wins.
//
// The engine's thread routine runs   do { engine->Run(); } while (slot.RunAgain());
// and Run, right after clearing its stop event, calls slot.Rearm(event).
// Then, after any sequence of Start and Stop, once things settle, exactly one
// worker runs if the last call was Start and none if it was Stop; two never
// run at once, and neither Start nor Stop ever waits for the worker (it may be
// blocked in a notification that the caller's thread has to serve).
#pragma once

#include <windows.h>

#include <mutex>

class CWorkerSlot {
 public:
  CWorkerSlot() = default;
  CWorkerSlot(const CWorkerSlot&) = delete;
  CWorkerSlot& operator=(const CWorkerSlot&) = delete;

  // Starts threadProc(argument) when no worker is alive and returns what
  // _beginthread returned ((uintptr_t)-1 when no thread started: the slot
  // stays idle). With a worker still alive it starts nothing, asks that
  // worker to run again once its current run ends, and returns 0.
  uintptr_t Start(void (*threadProc)(void*), void* argument);
  // Cancels any pending run-again and signals hStopEvent. Returns at once.
  void Stop(HANDLE hStopEvent);
  // Called by the worker just after its run cleared hStopEvent: signals it
  // again when the last call was Stop, so a Stop made before the clearing is
  // not lost, and clears it again when the last call was Start, so a Stop
  // made between the clearing and this call cannot end the newer run.
  void Rearm(HANDLE hStopEvent);
  // Called by the worker when a run has ended: TRUE when it is to run again;
  // FALSE when it is to end, and from then on the slot is idle.
  BOOL RunAgain();
  // TRUE while a worker thread is alive: for an owner that must outlive it.
  BOOL IsWorkerAlive();

 private:
  std::mutex m_mutex;
  bool m_bAlive = false;     // a worker thread is between its start and its last RunAgain
  bool m_bRunAgain = false;  // a Start arrived while it was alive, not cancelled since
  bool m_bWanted = false;    // the last call was Start
};

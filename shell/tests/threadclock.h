// The process's threads and the CPU time each one has used, for tests that
// check an engine's worker does not spin: the worker's own clock, which the
// UI thread's pumping and a busy machine's other work do not move.
#pragma once

#include <vector>

// The count of the process's threads now.
int CountThreads();
// The kernel's ids of the process's threads now.
std::vector<int> ThreadIds();
// The one thread of now that is not in before (the worker an engine has
// started since), or 0 when there is none or more than one.
int NewThread(const std::vector<int>& before);
// The CPU time the thread has used so far, or -1 when it has gone.
long long ThreadCpuMilliseconds(int threadId);

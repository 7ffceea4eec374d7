// Accept failures injected by tests (socket_testing::FailNextAccepts).
#pragma once

namespace accept_faults {

// The next count accepts fail with wsaError (count < 0: every accept until
// Inject(0, ...)).
void Inject(int count, int wsaError);
// 0 when this accept is to go ahead; otherwise the error it must fail with.
int Take();

}  // namespace accept_faults

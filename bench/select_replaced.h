// The stand-in's select as it was before its handle table, kept for the
// benchmark to compare with: a descriptor per entry, a pollfd vector made
// on every pass and the clock read twice.
#pragma once

// Leaves the ready entries of fds[0..count) at its front; their count, or -1.
int SelectAsReplaced(unsigned* fds, unsigned count, long long timeoutMicroseconds);

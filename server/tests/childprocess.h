// Test support over plain POSIX calls, kept out of the translation units that
// include the platform's winsock2.h: a test that must run under a limit of
// its own (fewer descriptors) runs again alone in a child process of the
// same test program; reading a client's bytes a few at a time, as a slow
// peer does.
#pragma once

#include <string>

// The name of the environment variable that marks the child: it holds the
// full name of the one test that the child runs.
extern const char* const ChildTestVariable;

// TRUE in the child that runs testName (Suite.Name) alone.
bool IsChildRunOf(const std::string& testName);
// Runs this test program again with only testName selected and marked as
// the child's own, waiting up to timeoutSeconds; the child is killed (by its
// id) when it takes longer. Its exit status (-1 when it did not end by
// itself), and what it printed in *output.
int RunTestInChild(const std::string& testName, int timeoutSeconds, std::string* output);

// Lowers the process's soft limit of descriptors so that exactly `free` more
// can be opened than are open now, filling the free numbers below the
// highest open descriptor with placeholders; the previous soft limit, or -1
// on failure.
long LimitDescriptorsTo(int free);
// Closes the placeholders and puts the soft limit back to what
// LimitDescriptorsTo returned.
void RestoreDescriptorLimit(long previous);

// Reads at most maxBytes of what has arrived on fd, without waiting; sets
// *ended when the stream has ended (closed or reset).
std::string ReadAtMost(int fd, size_t maxBytes, bool* ended);

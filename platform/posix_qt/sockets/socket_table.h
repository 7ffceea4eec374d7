// The table behind SOCKET handles.
//
// A handle is a number of the table's own, never the descriptor: the kernel
// hands a closed descriptor's number out again at once, and a stale handle
// must fail rather than reach whatever took it. Handles are small multiples
// of 4, as the platform's are, never 0, never ~0u (INVALID_SOCKET) and
// always below 2^31. A closed handle is unknown at once and is given out
// again only after 2,048 others have been (the rare process with over two
// million sockets open at once may see it sooner); there is no limit on how
// many handles a process is given in its life.
//
// Every call on a handle holds a Use for its length. A close makes the handle
// unknown at once, shuts the socket down when calls are still in it (so that
// a blocked recv, accept or select returns), and the descriptor itself is
// closed when the last Use leaves: no call can reach a descriptor that was
// reused in between. Taking and leaving a Use is one atomic operation each,
// without a lock.
//
// Plain ints only, like posix_sockets.h, so that both sides include it.
#pragma once

#include <atomic>
#include <cstdint>

namespace socket_table {

struct Slot;

// Takes fd into the table. Its new handle, or 0 when every handle is open
// (fd is then still the caller's to close).
std::uint32_t Add(int fd);

// Makes the handle unknown and lets its descriptor close once no call uses
// it. False for a handle that is closed or was never issued.
bool Close(std::uint32_t handle);

// A reference to an open handle's descriptor for the length of one call.
class Use {
 public:
  Use() = default;
  // Empty (false) when the handle is closed or unknown.
  explicit Use(std::uint32_t handle) { Take(handle); }
  ~Use() { Leave(); }
  Use(const Use&) = delete;
  Use& operator=(const Use&) = delete;

  explicit operator bool() const { return slot_ != nullptr; }
  // The descriptor. REQUIRES: the Use is not empty.
  int fd() const;
  // A number of this socket's own, never another's in the life of the
  // process: it tells the socket from a later one given the same handle.
  std::uint64_t Serial() const;
  // True when the handle was closed while this Use held it.
  bool Closed() const;
  // The send bound set with SO_SNDTIMEO, in milliseconds (0: none).
  unsigned SendTimeout() const;
  void SetSendTimeout(unsigned milliseconds) const;
  // Takes a reference to handle's descriptor; false when the handle is
  // closed or unknown. REQUIRES: the Use is empty.
  bool Take(std::uint32_t handle);
  // Gives the reference back now (the destructor does otherwise).
  void Leave();

 private:
  Slot* slot_ = nullptr;
};

}  // namespace socket_table

/*
 * Ends a test's replacements by passing each table entry nullptr, which Replace turns into the
 * system function stored at construction.
 */
#include "system_calls.h"

namespace system_calls {

// Each swap is atomic, the sweep is not: a concurrent caller can meet restored and replaced
// entries together. An entry added to the header needs a line here.
void PutBackAll() {
  socket.Replace(nullptr);
  bind.Replace(nullptr);
  listen.Replace(nullptr);
  accept4.Replace(nullptr);
  connect.Replace(nullptr);
  recv.Replace(nullptr);
  send.Replace(nullptr);
  shutdown.Replace(nullptr);
  close.Replace(nullptr);
  setsockopt.Replace(nullptr);
  getsockopt.Replace(nullptr);
  fcntl.Replace(nullptr);
  open.Replace(nullptr);
  poll.Replace(nullptr);
  ppoll.Replace(nullptr);
  epoll_create1.Replace(nullptr);
  epoll_ctl.Replace(nullptr);
  epoll_pwait2.Replace(nullptr);
  getrlimit.Replace(nullptr);
  setrlimit.Replace(nullptr);
}

}  // namespace system_calls

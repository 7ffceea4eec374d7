// The system calls the sockets layer makes, each made through an entry of
// this table, as SQLite's os_unix.c makes its calls through aSyscall[]: a
// test puts a call of its own in place of one (socket_testing.h), so that
// failures the system gives only under pressure (out of descriptors, out
// of buffers) can be had on demand, with no test's branch in the path every
// call takes. The layer only calls through the entries; reading one is a
// relaxed load, the cost of the indirect call the dynamic linker makes
// anyway.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/epoll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>

namespace system_calls {

// One entry: the call now in place, the system's own unless a test has
// replaced it.
template <typename Signature>
class Call;

template <typename R, typename... A>
class Call<R(A...)> {
 public:
  using Function = R (*)(A...);

  constexpr explicit Call(Function system) : now_(system), system_(system) {}
  Call(const Call&) = delete;
  Call& operator=(const Call&) = delete;

  R operator()(A... args) const { return now_.load(std::memory_order_relaxed)(args...); }

  // Puts function in place of the call, nullptr the system's own again;
  // returns what was in place. For tests: the calls under way finish with
  // what they began with.
  Function Replace(Function function) {
    return now_.exchange(function != nullptr ? function : system_, std::memory_order_relaxed);
  }
  // The system's own call, for a replacement that passes calls on.
  Function System() const { return system_; }

 private:
  std::atomic<Function> now_;
  const Function system_;
};

// The variadic calls, with the one argument the layer passes.
inline int OpenFile(const char* path, int flags) { return ::open(path, flags); }
inline int Fcntl(int fd, int command, int argument) { return ::fcntl(fd, command, argument); }

inline constinit Call<int(int, int, int)> socket{::socket};
inline constinit Call<int(int, const sockaddr*, socklen_t)> bind{::bind};
inline constinit Call<int(int, int)> listen{::listen};
inline constinit Call<int(int, sockaddr*, socklen_t*, int)> accept4{::accept4};
inline constinit Call<int(int, const sockaddr*, socklen_t)> connect{::connect};
inline constinit Call<ssize_t(int, void*, size_t, int)> recv{::recv};
inline constinit Call<ssize_t(int, const void*, size_t, int)> send{::send};
inline constinit Call<int(int, int)> shutdown{::shutdown};
inline constinit Call<int(int)> close{::close};
inline constinit Call<int(int, int, int, const void*, socklen_t)> setsockopt{::setsockopt};
inline constinit Call<int(int, int, int, void*, socklen_t*)> getsockopt{::getsockopt};
inline constinit Call<int(int, int, int)> fcntl{Fcntl};
inline constinit Call<int(const char*, int)> open{OpenFile};
inline constinit Call<int(pollfd*, nfds_t, int)> poll{::poll};
inline constinit Call<int(pollfd*, nfds_t, const timespec*, const sigset_t*)> ppoll{::ppoll};
inline constinit Call<int(int)> epoll_create1{::epoll_create1};
inline constinit Call<int(int, int, int, epoll_event*)> epoll_ctl{::epoll_ctl};
inline constinit Call<int(int, epoll_event*, int, const timespec*, const sigset_t*)> epoll_pwait2{::epoll_pwait2};
inline constinit Call<int(__rlimit_resource_t, rlimit*)> getrlimit{::getrlimit};
inline constinit Call<int(__rlimit_resource_t, const rlimit*)> setrlimit{::setrlimit};

// Puts the system's own call back in every entry.
void PutBackAll();

}  // namespace system_calls

// Started by descriptor_test with some standard streams closed or some
// sockets of its parent open. Answers by exit code only: stdout may be gone.
//   socket_probe fresh        sockets made here are never below 3 and
//                             are close-on-exec
//   socket_probe absent N...  descriptors N... are not open here
//   socket_probe noprotocols  "tcp" is known with /etc/protocols empty
//                             (77: the file could not be hidden)
//   socket_probe limit        WSAStartup raises the soft descriptor limit
//                             to the hard one
//   socket_probe short        a listener under a descriptor limit that its
//                             parent's clients run out (see ProbeShort)
#include <errno.h>
#include <fcntl.h>
#include <sched.h>
#include <dirent.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "socket_testing.h"
#include "winsock2.h"

namespace {

bool Fresh(SOCKET s) {
  if (s == INVALID_SOCKET || s == 0) return false;
  int fd = socket_testing::DescriptorOf(s);
  if (fd < 3) return false;
  int flags = fcntl(fd, F_GETFD);
  return flags != -1 && (flags & FD_CLOEXEC) != 0;
}

int ProbeFresh() {
  WSADATA wsaData;
  if (WSAStartup(0x0002, &wsaData) != 0) return 10;
  SOCKET listener = socket(AF_INET, SOCK_STREAM, 6);
  if (!Fresh(listener)) return 11;
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_addr.s_addr = inet_addr("127.0.0.1");
  if (bind(listener, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0 || listen(listener, 10) != 0)
    return 12;
  sa.sin_port = htons(socket_testing::LocalPort(listener));
  SOCKET client = socket(AF_INET, SOCK_STREAM, 6);
  if (!Fresh(client)) return 13;
  if (connect(client, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0) return 14;
  SOCKET server = accept(listener, nullptr, nullptr);
  if (!Fresh(server)) return 15;
  if (send(client, "x", 1, 0) != 1) return 16;
  char c;
  if (recv(server, &c, 1, 0) != 1) return 17;
  return 0;
}

int ProbeAbsent(int argc, char** argv) {
  for (int i = 2; i < argc; ++i)
    if (fcntl(std::atoi(argv[i]), F_GETFD) != -1 || errno != EBADF) return 20 + i;
  return 0;
}

int ProbeWithoutProtocols() {
  // A private mount namespace, so hiding the file is seen by this process alone.
  if (unshare(CLONE_NEWNS) != 0) return 77;
  if (mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) return 77;
  if (mount("/dev/null", "/etc/protocols", nullptr, MS_BIND, nullptr) != 0) return 77;
  struct stat st;
  if (stat("/etc/protocols", &st) != 0 || S_ISREG(st.st_mode)) return 77;
  protoent* pe = getprotobyname("tcp");
  if (pe == nullptr || pe->p_proto != 6 || std::strcmp(pe->p_name, "tcp") != 0) return 30;
  pe = getprotobyname("udp");
  if (pe == nullptr || pe->p_proto != 17) return 31;
  if (getprotobyname("icmp") != nullptr) return 77;  // still found: the list was not hidden
  return 0;
}

int ProbeLimit() {
  rlimit limit{64, 128};
  if (setrlimit(RLIMIT_NOFILE, &limit) != 0) return 40;
  WSADATA wsaData;
  if (WSAStartup(0x0002, &wsaData) != 0) return 41;
  if (getrlimit(RLIMIT_NOFILE, &limit) != 0) return 42;
  return limit.rlim_cur == 128 && limit.rlim_max == 128 ? 0 : 43;
}

int OpenDescriptors() {
  DIR* directory = opendir("/proc/self/fd");
  if (directory == nullptr) return -1;
  int count = 0;
  while (dirent* entry = readdir(directory))
    if (entry->d_name[0] != '.') ++count;
  closedir(directory);
  return count - 1;  // the listing's own
}

bool Readable(SOCKET s, long micros) {
  fd_set set;
  FD_ZERO(&set);
  FD_SET(s, &set);
  const timeval tv{0, micros};
  return select(0, &set, nullptr, nullptr, &tv) == 1;
}

// A listener under a descriptor limit of a few more than it starts with,
// its clients connecting from the parent. Says "port P" on stdout, accepts
// until the pending connections are gone, says "short ACCEPTED FAILED" and
// waits for a line on stdin; then frees room and takes one more connection.
int ProbeShort() {
  const rlim_t room = static_cast<rlim_t>(OpenDescriptors()) + 16;
  rlimit limit{room, room};
  if (setrlimit(RLIMIT_NOFILE, &limit) != 0) return 50;
  WSADATA wsaData;
  if (WSAStartup(0x0002, &wsaData) != 0) return 51;
  SOCKET listener = socket(AF_INET, SOCK_STREAM, 6);
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_addr.s_addr = inet_addr("127.0.0.1");
  if (bind(listener, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0 || listen(listener, 64) != 0)
    return 52;
  std::printf("port %u\n", socket_testing::LocalPort(listener));
  std::fflush(stdout);
  if (!Readable(listener, 900000)) return 53;
  // Every pending connection is either accepted or, once the process runs
  // short, taken and dropped: the listener ends up not ready either way.
  SOCKET accepted[64];
  int acceptedCount = 0, failed = 0;
  while (Readable(listener, 300000) && acceptedCount + failed < 64) {
    SOCKET s = accept(listener, nullptr, nullptr);
    if (s != INVALID_SOCKET) {
      accepted[acceptedCount++] = s;
    } else if (WSAGetLastError() == WSAEMFILE) {
      ++failed;
    } else {
      return 54;
    }
  }
  // However many clients came, the rest of the process still finds room.
  int free = open("/dev/null", O_RDONLY | O_CLOEXEC);
  if (free < 0) return 59;
  close(free);
  std::printf("short %d %d\n", acceptedCount, failed);
  std::fflush(stdout);
  char line[16];
  if (std::fgets(line, sizeof line, stdin) == nullptr) return 55;
  // Room comes back: accepting resumes by itself.
  for (int i = 0; i < acceptedCount; ++i) closesocket(accepted[i]);
  if (!Readable(listener, 5000000)) return 56;
  SOCKET again = accept(listener, nullptr, nullptr);
  if (again == INVALID_SOCKET) return 57;
  if (send(again, "x", 1, 0) != 1) return 58;
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 2 && std::strcmp(argv[1], "fresh") == 0) return ProbeFresh();
  if (argc >= 2 && std::strcmp(argv[1], "absent") == 0) return ProbeAbsent(argc, argv);
  if (argc >= 2 && std::strcmp(argv[1], "noprotocols") == 0) return ProbeWithoutProtocols();
  if (argc >= 2 && std::strcmp(argv[1], "limit") == 0) return ProbeLimit();
  if (argc >= 2 && std::strcmp(argv[1], "short") == 0) return ProbeShort();
  return 2;
}

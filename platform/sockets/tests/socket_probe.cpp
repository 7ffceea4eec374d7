// Started by descriptor_test with some standard streams closed or some
// sockets of its parent open. Answers by exit code only: stdout may be gone.
//   socket_probe fresh        sockets made here are never below 3 and
//                             are close-on-exec
//   socket_probe absent N...  descriptors N... are not open here
//   socket_probe noprotocols  "tcp" is known with /etc/protocols empty
//                             (77: the file could not be hidden)
#include <errno.h>
#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "socket_testing.h"
#include "winsock2.h"

namespace {

bool Fresh(SOCKET s) {
  if (s == INVALID_SOCKET || s < 3) return false;
  int flags = fcntl(static_cast<int>(s), F_GETFD);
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

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 2 && std::strcmp(argv[1], "fresh") == 0) return ProbeFresh();
  if (argc >= 2 && std::strcmp(argv[1], "absent") == 0) return ProbeAbsent(argc, argv);
  if (argc >= 2 && std::strcmp(argv[1], "noprotocols") == 0) return ProbeWithoutProtocols();
  return 2;
}

// Started by descriptor_test with some standard streams closed or some
// sockets of its parent open. Answers by exit code only: stdout may be gone.
//   socket_probe fresh        sockets made here are never below 3 and
//                             are close-on-exec
//   socket_probe absent N...  descriptors N... are not open here
//   socket_probe noprotocols  "tcp" is known with /etc/protocols empty
//                             (77: the file could not be hidden)
//   socket_probe limit        WSAStartup raises the soft descriptor limit
//                             to the hard one
//   socket_probe short        under a descriptor limit that runs out, a
//                             connection accept cannot take is closed at
//                             once and the listener stops being ready;
//                             accepting resumes when room comes back
#include <errno.h>
#include <fcntl.h>
#include <sched.h>
#include <dirent.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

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

// A connection the server side dropped: its client reads the end at once.
bool Dropped(SOCKET client) {
  if (!Readable(client, 900000)) return false;
  char c;
  return recv(client, &c, 1, 0) <= 0;
}

SOCKET Connected(const sockaddr_in& sa) {
  SOCKET client = socket(AF_INET, SOCK_STREAM, 6);
  if (client == INVALID_SOCKET) return client;
  if (connect(client, reinterpret_cast<const sockaddr*>(&sa), sizeof sa) != 0) {
    closesocket(client);
    return INVALID_SOCKET;
  }
  return client;
}

int ProbeShort() {
  // Room for the listener, the layer's spare and a few connections.
  const rlim_t room = static_cast<rlim_t>(OpenDescriptors()) + 12;
  rlimit limit{room, room};
  if (setrlimit(RLIMIT_NOFILE, &limit) != 0) return 50;
  WSADATA wsaData;
  if (WSAStartup(0x0002, &wsaData) != 0) return 51;
  SOCKET listener = socket(AF_INET, SOCK_STREAM, 6);
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_addr.s_addr = inet_addr("127.0.0.1");
  if (bind(listener, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0 || listen(listener, 10) != 0)
    return 52;
  sa.sin_port = htons(socket_testing::LocalPort(listener));
  // Both ends of each connection live here: fill the table with pairs.
  SOCKET clients[64], servers[64];
  int pairs = 0;
  for (; pairs < 64; ++pairs) {
    clients[pairs] = Connected(sa);
    if (clients[pairs] == INVALID_SOCKET) break;
    servers[pairs] = accept(listener, nullptr, nullptr);
    if (servers[pairs] == INVALID_SOCKET) break;
  }
  if (pairs == 64 || pairs < 2) return 53;
  if (WSAGetLastError() != WSAEMFILE) return 54;
  // Make it the accept that runs short: one client end goes (the one whose
  // server end could not be taken, if that is where it stopped), a new
  // client takes its place, and nothing is left for the server end.
  bool stoppedAtAccept = clients[pairs] != INVALID_SOCKET;
  closesocket(stoppedAtAccept ? clients[pairs] : clients[0]);
  SOCKET late = Connected(sa);
  if (late == INVALID_SOCKET) return 55;
  if (!Readable(listener, 900000)) return 56;
  if (accept(listener, nullptr, nullptr) != INVALID_SOCKET) return 57;
  if (WSAGetLastError() != WSAEMFILE) return 58;
  // The connection was taken and closed, so the listener is not ready.
  if (Readable(listener, 100000)) return 59;
  if (!Dropped(late)) return 60;
  // Room comes back (a whole connection goes): accepting resumes.
  closesocket(late);
  closesocket(clients[1]);
  closesocket(servers[1]);
  SOCKET again = Connected(sa);
  if (again == INVALID_SOCKET) return 61;
  SOCKET accepted = accept(listener, nullptr, nullptr);
  if (accepted == INVALID_SOCKET) return 62;
  if (send(again, "x", 1, 0) != 1) return 63;
  char c;
  if (recv(accepted, &c, 1, 0) != 1) return 64;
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

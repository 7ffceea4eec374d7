// The Windows yardstick of the serving benchmark: a single-threaded Winsock
// select server on 127.0.0.1 that does only what a reversing server must
// (recv up to 1024 bytes, reverse them, send them back) and nothing else,
// built with the Windows programs' toolchain and run under Wine beside them.
//
//   bare_select_server.exe [--port P]   listens on P (0: the system's
//                                       choice), prints "port N" once it
//                                       accepts, and serves until killed
#include <winsock2.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

int main(int argc, char** argv) {
  int port = 0;
  for (int i = 1; i + 1 < argc; i += 2)
    if (!strcmp(argv[i], "--port")) port = atoi(argv[i + 1]);
  WSADATA data;
  if (WSAStartup(MAKEWORD(2, 2), &data) != 0) return 1;
  SOCKET listener = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  sockaddr_in address = {};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons((u_short)port);
  if (bind(listener, (sockaddr*)&address, sizeof address) != 0 || listen(listener, 128) != 0)
    return 1;
  int length = sizeof address;
  getsockname(listener, (sockaddr*)&address, &length);
  printf("port %d\n", ntohs(address.sin_port));
  fflush(stdout);

  // One listener and at most 63 clients: one fd_set, as the platform sizes it.
  SOCKET clients[FD_SETSIZE - 1];
  int count = 0;
  char in[1024], out[1024];
  for (;;) {
    fd_set readable;
    FD_ZERO(&readable);
    FD_SET(listener, &readable);
    for (int i = 0; i < count; ++i) FD_SET(clients[i], &readable);
    if (select(0, &readable, NULL, NULL, NULL) == SOCKET_ERROR) return 1;
    for (int i = 0; i < count; ++i) {
      if (!FD_ISSET(clients[i], &readable)) continue;
      const int n = recv(clients[i], in, sizeof in, 0);
      bool gone = n <= 0;
      if (!gone) {
        std::reverse_copy(in, in + n, out);
        for (int sent = 0; sent < n && !gone;) {
          const int m = send(clients[i], out + sent, n - sent, 0);
          gone = m <= 0;
          sent += m;
        }
      }
      if (gone) {
        closesocket(clients[i]);
        clients[i--] = clients[--count];
      }
    }
    if (FD_ISSET(listener, &readable)) {
      SOCKET client = accept(listener, NULL, NULL);
      if (client == INVALID_SOCKET) continue;
      if (count == FD_SETSIZE - 1) {
        closesocket(client);
        continue;
      }
      clients[count++] = client;
    }
  }
}

// How long a window takes to answer a user's action: runs xdotool with the
// given arguments, then sends the window the window manager's ping and
// waits for the toolkit to send it back. The toolkit answers a ping on its
// UI thread, in the order its events came, so the answer comes once the
// action's events were handled. Prints the milliseconds from before
// xdotool started to the answer (ms) and those xdotool took (action_ms).
//
//     x_round_trip WINDOW [TIMEOUT_MS] -- [xdotool arguments...]
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <poll.h>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

xcb_atom_t Atom(xcb_connection_t* c, const char* name) {
  const auto cookie = xcb_intern_atom(c, 0, static_cast<uint16_t>(std::strlen(name)), name);
  std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> reply(xcb_intern_atom_reply(c, cookie, nullptr),
                                                                       &std::free);
  return reply ? reply->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
}

bool RunXdotool(const std::vector<char*>& args) {
  if (args.size() <= 2) return true;  // xdotool and the closing null: no action
  const pid_t child = fork();
  if (child < 0) return false;
  if (child == 0) {
    execvp("xdotool", args.data());
    _exit(127);
  }
  int status = 0;
  while (waitpid(child, &status, 0) < 0) continue;  // Retry
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: x_round_trip WINDOW [TIMEOUT_MS] -- [xdotool arguments...]\n");
    return 2;
  }
  const xcb_window_t window = static_cast<xcb_window_t>(std::strtoul(argv[1], nullptr, 0));
  int timeoutMs = 10000;
  int first = 2;
  if (std::strcmp(argv[first], "--") != 0) timeoutMs = std::atoi(argv[first++]);
  if (first >= argc || std::strcmp(argv[first], "--") != 0) return 2;
  std::vector<char*> args{const_cast<char*>("xdotool")};
  for (int i = first + 1; i < argc; ++i) args.push_back(argv[i]);
  args.push_back(nullptr);

  xcb_connection_t* c = xcb_connect(nullptr, nullptr);
  if (xcb_connection_has_error(c)) {
    std::fprintf(stderr, "x_round_trip: no display\n");
    return 1;
  }
  xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
  // The toolkit sends the answer to the root window, to those that listen
  // there for changes of the window's structure.
  const uint32_t mask = XCB_EVENT_MASK_STRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
  xcb_change_window_attributes(c, screen->root, XCB_CW_EVENT_MASK, &mask);
  const xcb_atom_t protocols = Atom(c, "WM_PROTOCOLS");
  const xcb_atom_t ping = Atom(c, "_NET_WM_PING");
  xcb_flush(c);

  const auto start = Clock::now();
  if (!RunXdotool(args)) {
    std::fprintf(stderr, "x_round_trip: xdotool failed\n");
    return 1;
  }
  const auto acted = Clock::now();
  const uint32_t stamp = static_cast<uint32_t>(getpid()) ^ 0x5a5a0000u;
  xcb_client_message_event_t message{};
  message.response_type = XCB_CLIENT_MESSAGE;
  message.format = 32;
  message.window = window;
  message.type = protocols;
  message.data.data32[0] = ping;
  message.data.data32[1] = stamp;
  message.data.data32[2] = window;
  xcb_send_event(c, 0, window, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&message));
  xcb_flush(c);

  const auto deadline = acted + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    while (xcb_generic_event_t* event = xcb_poll_for_event(c)) {
      const bool answer = (event->response_type & 0x7f) == XCB_CLIENT_MESSAGE &&
                          reinterpret_cast<xcb_client_message_event_t*>(event)->data.data32[1] == stamp;
      std::free(event);
      if (answer) {
        const auto now = Clock::now();
        std::printf("ms=%.2f action_ms=%.2f\n", std::chrono::duration<double, std::milli>(now - start).count(),
                    std::chrono::duration<double, std::milli>(acted - start).count());
        xcb_disconnect(c);
        return 0;
      }
    }
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0 || xcb_connection_has_error(c)) break;
    pollfd fd{xcb_get_file_descriptor(c), POLLIN, 0};
    poll(&fd, 1, static_cast<int>(std::min<long long>(left, 100)));
  }
  std::printf("ms=timeout\n");
  xcb_disconnect(c);
  return 1;
}

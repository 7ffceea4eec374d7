// Lines appended to a multi-line edit as the programs' log appends them, and
// nothing else: the pace the edit control alone allows, under Wine or on
// Windows. Built with the Windows programs' toolchain (bench/CMakeLists.txt).
//
//   edit_append.exe [--mode MODE] [--lines N] [--seconds S]
//
// Modes, to tell the edit's painting from its insertion:
//   painted    EM_SETSEL to the end, EM_SCROLLCARET, EM_REPLACESEL, then a pass
//              over the message queue (as a modal loop would run it): every
//              line painted.
//   unpainted  the same with the edit's drawing off for the whole run:
//              insertion and scrolling only.
//   coalesced  the same with the drawing off around each insertion, and the
//              edit repainted whole at most every 33 ms, as the Windows
//              build's log does (platform/win32/log_painting.h).
// Ends after N lines or S seconds, whichever comes first, and prints
// "lines=N seconds=S rate=R length=L", then the microseconds a line spent in
// each step on average (us_replacesel=..., us_pump=...).
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

enum class Mode { kPainted, kUnpainted, kCoalesced };

void Pump() {
  MSG msg;
  while (PeekMessageA(&msg, NULL, 0, 0, PM_REMOVE)) {
    TranslateMessage(&msg);
    DispatchMessageA(&msg);
  }
}

// Drawing off or on. The edit control of Wine takes WM_SETREDRAW without
// passing it on, so it stays visible and keeps drawing; the default handling
// is what turns a window's drawing off.
void SetRedraw(HWND edit, BOOL on) {
  SendMessageA(edit, WM_SETREDRAW, on, 0);
  if (!on == !!IsWindowVisible(edit)) DefWindowProcA(edit, WM_SETREDRAW, on, 0);
}

LONGLONG Now() {
  LARGE_INTEGER now;
  QueryPerformanceCounter(&now);
  return now.QuadPart;
}

}  // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
  Mode mode = Mode::kPainted;
  int lines = 2000;
  double seconds = 0;
  for (int i = 1; i + 1 < __argc; i += 2) {
    if (!strcmp(__argv[i], "--mode")) {
      if (!strcmp(__argv[i + 1], "unpainted")) mode = Mode::kUnpainted;
      else if (!strcmp(__argv[i + 1], "coalesced")) mode = Mode::kCoalesced;
      else if (strcmp(__argv[i + 1], "painted")) return 2;
    } else if (!strcmp(__argv[i], "--lines")) {
      lines = atoi(__argv[i + 1]);
    } else if (!strcmp(__argv[i], "--seconds")) {
      seconds = atof(__argv[i + 1]);
    }
  }
  // The size and style of the server's log (246 x 132 dialog units at
  // 6 x 13 pixels a unit).
  HWND frame = CreateWindowExA(0, "STATIC", "edit_append", WS_OVERLAPPEDWINDOW | WS_VISIBLE,
                               0, 0, 400, 260, NULL, NULL, instance, NULL);
  HWND edit = CreateWindowExA(WS_EX_CLIENTEDGE, "EDIT", "",
                              WS_CHILD | WS_VISIBLE | WS_VSCROLL | ES_MULTILINE | ES_AUTOHSCROLL,
                              10, 10, 369, 214, frame, NULL, instance, NULL);
  SendMessageA(edit, WM_SETFONT, (WPARAM)GetStockObject(DEFAULT_GUI_FONT), FALSE);
  SendMessageA(edit, EM_SETLIMITTEXT, 0x7FFFFFFE, 0);
  Pump();

  LARGE_INTEGER frequency;
  QueryPerformanceFrequency(&frequency);
  const LONGLONG start = Now();
  LONGLONG lastPaint = start;
  if (mode == Mode::kUnpainted) SetRedraw(edit, FALSE);
  enum { kLength, kSetSel, kScrollCaret, kReplaceSel, kPump, kSteps };
  const char* const stepNames[kSteps] = {"length", "setsel", "scrollcaret", "replacesel", "pump"};
  LONGLONG spent[kSteps] = {};
  char line[128];
  int done = 0;
  while (done < lines) {
    snprintf(line, sizeof line, "Klient c.%d poslal data\r\n", 100 + done % 63 * 4);
    if (mode == Mode::kCoalesced) SetRedraw(edit, FALSE);
    LONGLONG t = Now(), u;
    const int length = GetWindowTextLengthA(edit);
    spent[kLength] += (u = Now()) - t;
    SendMessageA(edit, EM_SETSEL, length, length);
    spent[kSetSel] += (t = Now()) - u;
    SendMessageA(edit, EM_SCROLLCARET, 0, 0);
    spent[kScrollCaret] += (u = Now()) - t;
    SendMessageA(edit, EM_REPLACESEL, FALSE, (LPARAM)line);
    spent[kReplaceSel] += (t = Now()) - u;
    if (mode == Mode::kCoalesced) {
      SetRedraw(edit, TRUE);
      if (t - lastPaint >= frequency.QuadPart * 33 / 1000) {
        RedrawWindow(edit, NULL, NULL, RDW_INVALIDATE | RDW_ERASE | RDW_FRAME);
        lastPaint = t;
      }
    }
    Pump();
    spent[kPump] += (u = Now()) - t;
    ++done;
    if (seconds > 0 && (double)(u - start) / frequency.QuadPart >= seconds) break;
  }
  const double took = (double)(Now() - start) / frequency.QuadPart;
  printf("lines=%d seconds=%.3f rate=%.1f length=%d\n", done, took, done / took,
         GetWindowTextLengthA(edit));
  for (int i = 0; i < kSteps; ++i)
    printf("us_%s=%.0f%s", stepNames[i], 1e6 * spent[i] / frequency.QuadPart / (done ? done : 1),
           i + 1 < kSteps ? " " : "\n");
  fflush(stdout);
  DestroyWindow(frame);
  return 0;
}

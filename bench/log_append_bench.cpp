// Appending log lines (GetWindowTextLength, SetSel(len, len), ReplaceSel) to
// a visible multi-line edit: the cost per line early and after 1,000,000
// lines, beside a plain hidden and a plain visible QPlainTextEdit, and the
// resident memory after the million lines.
#include <QApplication>
#include <QPlainTextEdit>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

#include "afxwin.h"
#include "bench_dialog.h"
#include "ui_application.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kLines = 1000000;

// 30 characters with the line break, as a busy server's log lines are.
void Line(char* buf, size_t size, int n) { std::snprintf(buf, size, "Klient č.%06d poslal dáta\r\n", n % 1000000); }

long ResidentKilobytes() {
  std::ifstream status("/proc/self/status");
  std::string key;
  while (status >> key) {
    long value;
    if (key == "VmRSS:" && status >> value) return value;
    status.ignore(1 << 20, '\n');
  }
  return -1;
}

double Micros(Clock::duration d, int lines) { return std::chrono::duration<double, std::micro>(d).count() / lines; }

// Each append is followed by one pass of the event loop, as when each line
// arrives in its own notification: repaints and timers get their chance.
template <class Append>
double Run(int first, int count, Append append) {
  char line[64];
  const auto start = Clock::now();
  for (int i = first; i < first + count; ++i) {
    Line(line, sizeof line, i);
    append(line);
    QCoreApplication::processEvents();
  }
  return Micros(Clock::now() - start, count);
}

double PlainQt(bool visible, int count) {
  QPlainTextEdit edit;
  edit.setLineWrapMode(QPlainTextEdit::NoWrap);
  edit.resize(490, 230);
  if (visible) edit.show();
  QCoreApplication::processEvents();
  return Run(0, count, [&](const char* line) {
    edit.appendPlainText(QString::fromLatin1(line).trimmed());  // plain Qt, for scale only
  });
}

}  // namespace

int main(int argc, char** argv) {
  static int s_argc = argc;
  auto app = platform::StartUiApplication(s_argc, argv);
  RegisterBenchResources();

  const double hidden = PlainQt(false, 20000);
  const double repainting = PlainQt(true, 2000);

  const long rssBefore = ResidentKilobytes();
  CDialog dlg(IDD_BENCH);
  if (!dlg.Create(IDD_BENCH)) return 1;
  QCoreApplication::processEvents();
  auto* log = static_cast<CEdit*>(dlg.GetDlgItem(IDC_BENCH_LOG));
  const auto append = [log](const char* line) {
    const int len = log->GetWindowTextLength();
    log->SetSel(len, len);
    log->ReplaceSel(line);
  };
  const double first1k = Run(0, 1000, append);
  const double first10k = Run(1000, 9000, append) * 0.9 + first1k * 0.1;
  Run(10000, kLines - 20000, append);
  const double last10k = Run(kLines - 10000, 9000, append) * 0.9;
  const double last1k = Run(kLines - 1000, 1000, append);
  const double last10kAll = last10k + last1k * 0.1;
  const long rssAfter = ResidentKilobytes();
  std::printf("log appends with one event-loop pass each (us per line)\n");
  std::printf("  plain hidden QPlainTextEdit                 %8.2f\n", hidden);
  std::printf("  plain visible QPlainTextEdit, repainting     %8.2f\n", repainting);
  std::printf("  stand-in, visible, lines 1-1,000             %8.2f\n", first1k);
  std::printf("  stand-in, visible, lines 1-10,000            %8.2f\n", first10k);
  std::printf("  stand-in, visible, lines 999,001-1,000,000   %8.2f\n", last1k);
  std::printf("  stand-in, visible, lines 990,001-1,000,000   %8.2f (one trim batch included)\n", last10kAll);
  std::printf("  ratio at 1,000,000 / at 1,000 lines          %8.2f\n", last1k / first1k);
  std::printf("  ratio last 10,000 / first 10,000 lines       %8.2f\n", last10kAll / first10k);
  std::printf("  ratio stand-in visible / plain hidden        %8.2f\n", last10kAll / hidden);
  std::printf("resident memory: %ld MB before the log, %ld MB after %d lines (%d kept)\n", rssBefore / 1024,
              rssAfter / 1024, kLines, log->GetLineCount());
  dlg.DestroyWindow();
  return 0;
}

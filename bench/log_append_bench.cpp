// Appending log lines (GetWindowTextLength, SetSel(len, len), ReplaceSel) to
// a visible multi-line edit early in its life and after 1,000,000 lines,
// beside a plain hidden and a plain visible QPlainTextEdit, and beside
// putting the same lines into the text document 64 at a time (what the log
// did at each repaint before its newest lines stayed out of the document);
// the resident memory after the million lines is the "rss_MB" counter. The
// same appends with accessibility on, as when a screen reader listens: the
// log then tells it of the new text once a frame.
// Each append is followed by one pass of the event loop, as when each line
// arrives in its own notification: repaints and timers get their chance.
#include <benchmark/benchmark.h>

#include <QAccessible>
#include <QApplication>
#include <QPlainTextEdit>
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>

#include "afxwin.h"
#include "bench_dialog.h"
#include "side_by_side.h"
#include "ui_application.h"

namespace {

// 30 characters with the line break, as a busy server's log lines are.
void Line(char* buf, size_t size, long n) {
  std::snprintf(buf, size, "Klient č.%06ld poslal dáta\r\n", n % 1000000);
}

double ResidentMegabytes() {
  std::ifstream status("/proc/self/status");
  std::string key;
  while (status >> key) {
    long value;
    if (key == "VmRSS:" && status >> value) return value / 1024.0;
    status.ignore(1 << 20, '\n');
  }
  return -1;
}

void PlainQt(benchmark::State& state, bool visible) {
  QPlainTextEdit edit;
  edit.setLineWrapMode(QPlainTextEdit::NoWrap);
  edit.resize(490, 230);
  if (visible) edit.show();
  QCoreApplication::processEvents();
  char line[64];
  long n = 0;
  for (auto _ : state) {
    Line(line, sizeof line, n++);
    edit.appendPlainText(QString::fromLatin1(line).trimmed());  // plain Qt, for scale only
    QCoreApplication::processEvents();
  }
}
void BM_PlainHiddenQPlainTextEdit(benchmark::State& state) { PlainQt(state, false); }
void BM_PlainVisibleQPlainTextEdit(benchmark::State& state) { PlainQt(state, true); }
BENCHMARK(BM_PlainHiddenQPlainTextEdit);
BENCHMARK(BM_PlainVisibleQPlainTextEdit);

// What a batch of appends saves: the same lines inserted at the end of a
// shown QPlainTextEdit one insertText per line, and 64 lines per insertText
// (as a log gathering its lines for the next repaint does). Per line.
void InsertAtEnd(benchmark::State& state, int perCall) {
  QPlainTextEdit edit;
  edit.setLineWrapMode(QPlainTextEdit::NoWrap);
  edit.setUndoRedoEnabled(false);
  edit.resize(490, 230);
  edit.show();
  QCoreApplication::processEvents();
  char line[64];
  long n = 0;
  QString batch;
  for (auto _ : state) {
    batch.clear();
    for (int i = 0; i < perCall; ++i) {
      Line(line, sizeof line, n++);
      batch += QString::fromLatin1(line).chopped(2) + QLatin1Char('\n');
    }
    QTextCursor end(edit.document());
    end.movePosition(QTextCursor::End);
    end.insertText(batch);
    if (edit.document()->blockCount() > 200000) edit.clear();
  }
  state.SetItemsProcessed(state.iterations() * perCall);
}
void BM_InsertOneLinePerCall(benchmark::State& state) { InsertAtEnd(state, 1); }
void BM_Insert64LinesPerCall(benchmark::State& state) { InsertAtEnd(state, 64); }
BENCHMARK(BM_InsertOneLinePerCall);
BENCHMARK(BM_Insert64LinesPerCall);

// The other shape a log could have: Qt's own document, each frame's lines
// inserted once (64 a frame here), grown to a million lines. Its memory a
// line is the "bytes_per_line" counter, the time a line the benchmark's.
void BM_DocumentShapeToAMillionLines(benchmark::State& state) {
  for (auto _ : state) {
    const double before = ResidentMegabytes();
    auto edit = std::make_unique<QPlainTextEdit>();
    edit->setLineWrapMode(QPlainTextEdit::NoWrap);
    edit->setUndoRedoEnabled(false);
    edit->resize(490, 230);
    edit->show();
    QCoreApplication::processEvents();
    char line[64];
    QString batch;
    for (long n = 0; n < 1000000;) {
      batch.clear();
      for (int i = 0; i < 64; ++i, ++n) {
        Line(line, sizeof line, n);
        batch += QString::fromLatin1(line).chopped(2) + QLatin1Char('\n');
      }
      QTextCursor end(edit->document());
      end.movePosition(QTextCursor::End);
      end.insertText(batch);
    }
    QCoreApplication::processEvents();
    state.counters["bytes_per_line"] = (ResidentMegabytes() - before) * 1024 * 1024 / 1000000;
    state.counters["lines"] = edit->document()->blockCount();
  }
  state.SetItemsProcessed(state.iterations() * 1000000);
}
BENCHMARK(BM_DocumentShapeToAMillionLines)->Iterations(1)->Unit(benchmark::kMillisecond);

// One log, shown, kept across the benchmarks: each fills it up to its
// argument's number of lines before it starts timing.
struct Log {
  CDialog dlg{IDD_BENCH};
  CEdit* edit = nullptr;
  long lines = 0;
  double rssBeforeMB = 0;

  void Append() {
    char line[64];
    Line(line, sizeof line, lines++);
    const int len = edit->GetWindowTextLength();
    edit->SetSel(len, len);
    edit->ReplaceSel(line);
    QCoreApplication::processEvents();
  }
};
Log* g_log = nullptr;

void BM_StandInAppend(benchmark::State& state) {
  Log& log = *g_log;
  while (log.lines < state.range(0)) log.Append();
  for (auto _ : state) log.Append();
  state.counters["lines_kept"] = log.edit->GetLineCount();
  state.counters["rss_MB"] = ResidentMegabytes();
  state.counters["rss_before_log_MB"] = log.rssBeforeMB;
}
// At line 1,000 and after a million lines: the cost must be the same.
BENCHMARK(BM_StandInAppend)->Arg(1000)->Arg(1000000)->Iterations(20000);

void BM_StandInAppendWithScreenReader(benchmark::State& state) {
  Log& log = *g_log;
  QAccessible::setActive(true);
  for (auto _ : state) log.Append();
  QAccessible::setActive(false);
  state.counters["lines_kept"] = log.edit->GetLineCount();
}
BENCHMARK(BM_StandInAppendWithScreenReader)->Iterations(20000);

}  // namespace

int main(int argc, char** argv) {
  static int s_argc = argc;
  auto app = platform::StartUiApplication(s_argc, argv);
  RegisterBenchResources();
  auto log = std::make_unique<Log>();
  log->rssBeforeMB = ResidentMegabytes();
  if (!log->dlg.Create(IDD_BENCH)) return 1;
  QCoreApplication::processEvents();
  log->edit = static_cast<CEdit*>(log->dlg.GetDlgItem(IDC_BENCH_LOG));
  g_log = log.get();
  const int status = side_by_side::Run(
      argc, argv,
      {{"an append at line 1,000,000 / at line 1,000", "BM_StandInAppend/1000000/iterations:20000",
        "BM_StandInAppend/1000/iterations:20000"},
       {"an append, now / a line put into the document in batches of 64", "BM_StandInAppend/1000/iterations:20000",
        "BM_Insert64LinesPerCall", 64.0},
       {"an append with a screen reader / without", "BM_StandInAppendWithScreenReader/iterations:20000",
        "BM_StandInAppend/1000000/iterations:20000"}});
  log->dlg.DestroyWindow();
  return status;
}

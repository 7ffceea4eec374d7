// Painting a log whose lines are long (8 Mi characters each, with a tab now
// and then), the view at the lines' start beside the view scrolled to their
// end; and the caret's place and a click's hit test at the end of such a
// line beside the same at its start. Each should cost the same wherever the
// view stands: the ratios should be near 1.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QScrollBar>
#include <memory>
#include <string>

#include "afxwin.h"
#include "bench_dialog.h"
#include "multiline_edit.h"
#include "side_by_side.h"
#include "ui_application.h"
#include "window_registry.h"

namespace {

constexpr int kLineLength = 8 * 1024 * 1024;
constexpr int kLines = 4;

platform::MultiLineEdit* g_pane = nullptr;

// One frame of the view, painted at once.
void PaintAt(benchmark::State& state, bool atEnd) {
  QScrollBar* horizontal = g_pane->horizontalScrollBar();
  horizontal->setValue(atEnd ? horizontal->maximum() : 0);
  QCoreApplication::processEvents();
  for (auto _ : state) g_pane->viewport()->repaint();
  state.counters["scrolled_px"] = horizontal->value();
}
void BM_PaintAtTheLinesStart(benchmark::State& state) { PaintAt(state, false); }
void BM_PaintAtTheLinesEnd(benchmark::State& state) { PaintAt(state, true); }
BENCHMARK(BM_PaintAtTheLinesStart)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PaintAtTheLinesEnd)->Unit(benchmark::kMicrosecond);

// Where a unit of the first line stands, and the unit under a point of the
// view, with the view at that unit.
void PlaceAt(benchmark::State& state, bool atEnd) {
  const int units = atEnd ? kLineLength - 1 : 1;
  g_pane->SelectUnits(units, units);
  QCoreApplication::processEvents();
  const QPoint point(g_pane->viewport()->width() / 2, 4);
  for (auto _ : state) {
    benchmark::DoNotOptimize(g_pane->UnitRect(units));
    benchmark::DoNotOptimize(g_pane->UnitsAt(point));
  }
}
void BM_PlaceAtTheLinesStart(benchmark::State& state) { PlaceAt(state, false); }
void BM_PlaceAtTheLinesEnd(benchmark::State& state) { PlaceAt(state, true); }
BENCHMARK(BM_PlaceAtTheLinesStart)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PlaceAtTheLinesEnd)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  static int s_argc = argc;
  auto app = platform::StartUiApplication(s_argc, argv);
  RegisterBenchResources();
  auto dlg = std::make_unique<CDialog>(IDD_BENCH);
  if (!dlg->Create(IDD_BENCH)) return 1;
  CEdit* log = static_cast<CEdit*>(dlg->GetDlgItem(IDC_BENCH_LOG));
  std::string text;
  for (int line = 0; line < kLines; ++line) {
    std::string one(kLineLength, 'x');
    for (int i = line; i < kLineLength; i += 997) one[static_cast<size_t>(i)] = '\t';
    text += one + "\r\n";
  }
  log->SetWindowText(text.c_str());
  text.clear();
  g_pane = static_cast<platform::MultiLineEdit*>(platform::FindWindowRec(log->GetSafeHwnd())->widget);
  QCoreApplication::processEvents();
  const int status = side_by_side::Run(
      argc, argv,
      {{"a frame scrolled to the lines' end / at their start", "BM_PaintAtTheLinesEnd", "BM_PaintAtTheLinesStart"},
       {"a place and a hit test at a line's end / at its start", "BM_PlaceAtTheLinesEnd",
        "BM_PlaceAtTheLinesStart"}});
  dlg->DestroyWindow();
  return status;
}

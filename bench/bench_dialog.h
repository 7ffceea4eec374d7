// A one-dialog resource module for the benchmarks: a multi-line log pane as
// the programs have it, so the benchmarks need no resource script.
#pragma once

#define IDD_BENCH 100
#define IDC_BENCH_LOG 1000

void RegisterBenchResources();

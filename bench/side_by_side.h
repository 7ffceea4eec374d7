// Runs the registered Google Benchmark cases, then prints the ratio of each
// pair given: a way of doing a thing against the way it replaces, measured
// in the same run. The ratios use each case's median over repetitions when
// --benchmark_repetitions is given, its single run otherwise.
#pragma once

#include <string>
#include <vector>

namespace side_by_side {

struct Ratio {
  std::string label;
  std::string numerator;    // a case's name as Google Benchmark prints it
  std::string denominator;
  double scale = 1.0;       // numerator's time is multiplied by this first
};

// Takes Google Benchmark's own flags. 0, or 1 when a flag was not understood.
int Run(int argc, char** argv, const std::vector<Ratio>& ratios);

}  // namespace side_by_side

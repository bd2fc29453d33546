// The benchmarks start as the program does, with its heap set up, so their
// figures are the program's.

#include <benchmark/benchmark.h>

#include "platform/huge_pages.hpp"

int main(int argc, char** argv) {
  zelmo::platform::set_up_heap();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}

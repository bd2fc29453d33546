// The benchmarks start as the program does: with the heap on huge pages,
// so their figures are the program's.

#include <benchmark/benchmark.h>

#include "platform/huge_pages.hpp"

int main(int argc, char** argv) {
  zelmo::platform::restart_with_huge_page_heap(argv);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}

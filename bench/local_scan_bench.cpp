// `scan_local_folder` as the page calls it, over a library folder of 2,000
// folders (20 of them holding 99 each, two levels) with 20,000 files: in
// each folder six films of the default floor and more (sparse files, so the
// tree costs no disk), two small clips, a poster and an NFO file, so that
// the walk lists, stats and passes over names as in a real collection. One
// iteration is one scan, after a first one that warms the file system's
// caches (the library's scans repeat every 15 minutes).

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "bench_support.hpp"
#include "local_media/library_folders.hpp"
#include "local_media/local_media_commands.hpp"
#include "platform/fs_scope.hpp"

namespace {

using namespace zelmo;
namespace fs = std::filesystem;

constexpr int kTop = 20;
constexpr int kInEach = 99;
constexpr std::uint64_t kFilm = 52'428'800;

void file(const fs::path& path, std::uint64_t size) {
  std::ofstream{path};
  fs::resize_file(path, size);
}

void fill_folder(const fs::path& folder) {
  fs::create_directories(folder);
  for (int i = 0; i < 6; ++i) file(folder / ("Film " + std::to_string(i) + " (2019) 1080p.mkv"), kFilm + i);
  file(folder / "sample.mp4", 4096);
  file(folder / "trailer.mp4", 8192);
  file(folder / "poster.jpg", 2048);
  file(folder / "movie.nfo", 512);
}

void BM_LocalScan(benchmark::State& state) {
  base::set_log_sink([](base::LogLevel, std::string_view) {});
  testing::TempFolder folder;
  const fs::path library = folder.path() / "Videos";
  for (int top = 0; top < kTop; ++top) {
    const fs::path shelf = library / ("Shelf " + std::to_string(top));
    fill_folder(shelf);
    for (int i = 0; i < kInEach; ++i) fill_folder(shelf / ("Title " + std::to_string(i)));
  }
  platform::FsScope scope([] { return std::vector<fs::path>{}; },
                          platform::FsScope::ReservedList([] { return std::vector<platform::FsScope::Reserved>{}; }));
  auto folders = std::make_shared<local_media::LibraryFolders>(folder.path() / "library_folders.list", scope);
  if (!folders->add(library.string())) std::abort();
  testing::CommandHarness harness;
  local_media::register_local_media_commands(harness.table);
  harness.states.manage(folders);
  const nlohmann::json args = {{"folder", library.string()}};
  if (!harness.call("scan_local_folder", args)) std::abort();  // warms the caches

  std::size_t listed = 0;
  double seconds = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    auto answer = harness.call("scan_local_folder", args);
    seconds += bench::seconds_since(start);
    if (!answer) std::abort();
    listed = answer->size();
  }
  if (listed != static_cast<std::size_t>(kTop * (kInEach + 1) * 6)) std::abort();
  state.counters["files_listed"] = static_cast<double>(listed);
  bench::report_against_targets(state, seconds, 0.5, 0);
}

}  // namespace

BENCHMARK(BM_LocalScan)->Name("local_scan/20000_files_in_2000_folders")->Unit(benchmark::kMillisecond)->Iterations(20);

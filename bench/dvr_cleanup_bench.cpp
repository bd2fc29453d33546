// The hourly storage cleanup pass on a library holding 10,000 finished
// recordings, each with its (small) file in the recordings folder, all
// within the 30-day retention and on a disk below its limits: the age rule
// reads them all, and the size refresh reads every file's metadata. Logging
// goes to a sink that drops it. One iteration is one pass; the disk is read
// for real.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "bench_support.hpp"
#include "dvr/dvr_statements.hpp"
#include "dvr/recording_files.hpp"
#include "dvr/storage_cleanup.hpp"

namespace {

using namespace zelmo;

constexpr int kRecordings = 10'000;

void fill_recordings(const store::DvrDatabase& database, const std::filesystem::path& folder, std::int64_t now) {
  std::filesystem::create_directories(folder);
  auto connection = database.get_connection();
  if (!connection) std::abort();
  auto filled = store::in_write_transaction(**connection, [&](store::sqlite::Connection& db) -> store::DbResult<void> {
    ZELMO_TRY(db.exec("INSERT INTO dvr_settings (key, value) VALUES ('storage_path', '" + folder.string() +
                      "'), ('keep_recordings_days', '30'), ('auto_cleanup_enabled', 'true')"));
    auto insert = ZELMO_TRY(db.prepare(
        "INSERT INTO dvr_recordings (file_path, filename, channel_name, program_title, size_bytes, scheduled_start, "
        "scheduled_end, actual_start, actual_end, status, created_at) "
        "VALUES (?1, ?2, 'Channel', ?3, 2048, ?4, ?5, ?4, ?5, ?6, ?4)"));
    for (int i = 0; i < kRecordings; ++i) {
      const std::string name = "recording-" + std::to_string(i) + ".ts";
      std::ofstream(folder / name) << std::string(static_cast<std::size_t>(i % 64), 'x');
      const std::int64_t end = now - 3600 - std::int64_t{i} * 200;  // within the last 23 days
      ZELMO_TRY(insert.bind_text(1, (folder / name).string()));
      ZELMO_TRY(insert.bind_text(2, name));
      ZELMO_TRY(insert.bind_text(3, "Programme " + std::to_string(i)));
      ZELMO_TRY(insert.bind_int64(4, end - 1800));
      ZELMO_TRY(insert.bind_int64(5, end));
      ZELMO_TRY(insert.bind_text(6, i % 10 == 0 ? "partial" : "completed"));
      ZELMO_TRY(insert.run());
    }
    return {};
  });
  if (!filled) std::abort();
}

void BM_DvrCleanupPass(benchmark::State& state) {
  bench::BenchLibrary library{[](commands::CommandTable&) {}};
  const std::int64_t now = dvr::unix_now();
  fill_recordings(library.database(), library.path() / "recordings", now);
  dvr::CleanupManager cleanup(library.database(), std::make_shared<const dvr::RecordingsFolderRecord>(),
                             [](const std::filesystem::path& folder) {
    auto info = dvr::disk_space_of(folder);
    if (info) info->usage_percent = std::min(info->usage_percent, 50.0);  // the disk's own fullness is not ours
    return info;
  });
  for (auto _ : state) {
    if (!cleanup.run_storage_cleanup()) std::abort();
  }
  auto left = dvr::get_completed_recordings(library.database());
  if (!left || left->size() != kRecordings) std::abort();
}

}  // namespace

BENCHMARK(BM_DvrCleanupPass)->Name("dvr_cleanup_pass")->Unit(benchmark::kMillisecond)->Iterations(20);

// The scheduler's poll, which runs every 30 seconds for as long as the
// program does: `count_scheduled` and then the due query (window 60 s, grace
// 300 s) on a library holding 10,000 schedules, of which 20 are still
// scheduled (the rest completed, failed or canceled, as a year of use leaves
// them), 2 of those due now. Logging goes to a sink that drops it, as it does
// at the default level. One iteration is one poll.

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>

#include "bench_support.hpp"
#include "dvr/dvr_statements.hpp"

namespace {

using namespace zelmo;

constexpr int kStoredSchedules = 10'000;
constexpr int kStillScheduled = 20;
constexpr std::int64_t kNow = 1'800'000'000;

void fill_schedules(const store::DvrDatabase& database) {
  auto connection = database.get_connection();
  if (!connection) std::abort();
  auto filled = store::in_write_transaction(**connection, [](store::sqlite::Connection& db) -> store::DbResult<void> {
    auto insert = ZELMO_TRY(db.prepare(
        "INSERT INTO dvr_schedules (source_id, channel_id, channel_name, program_title, scheduled_start, "
        "scheduled_end, start_padding_sec, end_padding_sec, status, created_at) "
        "VALUES ('src', ?1, 'Channel', ?2, ?3, ?4, 60, 300, ?5, ?6)"));
    static constexpr const char* kPast[] = {"completed", "failed", "canceled"};
    for (int i = 0; i < kStoredSchedules; ++i) {
      const int k = i - (kStoredSchedules - kStillScheduled);
      const bool scheduled = k >= 0;
      // The still scheduled ones lie ahead, one an hour, except one about to
      // start and one missed 100 s ago; the rest lie behind, one an hour.
      std::int64_t start = kNow - std::int64_t{kStoredSchedules - i} * 3600;
      if (scheduled) start = k == 0 ? kNow + 30 : k == 1 ? kNow - 100 : kNow + std::int64_t{k} * 3600;
      ZELMO_TRY(insert.bind_text(1, "src_" + std::to_string(i % 500)));
      ZELMO_TRY(insert.bind_text(2, "Programme " + std::to_string(i)));
      ZELMO_TRY(insert.bind_int64(3, start));
      ZELMO_TRY(insert.bind_int64(4, start + 1800));
      ZELMO_TRY(insert.bind_text(5, scheduled ? "scheduled" : kPast[i % 3]));
      ZELMO_TRY(insert.bind_int64(6, start - 86'400));
      ZELMO_TRY(insert.run());
    }
    return {};
  });
  if (!filled) std::abort();
}

void BM_DvrPollQueries(benchmark::State& state) {
  bench::BenchLibrary library{[](commands::CommandTable&) {}};
  fill_schedules(library.database());
  std::size_t due = 0;
  for (auto _ : state) {
    auto scheduled = dvr::count_scheduled(library.database());
    auto ready = dvr::get_scheduled_recordings(library.database(), kNow, 60, 300);
    if (!scheduled || *scheduled != kStillScheduled || !ready) std::abort();
    due = ready->size();
  }
  state.counters["due"] = static_cast<double>(due);
}

}  // namespace

BENCHMARK(BM_DvrPollQueries)->Name("dvr_poll_queries")->Unit(benchmark::kMicrosecond)->Iterations(2000);

// The main thread during a large call from the page in the real window: the
// window host with its web view (WebKitGTK) and page bridge, the router with
// the application's permission table, the real dispatcher and bulk commands,
// and a library database in a temporary folder. A page of the bench, served
// by the app scheme, builds a bulk_insert chunk of about 100 MB (programme
// rows, as the interface's own bulk path sends them) and sends it when the
// desktop emits an event; meanwhile a 16 ms GTK timer on the main loop
// records the longest gap between its firings, from the event until the page
// reports the call's answer. A gap well above 16 ms is time the window could
// not paint or take input. Counters: the longest gap (ms), the call's time as
// the page sees it (its JSON encoding included), and the size of its
// argument object as UTF-8 JSON.
// Needs a display: `scripts/bench` runs it under Xvfb when none is set.

#include <benchmark/benchmark.h>

#include <gtk/gtk.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "bench_window.hpp"
#include "store/bulk_commands.hpp"

namespace {

using namespace zelmo;

constexpr guint kTimerMs = 16;
constexpr gint64 kPageDeadlineUs = 300 * G_USEC_PER_SEC;

// About 100 MB of programme rows in one bulk_insert call, with accented
// titles as real guides have. The rows are built once; each round sends them
// through the bridge as the interface's database layer does.
constexpr const char* kPage = R"(<!doctype html>
<html><head><meta charset="utf-8"><title>Vantrel</title></head><body><script>
const { invoke, transformCallback } = window.__SHELL_INTERNALS__;
const rows = [];
for (let i = 0; i < 360000; i++) {
  const hour = String(Math.floor(i / 30000) % 24).padStart(2, '0');
  rows.push([`bench_${i}`, `bench_${i % 30000}`, `Émission ${i}: épisode du soir`,
             'Une émission au long cours avec un résumé de quelques lignes, comme les guides en donnent: ' +
             'invités, reportages et débats sur les sujets de la semaine.',
             `2024-05-01T${hour}:00:00Z`, `2024-05-01T${hour}:59:00Z`, 'bench']);
}
const request = { table: 'programs', primaryKey: 'id', operation: 'replace',
                  columns: ['id', 'stream_id', 'title', 'description', 'start', 'end', 'source_id'], rows };
const bytes = new TextEncoder().encode(JSON.stringify({ request })).length;
invoke('plugin:event|listen', {
  event: 'bench://bulk-call',
  target: { kind: 'Any' },
  handler: transformCallback(async () => {
    const started = performance.now();
    let error = null;
    try { await invoke('bulk_insert', { request }); } catch (e) { error = String(e); }
    invoke('bench_page_done', { pageMs: performance.now() - started, error });
  }),
}).then(() => invoke('bench_page_ready', { bytes }));
</script></body></html>
)";

// What the page reports, through two commands of the bench; they run on the
// bridge's worker, the main loop reads them.
struct PageReports {
  std::atomic<bool> ready = false;
  std::atomic<bool> done = false;
  std::atomic<double> bytes = 0;
  std::atomic<double> page_ms = 0;
  std::mutex mutex;
  std::optional<std::string> error;
};

// The longest time between two firings of the timer while `measuring`.
struct GapTimer {
  bool measuring = false;
  gint64 last = 0;
  gint64 longest = 0;

  void start() {
    measuring = true;
    last = g_get_monotonic_time();
    longest = 0;
  }

  static gboolean fire(gpointer data) {
    auto* self = static_cast<GapTimer*>(data);
    gint64 now = g_get_monotonic_time();
    if (self->measuring) self->longest = std::max(self->longest, now - self->last);
    self->last = now;
    return G_SOURCE_CONTINUE;
  }
};

void register_page_reports(commands::CommandTable& table, PageReports& reports) {
  table.add(
      "bench_page_ready", commands::CommandKind::Sync,
      [&reports](double bytes) {
        reports.bytes = bytes;
        reports.ready = true;
      },
      commands::Arg<double>{"bytes"});
  table.add(
      "bench_page_done", commands::CommandKind::Sync,
      [&reports](double page_ms, std::optional<std::string> error) {
        {
          std::lock_guard lock(reports.mutex);
          reports.error = std::move(error);
        }
        reports.page_ms = page_ms;
        reports.done = true;
      },
      commands::Arg<double>{"pageMs"}, commands::Arg<std::optional<std::string>>{"error"});
}

// The window on the bench's page, with the page's two commands.
struct BenchWindow {
  PageReports reports;
  bench::BenchPageWindow window{[this](commands::CommandTable& table) {
                                  store::register_store_commands(table);
                                  register_page_reports(table, reports);
                                },
                                kPage};
  bench::BenchLibrary& library = window.library;

  // Runs the main loop until `flag` is set; false when the deadline passed.
  static bool run_until(const std::atomic<bool>& flag) {
    gint64 deadline = g_get_monotonic_time() + kPageDeadlineUs;
    while (!flag && g_get_monotonic_time() < deadline) g_main_context_iteration(nullptr, TRUE);
    return flag;
  }
};

void BM_WindowMainThreadDuringBulkCall(benchmark::State& state) {
  if (!gtk_init_check(nullptr, nullptr)) {
    state.SkipWithError("no display (scripts/bench runs this case under Xvfb)");
    return;
  }
  static BenchWindow window;
  GapTimer gaps;
  guint timer = g_timeout_add(kTimerMs, &GapTimer::fire, &gaps);
  if (!BenchWindow::run_until(window.reports.ready)) {
    g_source_remove(timer);
    state.SkipWithError("the page did not get ready");
    return;
  }
  gint64 longest = 0;
  double page_ms = 0;
  for (auto _ : state) {
    window.reports.done = false;
    gaps.start();
    window.library.events.emit("bench://bulk-call", nullptr);
    bool answered = BenchWindow::run_until(window.reports.done);
    gaps.measuring = false;
    if (!answered) {
      state.SkipWithError("the call was not answered");
      break;
    }
    std::lock_guard lock(window.reports.mutex);
    if (window.reports.error) {
      state.SkipWithError(window.reports.error->c_str());
      break;
    }
    longest = std::max(longest, gaps.longest);
    page_ms += window.reports.page_ms;
  }
  g_source_remove(timer);
  state.counters["longest_gap_ms"] = static_cast<double>(longest) / 1000.0;
  state.counters["call_ms"] = page_ms / static_cast<double>(std::max<benchmark::IterationCount>(state.iterations(), 1));
  state.counters["call_MB"] = window.reports.bytes / 1e6;
}

BENCHMARK(BM_WindowMainThreadDuringBulkCall)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

}  // namespace

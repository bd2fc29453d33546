// Native playlist syncs end to end against the fake provider on loopback:
// M3U playlists of 200,000 and 500,000 entries (about 46 and 116 MB) and a
// 50,000-stream Xtream account, each downloaded, parsed and written into a
// fresh library database through the commands; BM_M3uResyncEndToEnd syncs
// the 200,000 entries again over the stored ones (every id found by the
// matching rule, every row compared). Counters: entries per second and the
// peak resident memory of the run (the provider streams its bodies, so it
// adds little); the 200,000-entry sync and resync also print seconds per
// sync beside their targets (a sync within 1 s and 200 MiB, a resync
// within 1.2 s). BM_M3uParseAndBuild is the part of the M3U sync before the
// database: parse, provider ids and rows, from the same playlist text held
// in memory (its peak includes that text). `make bench` runs each case in a
// process of its own, so each peak is the case's own.

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "fixtures/fake_provider/fake_provider.hpp"
#include "commands/dispatcher.hpp"
#include "bench_support.hpp"
#include "platform/secret_protection.hpp"
#include "store/settings_store.hpp"
#include "sync/m3u_parser.hpp"
#include "sync/m3u_sync.hpp"
#include "sync/provider_ids.hpp"
#include "sync/sync_commands.hpp"

namespace {

using namespace zelmo;

constexpr int kM3uEntries = 200'000;
constexpr int kXtreamStreams = 50'000;

// The fake provider is on this machine: a source the user allows.
struct Library : bench::BenchLibrary {
  Library() : BenchLibrary(sync::register_sync_commands) {
    auto stores = std::make_shared<store::StoreRegistry>(path(), [key = path() / ".settings.key"] {
      return platform::open_secret_protection(key, platform::KeyPlace::FileOnly);
    });
    stores->load(store::kSettingsStoreName)->second->set("settings", {{"allowLanSources", true}});
    states.manage(stores);
  }
};

void report(benchmark::State& state, std::int64_t entries) {
  state.counters["entries_per_s"] =
      benchmark::Counter(static_cast<double>(state.iterations() * entries), benchmark::Counter::kIsRate);
  state.counters["peak_rss_MiB"] = bench::peak_rss_mib();
}

// The targets of the 200,000-entry sync and resync, printed beside the
// figures: seconds per sync (each iteration is one sync) and, when it has
// one, the peak memory.
struct SyncTarget {
  double seconds = 0;
  double peak_mib = 0;
};
constexpr SyncTarget kSyncTarget{1.0, 200};
constexpr SyncTarget kResyncTarget{1.2, 0};

void report_against(benchmark::State& state, std::int64_t entries, const SyncTarget& target) {
  report(state, entries);
  state.counters["s_per_sync"] = benchmark::Counter(static_cast<double>(state.iterations()),
                                                    benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  state.counters["target_s"] = target.seconds;
  if (target.peak_mib > 0) state.counters["target_MiB"] = target.peak_mib;
}

void BM_M3uParseAndBuild(benchmark::State& state) {
  const std::string text = testing::generated_playlist(kM3uEntries, "127.0.0.1:40000");
  bench::reset_peak_rss();
  for (auto _ : state) {
    // The same path as sync_m3u: rows are built as entries arrive.
    sync::M3uRowBuilder builder("bench");
    sync::M3uParser parser([&builder](sync::M3uEntry&& entry) { builder.add(entry); });
    // Pieces of the most the sync hands over at once; rows are dropped in
    // batches where the sync writes them.
    constexpr std::size_t kPiece = 1024 * 1024;
    for (std::size_t at = 0; at < text.size(); at += kPiece) {
      parser.feed(std::string_view(text).substr(at, kPiece));
      benchmark::DoNotOptimize(builder.ready().data());
      builder.ready().clear();
    }
    parser.finish();
    if (builder.channels() != kM3uEntries) state.SkipWithError("wrong count");
    auto rest = builder.finish();
    benchmark::DoNotOptimize(rest);
  }
  report(state, kM3uEntries);
}

// The id rule alone on a resync: 200,000 stored channels read into the
// matcher, then 200,000 entries matched to them (the playlist's texts are
// made before the clock starts). Its share of BM_M3uResyncEndToEnd is the
// cost of keeping ids stable.
void BM_M3uIdMatching(benchmark::State& state) {
  struct Texts {
    std::string id, name, url, tvg_id, group;
  };
  std::vector<Texts> texts;
  texts.reserve(kM3uEntries);
  for (int i = 0; i < kM3uEntries; ++i) {
    std::string n = std::to_string(i);
    texts.push_back({n, "Channel " + n + " HD", "http://127.0.0.1:40000/live/user/pass/" + n + ".ts",
                     "channel" + n + ".example", "Group " + std::to_string(i % 500)});
  }
  for (auto _ : state) {
    sync::ChannelIdMatcher matcher;
    matcher.reserve(texts.size());
    for (const Texts& t : texts) matcher.add_stored(t.id, {t.name, t.url, t.tvg_id, t.group});
    for (const Texts& t : texts) benchmark::DoNotOptimize(matcher.assign({t.name, t.url, t.tvg_id, t.group}));
    if (!matcher.unmatched_stored().empty()) state.SkipWithError("a stored channel lost its id");
  }
  report(state, kM3uEntries);
}

// Each iteration syncs into a new database: the first sync of a source, the
// heaviest case (every row inserted).
void BM_M3uSyncEndToEnd(benchmark::State& state) {
  const auto entries = static_cast<int>(state.range(0));
  testing::FakeProvider provider;
  const std::string url = provider.url("/generated.m3u?entries=" + std::to_string(entries));
  bench::reset_peak_rss();
  for (auto _ : state) {
    state.PauseTiming();
    auto library = std::make_unique<Library>();
    state.ResumeTiming();
    auto answer = library->call("sync_m3u_source", {{"sourceId", "bench"}, {"url", url}});
    if (!answer || (*answer)["entries"] != entries) {
      state.SkipWithError(answer ? "wrong count" : answer.error().c_str());
      break;
    }
    state.PauseTiming();
    library.reset();
    state.ResumeTiming();
  }
  if (entries == kM3uEntries) {
    report_against(state, entries, kSyncTarget);
  } else {
    report(state, entries);
  }
}

// The second sync of a source: every entry is matched to its stored row.
void BM_M3uResyncEndToEnd(benchmark::State& state) {
  testing::FakeProvider provider;
  const std::string url = provider.url("/generated.m3u?entries=" + std::to_string(kM3uEntries));
  auto library = std::make_unique<Library>();
  auto first = library->call("sync_m3u_source", {{"sourceId", "bench"}, {"url", url}});
  if (!first) state.SkipWithError(first.error().c_str());
  bench::reset_peak_rss();
  for (auto _ : state) {
    auto answer = library->call("sync_m3u_source", {{"sourceId", "bench"}, {"url", url}});
    if (!answer || (*answer)["channels"]["updated"] != kM3uEntries)
      state.SkipWithError(answer ? "not every channel kept its row" : answer.error().c_str());
  }
  report_against(state, kM3uEntries, kResyncTarget);
}

void BM_XtreamSyncEndToEnd(benchmark::State& state) {
  testing::FakeProvider provider;
  testing::XtreamAccountData account;
  account.password = "pass";
  account.live_categories = testing::generated_categories(100);
  account.generated_streams = kXtreamStreams;
  provider.add_account("user", account);
  bench::reset_peak_rss();
  for (auto _ : state) {
    state.PauseTiming();
    auto library = std::make_unique<Library>();
    state.ResumeTiming();
    auto answer = library->call("sync_xtream_source", {{"sourceId", "bench"},
                                                       {"baseUrl", provider.url("")},
                                                       {"username", "user"},
                                                       {"password", "pass"}});
    if (!answer || (*answer)["entries"] != kXtreamStreams)
      state.SkipWithError(answer ? "wrong count" : answer.error().c_str());
    state.PauseTiming();
    library.reset();
    state.ResumeTiming();
  }
  report(state, kXtreamStreams);
}

}  // namespace

BENCHMARK(BM_M3uParseAndBuild)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_M3uIdMatching)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_M3uSyncEndToEnd)->Arg(kM3uEntries)->Arg(500'000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_M3uResyncEndToEnd)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_XtreamSyncEndToEnd)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

#pragma once
// What the guide benches share: a generated feed written once to a file, a
// handler that serves it from 127.0.0.1 in 1 MiB pieces with its length, as
// a provider would, a library that may fetch from this machine, and the
// timed loop of a one-source guide command.

#include <cstddef>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <string_view>

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include "bench_support.hpp"
#include "epg/epg_commands.hpp"
#include "platform/secret_protection.hpp"
#include "store/settings_store.hpp"
#include "store/sqlite.hpp"
#include "support/loopback_http_server.hpp"
#include "xmltv_feed_generator.hpp"

namespace zelmo::bench {

// Writes the feed of `shape` to `path`; answers its size in bytes.
inline std::size_t write_generated_feed(const FeedShape& shape, const std::filesystem::path& path) {
  std::size_t bytes = 0;
  std::ofstream out(path, std::ios::binary);
  generate_xmltv_feed(shape, [&](std::string_view piece) {
    out.write(piece.data(), static_cast<std::streamsize>(piece.size()));
    bytes += piece.size();
  });
  return bytes;
}

inline testing::LoopbackHttpServer::Handler serve_feed_file(std::filesystem::path path, std::size_t bytes) {
  return [path = std::move(path), bytes](const testing::LoopbackHttpServer::Request&) {
    testing::LoopbackHttpServer::Response response;
    response.headers = {{"Content-Length", std::to_string(bytes)}};
    auto file = std::make_shared<std::ifstream>(path, std::ios::binary);
    response.producer = [file](std::string& piece) {
      piece.resize(1 << 20);
      file->read(piece.data(), static_cast<std::streamsize>(piece.size()));
      piece.resize(static_cast<std::size_t>(file->gcount()));
      return !piece.empty();
    };
    return response;
  };
}

// A library with the guide commands whose settings allow sources on this
// machine, where the feed is served from.
struct FeedLibrary : BenchLibrary {
  FeedLibrary() : BenchLibrary(epg::register_epg_commands) {
    auto stores = std::make_shared<store::StoreRegistry>(path(), [key = path() / ".settings.key"] {
      return platform::open_secret_protection(key, platform::KeyPlace::FileOnly);
    });
    stores->load(store::kSettingsStoreName)->second->set("settings", {{"allowLanSources", true}});
    states.manage(stores);
  }

  // Library channels "<prefix><n>" of `source_id`, one per channel of the
  // feed and tied to it by its guide id.
  void add_feed_channels(const FeedShape& shape, const std::string& prefix, const std::string& source_id) {
    auto connection = database().get_connection();
    auto insert =
        (*connection)->prepare("INSERT INTO channels (stream_id, source_id, name, epg_channel_id) VALUES (?, ?, ?, ?)");
    (void)(*connection)->exec("BEGIN");
    for (std::size_t c = 0; c < shape.channels; ++c) {
      (void)insert->bind_text(1, prefix + std::to_string(c));
      (void)insert->bind_text(2, source_id);
      (void)insert->bind_text(3, "Channel " + std::to_string(c));
      (void)insert->bind_text(4, feed_channel_id(c));
      (void)insert->run();
    }
    (void)(*connection)->exec("COMMIT");
  }
};

// The mappings a source sends for every channel of the feed ("bench_<n>").
inline nlohmann::json feed_channel_mappings(const FeedShape& shape) {
  nlohmann::json mappings = nlohmann::json::array();
  for (std::size_t c = 0; c < shape.channels; ++c)
    mappings.push_back({{"epg_channel_id", feed_channel_id(c)},
                        {"stream_id", "bench_" + std::to_string(c)},
                        {"channel_name", "Channel " + std::to_string(c)}});
  return mappings;
}

// Times `command` with `args` into a fresh `FeedLibrary` per iteration (made
// outside the timing), which must answer every programme of the feed as
// inserted; counts parse and insert times, the rate, and the wall time and
// peak memory beside their targets.
inline void time_single_source_guide(benchmark::State& state, const char* command, const nlohmann::json& args,
                                     const FeedShape& shape, double target_seconds, double target_peak_mib) {
  reset_peak_rss();
  double seconds = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto library = std::make_unique<FeedLibrary>();
    state.ResumeTiming();
    const auto started = std::chrono::steady_clock::now();
    auto answer = library->call(command, args);
    seconds += seconds_since(started);
    if (!answer || (*answer)["inserted_programs"] != shape.programmes) {
      state.SkipWithError(answer ? "wrong count" : answer.error().c_str());
      break;
    }
    state.PauseTiming();
    state.counters["parse_ms"] = (*answer)["parse_ms"].get<double>();
    state.counters["insert_ms"] = (*answer)["insert_ms"].get<double>();
    library.reset();
    state.ResumeTiming();
  }
  state.counters["programmes_per_s"] =
      benchmark::Counter(static_cast<double>(state.iterations() * shape.programmes), benchmark::Counter::kIsRate);
  report_against_targets(state, seconds, target_seconds, target_peak_mib);
}

}  // namespace zelmo::bench

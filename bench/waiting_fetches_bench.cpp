// How fast other commands answer while the page's fetches wait on a server
// that never answers: a loopback server on 127.0.0.1 reads each request and
// sends nothing; 100 `plugin:http|fetch_send` calls wait on it; meanwhile a
// `plugin:store|load` and a bulk write (one chunk of the interface's size,
// 2,000 channel rows through bulk_insert) are timed from the frame's text to
// their answer. Every call goes as the window's bridge hands it on: the
// request frame read, the caller named as the main web view, then the router
// with the application's permission table and the real dispatchers, on the
// command harness's task pool of two threads, so that a fetch holding a
// thread of it would show at once. The case's argument is the number of
// waiting fetches: 0 gives the same calls' latency on a quiet bridge.
// Counters: p50 and the largest latency of each (ms). The fetches end with
// cancels afterwards.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <future>
#include <memory>
#include <string>
#include <vector>

#include "bench_support.hpp"
#include "config/app_config.hpp"
#include "config/permissions.hpp"
#include "platform/address_rules.hpp"
#include "platform/secret_protection.hpp"
#include "store/bulk_commands.hpp"
#include "store/settings_store.hpp"
#include "support/loopback_http_server.hpp"
#include "webview/invoke_router.hpp"
#include "webview/page_bridge.hpp"
#include "webview/plugins/http_plugin.hpp"
#include "webview/plugins/store_plugin.hpp"

namespace {

using namespace zelmo;
using Clock = std::chrono::steady_clock;

constexpr int kChunkRows = 2000;  // the interface's BULK_CHUNK_ROWS

// The library with the bulk commands, the store and http plugins in front of
// it, and the stores of the data folder with local sources allowed (the
// silent server is on this machine).
struct PageCalls {
  bench::BenchLibrary library{store::register_store_commands};
  commands::CommandTable plugins;
  config::CommandPermissionTable permissions = config::build_command_permission_table();
  webview::InvokeRouter router{library.dispatcher, plugins, library.app, permissions};

  PageCalls() {
    webview::plugins::register_store_plugin(plugins);
    webview::plugins::register_http_plugin(plugins);
    router.add_local_origin(std::string(config::kAppOrigin));
    auto stores = std::make_shared<store::StoreRegistry>(library.path(), [folder = library.path()] {
      return platform::open_secret_protection(folder / ".settings.key", platform::KeyPlace::FileOnly);
    });
    if (auto settings = stores->load(store::kSettingsStoreName))
      settings->second->set("settings", {{"allowLanSources", true}});
    library.states.manage(stores);
    library.states.manage(std::make_shared<platform::OwnListeningPorts>());
  }

  // One call as the window's bridge hands it on, answered later.
  std::future<commands::CommandResult> send(std::string frame) {
    auto promise = std::make_shared<std::promise<commands::CommandResult>>();
    auto answer = promise->get_future();
    commands::Responder responder([promise](commands::CommandResult result) { promise->set_value(std::move(result)); });
    auto request = webview::parse_bridge_request(std::move(frame));
    if (!request) {
      responder.reject(std::move(request.error()));
      return answer;
    }
    commands::Invocation call = std::move(request->invocation);
    call.webview_label = "main";
    call.origin = std::string(config::kAppOrigin);
    call.responder = std::move(responder);
    router.handle(std::move(call));
    return answer;
  }

  // The answer, or the error text when there is none in time.
  static commands::CommandResult wait(std::future<commands::CommandResult>& answer) {
    if (answer.wait_for(std::chrono::seconds(20)) != std::future_status::ready)
      return std::unexpected(std::string("no answer"));
    return answer.get();
  }
};

std::string fetch_frame(const std::string& url) {
  return R"({"cmd":"plugin:http|fetch","args":{"clientConfig":{"method":"GET","url":")" + url +
         R"(","headers":[],"data":null}}})";
}

std::string rid_frame(const char* command, const commands::AnswerJson& rid) {
  return std::string(R"({"cmd":")") + command + R"(","args":{"rid":)" + rid.dump() + "}}";
}

std::string bulk_chunk_frame() {
  std::string frame = R"({"cmd":"bulk_insert","args":{"request":{"table":"channels","primaryKey":"stream_id",)"
                      R"("operation":"replace","columns":["stream_id","source_id","name","channel_num",)"
                      R"("stream_type","stream_icon","epg_channel_id","direct_url"],"rows":[)";
  for (int i = 0; i < kChunkRows; ++i) {
    std::string n = std::to_string(i);
    if (i) frame += ",";
    frame += R"(["bench_)" + n + R"(","bench","Channel )" + n + R"(",)" + n +
             R"(,"live","http://logo.example/)" + n + R"(.png","ch)" + n +
             R"(.example","http://provider.example/live/u/p/)" + n + R"(.ts"])";
  }
  return frame + "]}}}";
}

double percentile_ms(std::vector<double> samples, double fraction) {
  if (samples.empty()) return 0;
  std::sort(samples.begin(), samples.end());
  auto at = static_cast<std::size_t>(fraction * static_cast<double>(samples.size() - 1) + 0.5);
  return samples[std::min(at, samples.size() - 1)];
}

// The time from the frame to its answer, in ms; an error ends the case.
double timed_call(benchmark::State& state, PageCalls& calls, const std::string& frame) {
  auto started = Clock::now();
  auto pending = calls.send(frame);
  auto answer = PageCalls::wait(pending);
  double ms = std::chrono::duration<double, std::milli>(Clock::now() - started).count();
  if (!answer) state.SkipWithError(answer.error().c_str());
  return ms;
}

void BM_CommandsWhileFetchesWait(benchmark::State& state) {
  const auto fetches = static_cast<std::size_t>(state.range(0));
  testing::LoopbackHttpServer server([](const testing::LoopbackHttpServer::Request&) {
    return testing::LoopbackHttpServer::Response{.silent = true};
  });
  PageCalls calls;
  std::vector<commands::AnswerJson> rids;
  std::vector<std::future<commands::CommandResult>> sending;
  for (std::size_t i = 0; i < fetches; ++i) {
    auto fetch = calls.send(fetch_frame(server.url("/silent")));
    auto rid = PageCalls::wait(fetch);
    if (!rid) {
      state.SkipWithError(rid.error().c_str());
      return;
    }
    rids.push_back(*rid);
    sending.push_back(calls.send(rid_frame("plugin:http|fetch_send", *rid)));
  }
  auto deadline = Clock::now() + std::chrono::seconds(20);
  while (server.requests().size() < fetches && Clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  if (server.requests().size() < fetches) state.SkipWithError("the fetches did not all reach the server");

  const std::string load = R"({"cmd":"plugin:store|load","args":{"path":".settings.dat"}})";
  const std::string chunk = bulk_chunk_frame();
  std::vector<double> load_ms;
  std::vector<double> bulk_ms;
  for (auto _ : state) {
    load_ms.push_back(timed_call(state, calls, load));
    bulk_ms.push_back(timed_call(state, calls, chunk));
  }
  // The figures count only while every fetch still waited.
  for (auto& send : sending)
    if (send.wait_for(std::chrono::seconds(0)) == std::future_status::ready) {
      state.SkipWithError("a fetch ended while the calls were timed");
      break;
    }
  for (std::size_t i = 0; i < rids.size(); ++i) {
    auto cancel = calls.send(rid_frame("plugin:http|fetch_cancel", rids[i]));
    PageCalls::wait(cancel);
    PageCalls::wait(sending[i]);
  }
  state.counters["load_p50_ms"] = percentile_ms(load_ms, 0.5);
  state.counters["load_max_ms"] = percentile_ms(load_ms, 1.0);
  state.counters["bulk_p50_ms"] = percentile_ms(bulk_ms, 0.5);
  state.counters["bulk_max_ms"] = percentile_ms(bulk_ms, 1.0);
}

BENCHMARK(BM_CommandsWhileFetchesWait)->Unit(benchmark::kMillisecond)->Arg(0)->Arg(100)->Iterations(50)->UseRealTime();

}  // namespace

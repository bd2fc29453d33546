// The phone remote's fan-out: 8 phones on loopback read every broadcast
// while a ninth has stopped reading; the interface broadcasts 100 payloads
// of 20 KB a second for 6 s. Each payload carries its send time, so every
// phone measures broadcast-to-receipt latency. Counters: p50 and p99 latency
// (ms) over all reading phones, the payloads they missed (0 expected), and
// whether the stalled phone was cut off (1 expected) without holding the
// others back.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "base/log.hpp"
#include "remote/remote_server.hpp"
#include "commands/app_handle.hpp"
#include "support/phone_client.hpp"

namespace {

using namespace zelmo;
using Clock = std::chrono::steady_clock;

constexpr int kPhones = 8;
// Divides 1,000,000 evenly, so the gap between sends is a whole 10,000 microseconds; with
// `kSeconds` it makes 600 payloads per phone.
constexpr int kRate = 100;
constexpr int kSeconds = 6;
constexpr std::size_t kPayloadBytes = 20 * 1024;

// Binding to port 0 lets the system pick an unused port; the acceptor closes on return, which
// leaves the number free for the server to bind.
std::uint16_t free_port() {
  boost::asio::io_context io;
  boost::asio::ip::tcp::acceptor acceptor(io, {boost::asio::ip::make_address("127.0.0.1"), 0});
  return acceptor.local_endpoint().port();
}

// Takes the samples by value because it sorts them, then picks the nearest rank: of 4,800 samples,
// 0.99 gives 0.99 * 4799 + 0.5 = 4751.51, so index 4751. No samples give 0.
double percentile(std::vector<double> samples, double fraction) {
  if (samples.empty()) return 0;
  std::sort(samples.begin(), samples.end());
  auto at = static_cast<std::size_t>(fraction * static_cast<double>(samples.size() - 1) + 0.5);
  return samples[std::min(at, samples.size() - 1)];
}

void BM_RemoteFanout(benchmark::State& state) {
  base::set_log_sink([](base::LogLevel, std::string_view) {});
  for (auto _ : state) {
    // Two I/O threads, as the program has.
    commands::Runtime runtime(2, 2);
    commands::StateRegistry states;
    commands::EventHub events;
    commands::AppHandle app(states, events, runtime);
    auto recorder = std::make_shared<testing::EventRecorder>();
    // Attached and listening before the server starts, so the first phone's event finds the
    // recorder in place.
    auto sink = events.attach("main", recorder);
    (void)events.listen(sink, std::string(remote::kRemoteClientEvent));
    remote::RemoteServerOptions options;
    options.bind_address = "127.0.0.1";
    options.probes = {};
    remote::RemoteServer server(app, options);
    auto port = free_port();
    if (!server.start(port)) {
      state.SkipWithError("cannot start the server");
      return;
    }
    std::string target = "/api/remote?token=" + server.pairing_token();
    std::vector<std::unique_ptr<testing::PhoneClient>> phones;
    for (int i = 0; i < kPhones; ++i) phones.push_back(std::make_unique<testing::PhoneClient>(port, target));
    // Kept out of `phones`, so it gets no reader thread and nothing reads from it during the run.
    testing::PhoneClient stalled(port, target, 4096);
    // Holds back the first broadcast until nine events have come, one for each phone, since a
    // phone that joined later would count payloads as missed.
    recorder->wait_until([](const auto& events) { return events.size() >= kPhones + 1; });

    constexpr int kTotal = kRate * kSeconds;
    std::mutex mutex;
    std::vector<double> latencies;
    std::atomic<int> missed{0};
    std::vector<std::thread> readers;
    for (auto& phone : phones) {
      // The raw pointer is copied because the loop's reference ends with each pass; what is
      // captured by reference outlives the join below.
      readers.emplace_back([&, phone = phone.get()] {
        std::vector<double> mine;
        for (int i = 0; i < kTotal; ++i) {
          auto message = phone->read(std::chrono::seconds(5));
          if (!message) {
            // A failed read ends this reader and counts all that was left: failing at `i` = 590
            // adds 10.
            missed += kTotal - i;
            break;
          }
          // The digits before the colon are the sender's steady clock count, comparable here
          // because both ends run in one process.
          auto sent = std::stoll(message->data.substr(0, message->data.find(':')));
          mine.push_back(std::chrono::duration<double, std::milli>(Clock::now().time_since_epoch() -
                                                                   std::chrono::nanoseconds(sent))
                             .count());
        }
        // Merged once at the end, so readers don't wait on each other while measuring.
        std::lock_guard lock(mutex);
        latencies.insert(latencies.end(), mine.begin(), mine.end());
      });
    }
    std::string filler(kPayloadBytes, 'x');
    auto next = Clock::now();
    for (int i = 0; i < kTotal; ++i) {
      std::this_thread::sleep_until(next);
      // Deadlines advance from the schedule, not from the time of waking, so a slow broadcast
      // doesn't lower the overall rate.
      next += std::chrono::microseconds(1'000'000 / kRate);
      server.broadcast(std::to_string(Clock::now().time_since_epoch().count()) + ":" + filler);
    }
    // After the joins, `latencies` can be read without the lock.
    for (auto& reader : readers) reader.join();
    bool cut = recorder->wait_until(
        [](const auto& events) {
          return std::any_of(events.begin(), events.end(),
                             [](const auto& e) { return e.payload.value("event", "") == "disconnected"; });
        },
        std::chrono::seconds(5));
    state.counters["p50_ms"] = percentile(latencies, 0.50);
    state.counters["p99_ms"] = percentile(latencies, 0.99);
    state.counters["missed"] = missed.load();
    state.counters["stalled_cut"] = cut ? 1 : 0;
    // Stopped while the runtime it was given still runs.
    server.stop();
    runtime.shutdown();
  }
}
BENCHMARK(BM_RemoteFanout)->Name("remote_fanout")->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

}  // namespace

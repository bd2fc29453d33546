// Bulk writes of a large provider: 50,000 channels in 500 categories and
// 500,000 programmes, each written by a direct call of the writer and end to
// end as the test bridge does it: the request frame's text read by the
// bridge's frame reader, dispatched to the command, the answer frame
// rendered. The socket itself is measured apart (BM_WebSocketHop: a frame of
// the programmes call's size sent over a loopback WebSocket and a short
// answer back), so that the two figures add up to the bridge's cost without
// the permission table in between. A call reads its records straight from
// the frame's text: BM_ProgramsRead is that step alone; BM_ProgramsParse
// reads the same text into a JSON document, for comparison. Counters:
// rows per second and the process's peak resident memory after the run
// (`make bench` runs each case in a process of its own, so the peak is the
// case's).

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>
#include <thread>

#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>

#include "commands/dispatcher.hpp"
#include "bench_support.hpp"
#include "store/bulk_commands.hpp"
#include "store/bulk_writers.hpp"
#include "webview/page_bridge.hpp"

namespace {

using namespace zelmo;

constexpr int kChannels = 50'000;
constexpr int kCategories = 500;
constexpr int kPrograms = 500'000;



// One database and one command table for the whole run.
struct Library : bench::BenchLibrary {
  Library() : BenchLibrary(store::register_store_commands) {}

  // The call as the test bridge handles a WebSocket message: the request
  // frame's text in, the answer frame's text out.
  std::string call(const std::string& name, std::string_view args_json) {
    // One copy of the text, as the bridge reads a message into one string.
    std::string frame;
    frame.reserve(args_json.size() + name.size() + 32);
    frame += R"({"id":1,"cmd":")" + name + R"(","args":)";
    frame += args_json;
    frame += "}";
    auto request = webview::parse_bridge_request(std::move(frame));
    if (!request) return request.error();
    return webview::answer_frame(dispatch_and_wait(request->invocation), request->id);
  }
};

Library& library() {
  static Library instance;
  return instance;
}

// A guide's replace may build the programme indexes afresh: all four must be
// there after it.
bool program_indexes_intact() {
  auto connection = library().database().get_connection();
  if (!connection) return false;
  auto count = (*connection)->prepare(
      "SELECT count(*) FROM sqlite_master WHERE type = 'index' AND tbl_name = 'programs' AND sql IS NOT NULL");
  if (!count || !count->step().value_or(false)) return false;
  return count->column_int64(0) == 4;
}

std::string channels_json() {
  std::string json = R"({"channels":[)";
  for (int i = 0; i < kChannels; ++i) {
    std::string n = std::to_string(i);
    std::string category = std::to_string(i % kCategories);
    if (i) json += ",";
    json += R"({"stream_id":"src1_)" + n + R"(","source_id":"src1","category_ids":"[\")" + category +
            R"(\"]","name":"Channel )" + n + R"(","channel_num":)" + n +
            R"(,"is_favorite":false,"enabled":true,"stream_type":"live","stream_icon":"http://logo.example/)" + n +
            R"(.png","epg_channel_id":"ch)" + n + R"(.example","added":"1700000000","tv_archive":0,)" +
            R"("direct_url":"http://provider.example/live/u/p/)" + n + R"(.ts","provider_order":)" + n +
            R"(,"is_adult":false,"xtream_stream_id":")" + n + R"("})";
  }
  return json + "]}";
}

std::string categories_json() {
  std::string json = R"({"categories":[)";
  for (int i = 0; i < kCategories; ++i) {
    if (i) json += ",";
    json += R"({"category_id":")" + std::to_string(i) + R"(","source_id":"src1","category_name":"Category )" +
            std::to_string(i) + R"(","parent_id":0,"enabled":1,"channel_count":100})";
  }
  return json + "]}";
}

std::string programs_json() {
  std::string json = R"({"sourceId":"src1","programs":[)";
  json.reserve(static_cast<std::size_t>(kPrograms) * 260);
  for (int i = 0; i < kPrograms; ++i) {
    std::string n = std::to_string(i);
    std::string channel = std::to_string(i % kChannels);
    int hour = (i / kChannels) % 24;
    std::string hh = (hour < 10 ? "0" : "") + std::to_string(hour);
    if (i) json += ",";
    json += R"({"id":"src1_)" + n + R"(","stream_id":"src1_)" + channel + R"(","title":"Programme )" + n +
            R"(","description":"An episode of a long-running programme with a short synopsis.","start":"2024-05-01T)" +
            hh + R"(:00:00Z","end":"2024-05-01T)" + hh + R"(:59:00Z","source_id":"src1"})";
  }
  return json + "]}";
}

template <class T>
std::vector<T> decode(const std::string& json, const char* key) {
  auto document = *base::JsonDocument::open(json);
  auto records = *document->find(key);
  return *base::json_read::read<std::vector<T>>(records);
}

void report(benchmark::State& state, std::int64_t rows) {
  state.SetItemsProcessed(state.iterations() * rows);
  state.counters["rows_per_s"] = benchmark::Counter(static_cast<double>(state.iterations() * rows),
                                                    benchmark::Counter::kIsRate);
  state.counters["peak_rss_MiB"] = bench::peak_rss_mib();
}

void BM_ChannelsDirect(benchmark::State& state) {
  auto channels = decode<store::BulkChannel>(channels_json(), "channels");
  auto categories = decode<store::BulkCategory>(categories_json(), "categories");
  for (auto _ : state) {
    if (!store::bulk_upsert_categories_db(library().database(), categories)) state.SkipWithError("categories");
    if (!store::bulk_upsert_channels_db(library().database(), channels)) state.SkipWithError("channels");
  }
  report(state, kChannels);
}

void BM_ChannelsEndToEnd(benchmark::State& state) {
  const std::string channels = channels_json();
  const std::string categories = categories_json();
  for (auto _ : state) {
    auto answer = library().call("bulk_upsert_categories", categories);
    if (answer.find("inserted") == std::string::npos) state.SkipWithError(answer.c_str());
    answer = library().call("bulk_upsert_channels", channels);
    if (answer.find("inserted") == std::string::npos) state.SkipWithError(answer.c_str());
  }
  report(state, kChannels);
}

void BM_ProgramsDirect(benchmark::State& state) {
  auto programs = decode<store::BulkProgram>(programs_json(), "programs");
  for (auto _ : state) {
    if (!store::bulk_replace_programs_db(library().database(), "src1", programs)) state.SkipWithError("programs");
  }
  if (!program_indexes_intact()) state.SkipWithError("programme indexes");
  report(state, kPrograms);
}

void BM_ProgramsEndToEnd(benchmark::State& state) {
  const std::string programs = programs_json();
  for (auto _ : state) {
    auto answer = library().call("bulk_replace_programs", programs);
    if (answer.find("inserted") == std::string::npos) state.SkipWithError(answer.c_str());
  }
  if (!program_indexes_intact()) state.SkipWithError("programme indexes");
  report(state, kPrograms);
}

// The way of small calls: the argument text to the document, and the
// document to the records.
void BM_ProgramsParse(benchmark::State& state) {
  const std::string programs = programs_json();
  for (auto _ : state) {
    auto args = base::parse_arguments(programs);
    if (!args) state.SkipWithError(args.error().c_str());
    benchmark::DoNotOptimize(args);
  }
  report(state, kPrograms);
}

// What a call does: the records straight from their text.
void BM_ProgramsRead(benchmark::State& state) {
  const std::string json = programs_json();
  const std::string programs = json.substr(json.find('['), json.size() - json.find('[') - 1);
  for (auto _ : state) {
    auto records = base::read_json<std::vector<store::BulkProgram>>(programs);
    if (!records) state.SkipWithError(records.error().c_str());
    benchmark::DoNotOptimize(records);
  }
  report(state, kPrograms);
}

// One frame of the programmes call's size over a loopback WebSocket (the
// test bridge's own settings: Beast, no compression), answered by a short
// frame; the echo server reads the whole message before it answers.
void BM_WebSocketHop(benchmark::State& state) {
  namespace asio = boost::asio;
  namespace websocket = boost::beast::websocket;
  using tcp = asio::ip::tcp;
  std::string frame = R"({"id":1,"cmd":"bulk_replace_programs","args":)" + programs_json() + "}";
  asio::io_context server_io;
  tcp::acceptor acceptor(server_io, tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0));
  const auto port = acceptor.local_endpoint().port();
  std::thread server([&] {
    boost::beast::error_code ec;
    tcp::socket socket = acceptor.accept(ec);
    if (ec) return;
    websocket::stream<tcp::socket> ws(std::move(socket));
    ws.read_message_max(256 * 1024 * 1024);
    ws.accept(ec);
    for (boost::beast::flat_buffer buffer; !ec; buffer.clear()) {
      ws.read(buffer, ec);
      if (ec) break;
      std::string text = boost::beast::buffers_to_string(buffer.data());
      ws.text(true);
      ws.write(asio::buffer(std::string(R"({"id":1,"ok":true,"value":{"bytes":)") + std::to_string(text.size()) + "}}"),
               ec);
    }
  });
  asio::io_context client_io;
  websocket::stream<tcp::socket> ws(client_io);
  ws.next_layer().connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"), port));
  ws.handshake("127.0.0.1:" + std::to_string(port), "/bridge");
  for (auto _ : state) {
    ws.text(true);
    ws.write(asio::buffer(frame));
    boost::beast::flat_buffer answer;
    ws.read(answer);
    if (boost::beast::buffers_to_string(answer.data()).find("bytes") == std::string::npos) state.SkipWithError("answer");
  }
  ws.close(websocket::close_code::normal);
  server.join();
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(frame.size()));
  state.counters["frame_MB"] = static_cast<double>(frame.size()) / 1e6;
  state.counters["peak_rss_MiB"] = bench::peak_rss_mib();
}

BENCHMARK(BM_WebSocketHop)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_ProgramsParse)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();
BENCHMARK(BM_ProgramsRead)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();
BENCHMARK(BM_ChannelsDirect)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_ChannelsEndToEnd)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_ProgramsDirect)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();
BENCHMARK(BM_ProgramsEndToEnd)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();

}  // namespace

// XMLTV parse throughput and memory over a generated provider-sized feed,
// read from a file as the local-file parse does, plain and gzip, with every
// feed channel matched and with a tenth of them matched.

#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "bench_support.hpp"
#include "epg/xmltv_parser.hpp"
#include "xmltv_feed_generator.hpp"

namespace {

using namespace zelmo::epg;
namespace fs = std::filesystem;

const zelmo::bench::FeedShape kShape{};

// The byte count is that of the plain XML, and the gzip runs use it too, so their throughput
// compares directly with the plain ones.
struct FeedFiles {
  fs::path plain;
  fs::path gzip;
  std::uint64_t xml_bytes = 0;
};

// Generated once per machine into the temp folder and reused.
const FeedFiles& feed_files() {
  static const FeedFiles files = [] {
    FeedFiles f;
    fs::path dir = fs::temp_directory_path() / "zelmo-bench";
    fs::create_directories(dir);
    // The name holds only the two counts. After a change to the text the generator writes, an
    // existing pair is still reused until it is deleted.
    std::string stem = "xmltv-" + std::to_string(kShape.channels) + "-" + std::to_string(kShape.programmes);
    f.plain = dir / (stem + ".xml");
    f.gzip = dir / (stem + ".xml.gz");
    if (!fs::exists(f.plain) || !fs::exists(f.gzip)) {
      // Written under a temporary name and renamed at the end, so an interrupted run leaves no
      // partial feed under the final name.
      fs::path plain_tmp = f.plain.string() + ".part";
      fs::path gzip_tmp = f.gzip.string() + ".part";
      std::ofstream plain(plain_tmp, std::ios::binary);
      gzFile gz = gzopen(gzip_tmp.c_str(), "wb6");
      // One pass of the generator feeds both files, so the gzip holds the same XML as the plain
      // file.
      zelmo::bench::generate_xmltv_feed(kShape, [&](std::string_view piece) {
        plain.write(piece.data(), static_cast<std::streamsize>(piece.size()));
        gzwrite(gz, piece.data(), static_cast<unsigned>(piece.size()));
      });
      // Both are closed before the renames, since closing writes out buffered data and the end of
      // the gzip stream.
      plain.close();
      gzclose(gz);
      fs::rename(plain_tmp, f.plain);
      fs::rename(gzip_tmp, f.gzip);
    }
    f.xml_bytes = fs::file_size(f.plain);
    return f;
  }();
  return files;
}

// Maps channels 0, every, 2 * every and so on: 1 maps all 1,000 and 10 maps 100. The step must not
// be zero, or the loop would not advance.
std::vector<ChannelMapping> mappings(std::size_t every) {
  std::vector<ChannelMapping> out;
  for (std::size_t c = 0; c < kShape.channels; c += every)
    out.push_back({zelmo::bench::feed_channel_id(c), "src1_" + std::to_string(c), "Channel " + std::to_string(c)});
  return out;
}

void BM_XmltvParse(benchmark::State& state, bool gzip, std::size_t every) {
  const FeedFiles& files = feed_files();
  std::uint64_t programmes = 0;
  std::uint64_t rows = 0;
  double seconds = 0;
  // Comes after feed_files(), so that a first run's feed generation is over before the peak is
  // reset.
  zelmo::bench::reset_peak_rss();
  for (auto _ : state) {
    std::string error;
    auto file = FileReader::open((gzip ? files.gzip : files.plain).string(), error);
    if (!file) {
      state.SkipWithError(error.c_str());
      return;
    }
    // Opening the file stays out of this sum, though the benchmark's own timer includes it;
    // building the channel lookup counts in both.
    const auto started = std::chrono::steady_clock::now();
    GzipAutoReader reader(*file);
    auto outcome = parse_xmltv_stream(
        reader, build_channel_lookup(mappings(every)), false,
        [&](ProgramBatch batch) {
          // Counts the rows that reach the sink, separately from the total the parser reports in
          // its outcome.
          rows += batch.size();
          benchmark::DoNotOptimize(batch.data());
          return true;
        },
        {});
    if (outcome.error) {
      state.SkipWithError(outcome.error->c_str());
      return;
    }
    programmes += outcome.total_programs;
    seconds += zelmo::bench::seconds_since(started);
  }
  const double iterations = static_cast<double>(state.iterations());
  state.SetBytesProcessed(static_cast<std::int64_t>(files.xml_bytes * state.iterations()));
  // The value is the total over all iterations, which kIsRate divides by the measured time. The
  // row count below is instead a mean per iteration.
  state.counters["MB/s"] = benchmark::Counter(static_cast<double>(files.xml_bytes) * iterations / 1e6,
                                              benchmark::Counter::kIsRate);
  state.counters["programmes/s"] =
      benchmark::Counter(static_cast<double>(programmes), benchmark::Counter::kIsRate);
  state.counters["rows"] = static_cast<double>(rows) / iterations;
  state.counters["feed_MB"] = static_cast<double>(files.xml_bytes) / 1e6;
  // The parse is one stage of a guide's ingest, which it must fit: 4 s and
  // 400 MB for the whole.
  zelmo::bench::report_against_targets(state, seconds, 4, 400);
}

// The last two arguments are gzip and the mapping step. The iteration count is fixed at 3 rather
// than chosen by the library.
BENCHMARK_CAPTURE(BM_XmltvParse, plain_all_matched, false, 1)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(BM_XmltvParse, plain_tenth_matched, false, 10)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(BM_XmltvParse, gzip_all_matched, true, 1)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(BM_XmltvParse, gzip_tenth_matched, true, 10)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

#include "epg/file_parse.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "base/log.hpp"
#include "epg/channel_matching.hpp"
#include "epg/feed_download.hpp"
#include "epg/epg_timing.hpp"

namespace zelmo::epg {

namespace {

using SteadyClock = std::chrono::steady_clock;

// A regular file opened read-only. Opened without waiting, so that a FIFO
// (which would wait for a writer) or a device is refused instead of hanging
// or being read without end.
class RegularFileReader final : public ByteReader {
 public:
  static std::unique_ptr<RegularFileReader> open(const platform::FsScope& scope, const std::string& path,
                                                 std::string& error) {
    error = "Failed to open EPG file";
    // Only what the user picked in this run: a path the page names
    // elsewhere is refused by one text, whether or not something is there.
    auto opened = scope.open_picked(path, O_RDONLY | O_NONBLOCK | O_NOCTTY);
    if (!opened && opened.error().forbidden) error = platform::refusal_text(opened.error(), "open", path);
    if (!opened) return nullptr;
    struct stat info {};
    if (::fstat(opened->get(), &info) != 0 || !S_ISREG(info.st_mode)) return nullptr;
    return std::unique_ptr<RegularFileReader>(
        new RegularFileReader(std::move(*opened), static_cast<std::uint64_t>(info.st_size)));
  }

  ReadResult read(std::span<char> into) override {
    for (;;) {
      const ssize_t n = ::read(fd_.get(), into.data(), into.size());
      if (n >= 0) return {static_cast<std::size_t>(n), std::nullopt};
      if (errno != EINTR) return {0, "Failed to read EPG file"};
    }
  }

  std::uint64_t size() const { return size_; }

 private:
  RegularFileReader(platform::UniqueFd fd, std::uint64_t size) : fd_(std::move(fd)), size_(size) {}
  platform::UniqueFd fd_;
  std::uint64_t size_;
};

}  // namespace

std::expected<EpgTimingRecord, std::string> run_epg_file_parse(commands::AppHandle& app,
                                                               const store::DvrDatabase& database,
                                                               FileParseRequest request,
                                                               const platform::FsScope& scope,
                                                               const StreamParseOptions& options) {
  const std::string& source_id = request.source_id;
  const std::string& path = request.file_path;
  base::log_info("Parsing local EPG file with streaming: " + path +
                 ", clear_existing: " + (request.clear_existing ? "true" : "false"));
  const auto run_start = SteadyClock::now();
  ChannelLookup lookup = build_channel_lookup(std::move(request.channel_mappings));

  std::string refused;
  auto file = RegularFileReader::open(scope, path, refused);
  if (!file) return std::unexpected(std::move(refused));
  const std::uint64_t size = file->size();
  const std::string label = "file " + path + " (" + source_id + ")";
  const auto parse_start = SteadyClock::now();
  OverlappedGuideWrite writer(app, database, source_id, source_id, request.clear_existing, size, run_start,
                              options.spool_row_budget);
  {
    auto stream = open_xmltv_stream(*file, false, "none", "[EPG] Decompressing local gzip EPG file");
    if (!stream)
      return std::unexpected("EPG file " + path + " contained no XMLTV data (channels/programmes); keeping existing EPG data");
    DownloadStatus whole;  // the file is all there: progress counts its size
    whole.bytes_downloaded = size;
    ParseProgressReporter reporter(app, source_id, size, whole, run_start, parse_start);
    // The file is all there, so its guide may be written while it is read.
    auto written = writer.run(
        [&](const BatchSink& sink) {
          return parse_feed(*stream, std::move(lookup), request.advanced_epg_matching, reporter, sink);
        },
        [] { return true; });
    if (!written) return std::unexpected(written.error());
  }
  file.reset();
  const std::uint64_t parse_ms = ms_since(parse_start);
  ParsedFeed& parsed = writer.parsed();
  if (auto refused = refuse_parsed_feed(parsed, label, options.spool_row_budget)) {
    base::log_warn("[EPG] " + *refused);
    return std::unexpected(std::move(*refused));
  }
  if (parsed.outcome.warning) base::log_warn("[EPG] " + *parsed.outcome.warning);

  auto inserted = writer.store();
  if (!inserted) return std::unexpected(inserted.error());

  return record_stored_guide(database, source_id, source_id, source_id, path, parsed, *inserted, size, 0, parse_ms,
                             run_start);
}

}  // namespace zelmo::epg

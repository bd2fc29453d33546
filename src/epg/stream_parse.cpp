/*
 * Streams one source's guide from the network into the database and supplies the progress,
 * refusal, storing and record steps around it. `run_epg_stream_parse` fetches the feed and gives
 * the parse to `OverlappedGuideWrite`, whose `run` may already fill a transaction while the feed
 * is read. The caller must then join the download and go through the refusals before it calls
 * `store`, which commits that transaction or, if none was begun, chooses between one transaction
 * and separate batches. `ParsedFeed` carries the held batches and the parser's outcome between
 * these steps.
 */
#include "epg/stream_parse.hpp"

#include <cmath>
#include <limits>
#include <system_error>
#include <thread>
#include <utility>

#include "base/log.hpp"
#include "base/try.hpp"
#include "base/redaction.hpp"
#include "base/bounded_channel.hpp"
#include "epg/channel_matching.hpp"
#include "epg/epg_writes.hpp"
#include "epg/epg_timing.hpp"
#include "epg/overlapped_write.hpp"

namespace zelmo::epg {

namespace {

using SteadyClock = std::chrono::steady_clock;

// Cut to whole seconds: 1.9 s gives 1, and the first second gives 0, which the estimates take as
// too early to tell.
std::uint64_t whole_seconds_since(SteadyClock::time_point since) {
  return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::seconds>(SteadyClock::now() - since).count());
}

// The insert phase's estimate: the seconds 100,000 more rows take at the
// rate so far.
std::optional<std::uint64_t> insert_estimate(std::uint64_t inserted, SteadyClock::time_point start) {
  // With 50,000 rows in 10 s the rate is 5,000 a second, so the answer is 20. It is a fixed look
  // ahead, not the rows really left.
  const std::uint64_t s = whole_seconds_since(start);
  if (inserted == 0 || s == 0) return std::nullopt;
  return estimate_remaining_seconds(100'000, static_cast<double>(inserted), s);
}

// What a guide written in one transaction answers, and its log lines.
std::expected<InsertLoopOutcome, std::string> one_transaction_outcome(const store::DvrDatabase& database,
                                                                      const std::string& source_id,
                                                                      const std::string& label, bool clear_existing,
                                                                      std::uint64_t incoming,
                                                                      const store::DbResult<SourceGuideWritten>& written) {
  // Passes the database's text on without logging it; an error thus yields none of the lines
  // below.
  if (!written) return std::unexpected(written.error().text());
  // The count of deleted rows is reported only where a clearing was asked for.
  if (clear_existing) {
    base::log_info("[EPG] Deleted " + std::to_string(written->deleted) + " old programs for source " + label);
    count_pin_kept_programs(database, source_id);
  }
  base::log_info("[EPG] Inserter finished: " + std::to_string(incoming) + " programs in one transaction, " +
                 std::to_string(written->inserted) + " programs inserted (" + std::to_string(written->lock_wait_ms) +
                 "ms waiting on DB lock)");
  return InsertLoopOutcome{written->inserted, written->insert_ms, written->lock_wait_ms};
}

}  // namespace

// `transaction_` is built from the member `source_id_`, because the parameter has been moved from
// by then; the member must therefore be declared before it.
OverlappedGuideWrite::OverlappedGuideWrite(commands::AppHandle& app, const store::DvrDatabase& database,
                                           std::string source_id, std::string label, bool clear_existing,
                                           std::optional<std::uint64_t> total_bytes, SteadyClock::time_point run_start,
                                           std::uint64_t spool_row_budget)
    : app_(app),
      database_(database),
      source_id_(std::move(source_id)),
      label_(std::move(label)),
      clear_existing_(clear_existing),
      total_bytes_(total_bytes),
      run_start_(run_start),
      spool_row_budget_(spool_row_budget),
      transaction_(database, source_id_, clear_existing) {}

// A transaction begun and not committed ends with this object, which is how a refusal after `run`
// leaves the stored guide unchanged.
OverlappedGuideWrite::~OverlappedGuideWrite() = default;

// Parses the feed and perhaps writes it, but never commits. Only a failed write is answered as an
// error; a spent budget or a broken feed is left in `parsed_` for the caller to judge before
// `store`.
std::expected<void, std::string> OverlappedGuideWrite::run(const Parse& parse, const MayBegin& may_begin) {
  // Unknown shares (the count failed) leave the choice to `store`.
  const std::optional<GuideShare> share = [&]() -> std::optional<GuideShare> {
    auto read = read_guide_share(database_, source_id_);
    return read ? std::optional(*read) : std::nullopt;
  }();
  // The size test stands before the caller's `may_begin`, so the download's pace is asked about
  // only for a guide that is large enough.
  OverlapSteps<ProgramBatch> steps{
      .label = label_,
      .row_budget = spool_row_budget_,
      .rows = [](const ProgramBatch& batch) { return static_cast<std::uint64_t>(batch.size()); },
      .may_begin = [&](std::uint64_t held) { return share && share->large_with(held) && may_begin(); },
      .try_begin = [&] { return transaction_.try_begin(); },
      .begun = [&] { return transaction_.begun(); },
      .write = [&](const ProgramBatch& batch) { return transaction_.write(batch); },
  };
  OverlapHeld<ProgramBatch> held;
  // The outcome is assigned on the parse's thread; reading it below is sound because
  // `run_overlapped` has joined that thread.
  auto written = run_overlapped(
      [&](const BatchSink& sink) { parsed_.outcome = parse(sink); }, steps, held);
  // Empty when the transaction began, as the held batches were written into it; otherwise it is
  // the whole guide.
  parsed_.spool = std::move(held.batches);
  parsed_.over_budget = held.over_budget;
  // An exception left no outcome behind, so its text takes the place of the parse error and the
  // feed is refused like a broken one.
  if (held.parse_fault && !parsed_.outcome.error) parsed_.outcome.error = *held.parse_fault;
  return written;
}

// Makes the parsed guide the stored one. It checks nothing about the feed itself, so it may be
// called only after the download and the outcome have been accepted.
std::expected<InsertLoopOutcome, std::string> OverlappedGuideWrite::store() {
  // Nothing was written during the parse, so the size of the guide is judged again, now with the
  // full count of rows.
  if (!transaction_.begun())
    return store_parsed_guide(app_, database_, source_id_, label_, clear_existing_, total_bytes_, run_start_, parsed_);
  if (!clear_existing_)
    base::log_info("[EPG] Skipping deletion of old programs because clear_existing is false");
  const std::uint64_t shown_bytes = total_bytes_.value_or(0);
  // The rows are already in the transaction and only the commit is left, so progress shows them as
  // inserted before they are visible to others.
  const std::uint64_t incoming = transaction_.inserted();
  emit_epg_progress(app_, {source_id_, "inserting", shown_bytes, total_bytes_, 0, 0, incoming,
                           insert_estimate(incoming, run_start_)});
  // The channel list goes in with the commit, so it changes together with the programmes.
  return one_transaction_outcome(database_, source_id_, label_, clear_existing_, incoming,
                                 transaction_.commit(parsed_.outcome.channels));
}

// `estimate_base` is where the download's rate is measured from, while `parse_start` only sets the
// clock for the first report, which thus comes more than 100 ms after it.
ParseProgressReporter::ParseProgressReporter(commands::AppHandle& app, std::string source_id,
                                             std::optional<std::uint64_t> total_bytes, const DownloadStatus& status,
                                             SteadyClock::time_point estimate_base, SteadyClock::time_point parse_start)
    : app_(app),
      source_id_(std::move(source_id)),
      total_bytes_(total_bytes),
      status_(status),
      estimate_base_(estimate_base),
      last_report_at_(parse_start) {}

// Called by the parser as it goes, normally on the parse's thread. Most calls return at the time
// check, which keeps the event stream thin however fast programmes arrive.
void ParseProgressReporter::operator()(std::uint64_t parsed, std::uint64_t matched) {
  const auto now = SteadyClock::now();
  if (now - last_report_at_ <= std::chrono::milliseconds(100)) return;
  // Read once, because the download goes on meanwhile: the comparison and the subtraction below
  // must see the same number.
  const std::uint64_t bytes = status_.bytes_downloaded;
  std::optional<std::uint64_t> estimate;
  const std::uint64_t s = whole_seconds_since(estimate_base_);
  // Without a known length, or in the first second, there is no estimate.
  if (s > 0 && total_bytes_) {
    // With 30 of 90 MB after 10 s, 60 MB are left at 3 MB a second, so 20 s. The comparison also
    // keeps the unsigned subtraction from wrapping when more arrives than was announced.
    estimate = bytes < *total_bytes_
                   ? estimate_remaining_seconds(static_cast<double>(*total_bytes_ - bytes), static_cast<double>(bytes), s)
                   : std::optional<std::uint64_t>(0);
  }
  emit_epg_progress(app_, {source_id_, "parsing", bytes, total_bytes_, parsed, matched, 0, estimate});
  last_report_at_ = now;
}

// Passed to the parser as its log function, so that its lines carry the same prefix as the rest; a
// level other than warning is logged as information.
void log_parser_line(ParserLogLevel level, const std::string& text) {
  if (level == ParserLogLevel::warning) {
    base::log_warn("[EPG] " + text);
  } else {
    base::log_info("[EPG] " + text);
  }
}

// The keys are what listeners of the event read. Unknown numbers are written as null rather than
// left out, so the set of keys does not vary.
commands::Json EpgProgress::to_json() const {
  auto optional_number = [](std::optional<std::uint64_t> v) { return v ? commands::Json(*v) : commands::Json(nullptr); };
  return commands::Json{{"source_id", source_id},
                        {"phase", phase},
                        {"bytes_downloaded", bytes_downloaded},
                        {"total_bytes", optional_number(total_bytes)},
                        {"programs_parsed", programs_parsed},
                        {"programs_matched", programs_matched},
                        {"programs_inserted", programs_inserted},
                        {"estimated_remaining_seconds", optional_number(estimated_remaining_seconds)}};
}

void emit_epg_progress(commands::AppHandle& app, const EpgProgress& progress) {
  app.events().emit(kEpgProgressEvent, progress.to_json());
}

// Divides what remains by the rate so far: 60 left after 30 done in 10 s gives 20. Both amounts
// must be in the same unit, whether bytes or rows.
std::optional<std::uint64_t> estimate_remaining_seconds(double remaining, double done, std::uint64_t elapsed_s) {
  if (elapsed_s == 0) return std::nullopt;
  const double seconds = remaining / (done / static_cast<double>(elapsed_s));
  // The largest 64-bit number is rounded up to 2^64 as a double, which no longer fits the integer;
  // hence the comparison with >= before the cast.
  constexpr double kMax = static_cast<double>(std::numeric_limits<std::uint64_t>::max());
  // 0 left with 0 done gives NaN, which would slip past the comparison below. Something left with
  // 0 done gives infinity and so the largest number.
  if (std::isnan(seconds)) return std::nullopt;
  if (seconds >= kMax) return std::numeric_limits<std::uint64_t>::max();
  return static_cast<std::uint64_t>(seconds);
}

// Writes batches until `next` has no more. A failed batch is logged and passed over, so later ones
// are still stored, but the first error is the answer in the end; an error therefore does not mean
// that nothing was written.
std::expected<InsertLoopOutcome, std::string> epg_insert_loop(commands::AppHandle& app,
                                                              const store::DvrDatabase& database,
                                                              const std::string& source_id,
                                                              std::optional<std::uint64_t> total_bytes,
                                                              SteadyClock::time_point start, const NextBatch& next) {
  const std::uint64_t shown_bytes = total_bytes.value_or(0);
  emit_epg_progress(app, {source_id, "inserting", shown_bytes, total_bytes, 0, 0, 0, std::nullopt});
  std::optional<SteadyClock::time_point> first_batch_at;
  std::uint64_t count = 0;
  InsertLoopOutcome outcome;
  std::optional<std::string> first_error;
  while (std::optional<ProgramBatch> batch = next()) {
    // The insert time starts with the first batch in hand, not with the call.
    if (!first_batch_at) first_batch_at = SteadyClock::now();
    ++count;
    auto written = insert_batch_locked(database, source_id, *batch);
    // Freed before the next batch is fetched, so that two are not held at once.
    batch.reset();
    if (!written) {
      base::log_warn("Failed to insert batch: " + written.error().text());
      if (!first_error) first_error = written.error().text();
      continue;
    }
    outcome.inserted += written->rows;
    outcome.lock_wait_ms += written->lock_wait_ms;
    // Reports after batches 5, 10, 15 and so on. Failed batches are counted too, but one that
    // falls on a fifth place is not reported.
    if (count % 5 == 0) {
      emit_epg_progress(app, {source_id, "inserting", shown_bytes, total_bytes, 0, 0, outcome.inserted,
                              insert_estimate(outcome.inserted, start)});
    }
  }
  base::log_info("[EPG] Inserter finished: " + std::to_string(count) + " batches, " + std::to_string(outcome.inserted) +
                 " programs inserted (" + std::to_string(outcome.lock_wait_ms) + "ms waiting on DB lock)");
  if (first_error) return std::unexpected(*first_error);
  // Zero when there was no batch at all.
  outcome.insert_ms = first_batch_at ? ms_since(*first_batch_at) : 0;
  return outcome;
}

// The same loop over batches already in memory. They are moved out one by one so that memory is
// released as rows are stored, and the vector is left empty, after an error as well.
std::expected<InsertLoopOutcome, std::string> epg_insert_loop(commands::AppHandle& app,
                                                              const store::DvrDatabase& database,
                                                              const std::string& source_id,
                                                              std::optional<std::uint64_t> total_bytes,
                                                              SteadyClock::time_point start,
                                                              std::vector<ProgramBatch>& batches) {
  std::size_t taken = 0;
  auto outcome = epg_insert_loop(app, database, source_id, total_bytes, start, [&]() -> std::optional<ProgramBatch> {
    if (taken == batches.size()) return std::nullopt;
    return std::move(batches[taken++]);
  });
  batches.clear();
  return outcome;
}

// Binds the parser to the log and progress functions. It consumes the lookup, so it takes a new
// one for another feed.
XmltvParseOutcome parse_feed(ByteReader& stream, ChannelLookup lookup, bool advanced_matching,
                             ParseProgressReporter& reporter, const BatchSink& sink) {
  XmltvParseOptions parse_options;
  parse_options.log = log_parser_line;
  // The reporter is passed by reference; a copy would keep its own time of the last report, apart
  // from the caller's object.
  return parse_xmltv_stream(stream, std::move(lookup), advanced_matching, sink, std::ref(reporter), parse_options);
}

// Answers why the guide must not be replaced, or nothing if it may be. The order matters: a spent
// budget or an error means that the feed was not read whole, and only after both are ruled out do
// the counts speak for the entire feed.
std::optional<std::string> refuse_parsed_feed(const ParsedFeed& parsed, const std::string& label,
                                              std::uint64_t spool_row_budget) {
  if (parsed.over_budget)
    return "EPG feed for " + label + " holds more than " + std::to_string(spool_row_budget) +
           " programmes for this source; keeping existing EPG data";
  // The parser's text may quote the address, so it is redacted before it reaches a log or the
  // user.
  if (parsed.outcome.error)
    return "EPG feed for " + label + " could not be read to its end (" + base::redact_secrets(*parsed.outcome.error) +
           "); keeping existing EPG data";
  // A feed that is sound but matches nothing is refused here, since replacing with it would leave
  // the source without programmes.
  if (parsed.outcome.matched_programs == 0)
    return "EPG feed for " + label + " has no programmes for this source's channels (" +
           std::to_string(parsed.outcome.total_programs) + " in the feed); keeping existing EPG data";
  return std::nullopt;
}

// Stores a guide that is wholly in memory. A large one goes into one transaction; a smaller one is
// deleted and inserted in separate steps, so a failure midway there can leave part of the new
// guide.
std::expected<InsertLoopOutcome, std::string> store_parsed_guide(commands::AppHandle& app,
                                                                 const store::DvrDatabase& database,
                                                                 const std::string& source_id, const std::string& label,
                                                                 bool clear_existing,
                                                                 std::optional<std::uint64_t> total_bytes,
                                                                 SteadyClock::time_point run_start, ParsedFeed& parsed) {
  if (!clear_existing)
    base::log_info("[EPG] Skipping deletion of old programs because clear_existing is false");
  // Counts the rows held rather than trusting the parser's figures, as these are the rows about to
  // be written.
  std::uint64_t incoming = 0;
  for (const auto& batch : parsed.spool) incoming += batch.size();
  // If the size cannot be judged, the guide is written batch by batch.
  if (auto large = is_large_guide_load(database, source_id, incoming); large && *large) {
    const std::uint64_t shown_bytes = total_bytes.value_or(0);
    emit_epg_progress(app, {source_id, "inserting", shown_bytes, total_bytes, 0, 0, 0, std::nullopt});
    auto written = write_source_guide(database, source_id, clear_existing, parsed.outcome.channels,
                                      parsed.spool, [&](std::uint64_t batches, std::uint64_t rows) {
                                        // Reports after batches 5, 10 and so on, the same pace as
                                        // the insert loop.
                                        if (batches % 5 != 0) return;
                                        emit_epg_progress(app, {source_id, "inserting", shown_bytes, total_bytes, 0, 0,
                                                                rows, insert_estimate(rows, run_start)});
                                      });
    return one_transaction_outcome(database, source_id, label, clear_existing, incoming, written);
  }
  if (clear_existing) {
    base::log_info("[EPG] Deleting old programs for source " + label);
    // A failed deletion ends the storing here, before a new row is written, so old and new
    // programmes are not mixed.
    const auto deleted = ZELMO_TRY(delete_old_programs(database, source_id));
    base::log_info("[EPG] Deleted " + std::to_string(deleted) + " old programs for source " + label);
    count_pin_kept_programs(database, source_id);
  }
  // A feed without channel elements leaves the source's list as it was; an
  // additional guide (not clearing) adds its channels to the list.
  if (!parsed.outcome.channels.empty()) {
    // A failed channel list is only logged, as the programmes are worth storing without it.
    if (auto channels = replace_epg_channels(database, source_id, parsed.outcome.channels, clear_existing); !channels)
      base::log_warn("[EPG] Failed to insert epg_channels for source " + source_id + ": " + channels.error().text());
  }
  // Takes the batches out of `parsed`; its spool is empty afterwards, while the outcome with its
  // counts stays for the record.
  return epg_insert_loop(app, database, source_id, total_bytes, run_start, parsed.spool);
}

// Joins the parser's counts with the insert figures and the measured times, logs them and appends
// them to the timing history. It is meant for after a successful store, as it takes an insert
// outcome and has no place for an error.
EpgTimingRecord record_stored_guide(const store::DvrDatabase& database, const std::string& source_id,
                                    const std::string& label, const std::string& source_name, const std::string& url,
                                    const ParsedFeed& parsed, const InsertLoopOutcome& inserted,
                                    std::uint64_t bytes, std::uint64_t download_ms, std::uint64_t parse_ms,
                                    std::chrono::steady_clock::time_point run_start) {
  EpgTimingRecord record;
  record.source_id = source_id;
  record.total_programs = parsed.outcome.total_programs;
  record.matched_programs = parsed.outcome.matched_programs;
  record.inserted_programs = inserted.inserted;
  record.unmatched_channels = parsed.outcome.unmatched_channels;
  record.matched_channels = parsed.outcome.matched_channels;
  record.duration_ms = ms_since(run_start);
  record.bytes_processed = bytes;
  record.download_ms = download_ms;
  // The parser reads through the decompressor, so that time is already in `parse_ms`.
  record.decompress_ms = 0;
  record.parse_ms = parse_ms;
  record.insert_ms = inserted.insert_ms;
  record.lock_wait_ms = inserted.lock_wait_ms;
  base::log_info(epg_timing_log_line(label, url, record));
  // The history is kept in the directory that holds the database.
  append_epg_timing_record(database.path().parent_path(), source_id, source_name, url, record);
  return record;
}

// Stages follow a fixed order: fetch, parse with a possible early write, join, refuse, store,
// record. The stored guide can change only in `store`; leaving earlier drops what the writer had
// begun.
std::expected<EpgTimingRecord, std::string> run_epg_stream_parse(commands::AppHandle& app,
                                                                 const store::DvrDatabase& database,
                                                                 const net::Network& network,
                                                                 StreamParseRequest request,
                                                                 const StreamParseOptions& options) {
  const auto run_start = SteadyClock::now();
  // A reference into the request, which therefore must not be moved as a whole; only its mappings
  // are taken out below.
  const std::string& source_id = request.source_id;
  const std::string label = request.source_name + " (" + source_id + ")";
  const std::string url = base::redact_secrets(request.epg_url);
  base::log_info("Starting TRUE streaming EPG parse for source " + label + " from " + url + " (advanced matching: " +
                 (request.advanced_epg_matching ? "true" : "false") +
                 ", clear_existing: " + (request.clear_existing ? "true" : "false") + ")");
  ChannelLookup lookup = build_channel_lookup(std::move(request.channel_mappings));
  base::log_info("Channel lookup has " + std::to_string(lookup.size()) + " entries");
  const bool gz_url = url_gzipped(request.epg_url);
  const std::string user_agent = resolve_epg_user_agent(request.user_agent);
  // Sent before the request goes out, so that the wait for the server shows as activity; the size
  // is not known yet.
  emit_epg_progress(app, {source_id, "streaming", 0, std::nullopt, 0, 0, 0, std::nullopt});
  auto response = fetch_epg_response(network, request.epg_url, user_agent, options.download);
  if (!response) return std::unexpected(response.error());

  // Download and parse: the body streams through the chunk channel into the
  // parser on this thread; nothing is written yet.
  const auto pipeline_start = SteadyClock::now();
  // Length and encoding are read before the response is moved into the download.
  const std::optional<std::uint64_t> total_bytes = response->content_length;
  const std::string encoding = content_encoding_text(*response);
  ChunkDownload download(std::move(*response), options.download);
  emit_epg_progress(app, {source_id, "parsing", 0, total_bytes, 0, 0, 0, std::nullopt});
  const auto parse_start = SteadyClock::now();
  // Stands outside the block below because its parsed feed and its transaction are needed after
  // the reader is gone.
  OverlappedGuideWrite writer(app, database, source_id, label, request.clear_existing, total_bytes, run_start,
                              options.spool_row_budget);
  bool has_xmltv = true;
  {
    // The reader and the stream live only in this block, so they are gone before the download is
    // joined.
    auto reader = download.take_reader();
    auto stream = open_xmltv_stream(*reader, gz_url, encoding,
                                    "[EPG] Decompressing response (URL gzipped: {}, Content-Encoding: {})");
    if (!stream) {
      has_xmltv = false;
    } else {
      ParseProgressReporter reporter(app, source_id, total_bytes, download.status(), pipeline_start, parse_start);
      // The parse function moves the lookup away and can run once. The second function is asked on
      // the calling thread as batches arrive, until the transaction begins.
      auto written = writer.run(
          [&](const BatchSink& sink) {
            return parse_feed(*stream, std::move(lookup), request.advanced_epg_matching, reporter, sink);
          },
          [&] {
            return rest_of_feed_arrives_soon(download.status(), total_bytes, pipeline_start, options.overlap_horizon);
          });
      // No warning is needed here, as `run_overlapped` has logged the failed write.
      if (!written) return std::unexpected(written.error());
    }
  }
  // Joined before the status is judged, so that the byte count and any failure are final.
  download.join();
  const std::uint64_t parse_ms = ms_since(parse_start);
  // Zero stands for a time that was not recorded; the time since the response arrived is used
  // then.
  const std::uint64_t download_ms = download.status().download_ms ? download.status().download_ms.load()
                                                                   : ms_since(pipeline_start);
  // A reference to the writer's own data, not a copy: `store` below works on the same object.
  ParsedFeed& parsed = writer.parsed();

  // Refusals: the stored guide stays as it is (what was written is rolled back).
  auto keep = [&](std::string text) -> std::expected<EpgTimingRecord, std::string> {
    base::log_warn("[EPG] " + text);
    return std::unexpected(std::move(text));
  };
  if (!has_xmltv)
    return keep("EPG response from " + label + " contained no XMLTV data (channels/programmes); keeping existing EPG data");
  // Asked before the parser's result, so that a cut download is named as such and not as the XML
  // error it causes.
  auto verified = verify_epg_download(download.status(), total_bytes, label);
  if (!verified) return keep(verified.error());
  if (auto refused = refuse_parsed_feed(parsed, label, options.spool_row_budget)) return keep(std::move(*refused));
  if (parsed.outcome.warning) base::log_warn("[EPG] " + *parsed.outcome.warning);

  // The download is whole and the feed read to its end: replace the guide.
  base::log_info("[EPG Timing] Download: " + std::to_string(download_ms) +
                 "ms, Stream-Parse (incl. decompress, incl. download wait): " + std::to_string(parse_ms) +
                 "ms, Total: " + std::to_string(ms_since(pipeline_start)) + "ms");
  // An error can still come from the database here; no timing record is written then.
  auto inserted = writer.store();
  if (!inserted) return std::unexpected(inserted.error());

  return record_stored_guide(database, source_id, label, request.source_name, request.epg_url, parsed, *inserted,
                             *verified, download_ms, parse_ms, run_start);
}

}  // namespace zelmo::epg

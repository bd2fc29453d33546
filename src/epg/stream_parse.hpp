#pragma once
// `stream_parse_epg`: one playlist source's guide from one XMLTV feed URL.
// The body streams into the parser while it downloads; the parsed
// programmes are held until the download is verified whole and the parse
// read the feed to its end, and only then does the source's stored guide
// change (old programmes out and `epg_channels` replaced when asked, the
// feed's channels merged into the list otherwise, the new programmes
// written in batches under the guide write lock). Any refusal
// before that leaves the guide as it was and says "keeping existing EPG data".
//
// Progress goes to the page as `epg:parse_progress` (phases "streaming",
// "parsing", "inserting"); the answer is the run's `EpgTimingRecord`.

#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "commands/app_handle.hpp"
#include "epg/epg_records.hpp"
#include "epg/epg_timing.hpp"
#include "epg/epg_writes.hpp"
#include "epg/feed_download.hpp"
#include "epg/xmltv_parser.hpp"
#include "store/dvr_database.hpp"

namespace zelmo::epg {

inline constexpr std::string_view kEpgProgressEvent = "epg:parse_progress";
// The most matched programmes of one feed held before the guide may be
// replaced (about 1.2 GB): twice a week of 5,000 channels at 24 programmes
// a day, low enough that a runaway feed fails clearly instead of exhausting
// memory.
inline constexpr std::uint64_t kSpoolRowBudget = 2'000'000;

struct EpgProgress {
  std::string source_id;
  std::string phase;
  std::uint64_t bytes_downloaded = 0;
  std::optional<std::uint64_t> total_bytes;
  std::uint64_t programs_parsed = 0;
  std::uint64_t programs_matched = 0;
  std::uint64_t programs_inserted = 0;
  std::optional<std::uint64_t> estimated_remaining_seconds;

  commands::Json to_json() const;
};

void emit_epg_progress(commands::AppHandle& app, const EpgProgress& progress);

// Seconds that `remaining` more units take at the rate done/elapsed,
// truncated and saturated; none when nothing is known yet.
std::optional<std::uint64_t> estimate_remaining_seconds(double remaining, double done, std::uint64_t elapsed_s);

// The parse phase's reports: at most one per 100 ms, with the bytes
// downloaded so far and the time the rest of the feed takes at the rate so far.
class ParseProgressReporter {
 public:
  ParseProgressReporter(commands::AppHandle& app, std::string source_id, std::optional<std::uint64_t> total_bytes,
                        const DownloadStatus& status, std::chrono::steady_clock::time_point estimate_base,
                        std::chrono::steady_clock::time_point parse_start);
  void operator()(std::uint64_t parsed, std::uint64_t matched);

 private:
  commands::AppHandle& app_;
  std::string source_id_;
  std::optional<std::uint64_t> total_bytes_;
  const DownloadStatus& status_;
  std::chrono::steady_clock::time_point estimate_base_;
  std::chrono::steady_clock::time_point last_report_at_;
};

// The parser's lines into the program log.
void log_parser_line(ParserLogLevel level, const std::string& text);

struct InsertLoopOutcome {
  std::uint64_t inserted = 0;
  std::uint64_t insert_ms = 0;
  std::uint64_t lock_wait_ms = 0;
};

// Writes the batches in order (each released once written), reporting
// "inserting" at the start and after every fifth written batch. A failed
// batch is logged and the others still written; the first failure is the
// answer.
std::expected<InsertLoopOutcome, std::string> epg_insert_loop(commands::AppHandle& app,
                                                              const store::DvrDatabase& database,
                                                              const std::string& source_id,
                                                              std::optional<std::uint64_t> total_bytes,
                                                              std::chrono::steady_clock::time_point start,
                                                              std::vector<ProgramBatch>& batches);

// The next batch to write; none when there are no more.
using NextBatch = std::function<std::optional<ProgramBatch>()>;

// `epg_insert_loop` over batches handed over one at a time (by a channel
// that another thread fills, say).
std::expected<InsertLoopOutcome, std::string> epg_insert_loop(commands::AppHandle& app,
                                                              const store::DvrDatabase& database,
                                                              const std::string& source_id,
                                                              std::optional<std::uint64_t> total_bytes,
                                                              std::chrono::steady_clock::time_point start,
                                                              const NextBatch& next);

struct StreamParseRequest {
  std::string source_id;
  std::string source_name;
  std::string epg_url;
  std::vector<ChannelMapping> channel_mappings;
  bool advanced_epg_matching = false;
  // Accepted and not applied: times are stored as the feed gives them.
  std::optional<double> timeshift_hours;
  bool clear_existing = false;
  std::optional<std::string> user_agent;
};

using platform::kOverlapHorizon;

struct StreamParseOptions {
  EpgDownloadOptions download;
  std::uint64_t spool_row_budget = kSpoolRowBudget;
  // See `rest_of_feed_arrives_soon`.
  std::chrono::milliseconds overlap_horizon = kOverlapHorizon;
};

// What the parse of a feed produced, held until the feed is known whole.
struct ParsedFeed {
  std::vector<ProgramBatch> spool;
  XmltvParseOutcome outcome;
  bool over_budget = false;
};

// Parses the whole stream for one source, handing its batches to `sink`.
XmltvParseOutcome parse_feed(ByteReader& stream, ChannelLookup lookup, bool advanced_matching,
                             ParseProgressReporter& reporter, const BatchSink& sink);

using platform::rest_of_feed_arrives_soon;

// The parse of one source's feed with its write overlapped: the parse runs
// on a thread of its own and hands its batches over a channel of a few
// batches to this thread. A guide large enough to be written in one
// transaction (see `is_large_guide_load`) goes into that transaction as its
// batches come, once `may_begin` says the feed will soon be in; until then,
// and for a smaller guide, the batches are held in memory. Nothing is committed before `store`, which the caller runs
// only after its checks of the download and the parse; dropped without it,
// the transaction is rolled back and the stored guide stays as it was.
class OverlappedGuideWrite {
 public:
  OverlappedGuideWrite(commands::AppHandle& app, const store::DvrDatabase& database, std::string source_id,
                       std::string label, bool clear_existing, std::optional<std::uint64_t> total_bytes,
                       std::chrono::steady_clock::time_point run_start, std::uint64_t spool_row_budget);
  ~OverlappedGuideWrite();
  OverlappedGuideWrite(const OverlappedGuideWrite&) = delete;
  OverlappedGuideWrite& operator=(const OverlappedGuideWrite&) = delete;

  using Parse = std::function<XmltvParseOutcome(const BatchSink& sink)>;
  using MayBegin = std::function<bool()>;

  // Runs `parse` to its end while writing what it hands over; the answer
  // is a write that failed (the parse is stopped and nothing is kept).
  std::expected<void, std::string> run(const Parse& parse, const MayBegin& may_begin);

  // The outcome of the parse and the batches still held.
  ParsedFeed& parsed() { return parsed_; }

  // The verified guide stored: the open transaction committed, or the held
  // batches written as `store_parsed_guide` writes them.
  std::expected<InsertLoopOutcome, std::string> store();

 private:
  commands::AppHandle& app_;
  const store::DvrDatabase& database_;
  std::string source_id_;
  std::string label_;
  bool clear_existing_;
  std::optional<std::uint64_t> total_bytes_;
  std::chrono::steady_clock::time_point run_start_;
  std::uint64_t spool_row_budget_;
  ParsedFeed parsed_;
  SourceGuideTransaction transaction_;
};

// Why a parsed feed must not replace the guide (beyond the budget, not
// read to its end, nothing for the source's channels), each text ending in
// "keeping existing EPG data"; none when it may.
std::optional<std::string> refuse_parsed_feed(const ParsedFeed& parsed, const std::string& label,
                                              std::uint64_t spool_row_budget);

// Writes a verified guide: a guide as large as the rest of the table in one
// transaction with the indexes made afresh; a smaller one (one source among
// many) batch by batch, each batch its own transaction, so that the other
// writers of the library wait no longer than one batch. Old programmes go
// first when `clear_existing`, and the feed's channels replace the source's
// `epg_channels`; without it they are merged in (inserted or updated by
// channel id), so that an additional guide keeps the main guide's channels.
// A feed without channels keeps the source's `epg_channels` as they are.
std::expected<InsertLoopOutcome, std::string> store_parsed_guide(commands::AppHandle& app,
                                                                 const store::DvrDatabase& database,
                                                                 const std::string& source_id, const std::string& label,
                                                                 bool clear_existing,
                                                                 std::optional<std::uint64_t> total_bytes,
                                                                 std::chrono::steady_clock::time_point run_start,
                                                                 ParsedFeed& parsed);

// The timing record of one source's stored guide, logged and appended to
// the timing file; `url` is the feed's link or file path.
EpgTimingRecord record_stored_guide(const store::DvrDatabase& database, const std::string& source_id,
                                    const std::string& label, const std::string& source_name, const std::string& url,
                                    const ParsedFeed& parsed, const InsertLoopOutcome& inserted,
                                    std::uint64_t bytes, std::uint64_t download_ms, std::uint64_t parse_ms,
                                    std::chrono::steady_clock::time_point run_start);

// The command's body; errors are the texts after "Stream parse EPG failed: ".
std::expected<EpgTimingRecord, std::string> run_epg_stream_parse(commands::AppHandle& app,
                                                                 const store::DvrDatabase& database,
                                                                 const net::Network& network,
                                                                 StreamParseRequest request,
                                                                 const StreamParseOptions& options = {});

}  // namespace zelmo::epg

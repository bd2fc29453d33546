#include "epg/multi_parse.hpp"

#include <algorithm>
#include <deque>
#include <memory>
#include <thread>
#include <unordered_map>
#include <utility>

#include "base/log.hpp"
#include "base/redaction.hpp"
#include "base/bounded_channel.hpp"
#include "epg/channel_matching.hpp"
#include "epg/epg_writes.hpp"
#include "epg/feed_download.hpp"
#include "epg/feed_pins.hpp"
#include "epg/epg_timing.hpp"

namespace zelmo::epg {

namespace {

using SteadyClock = std::chrono::steady_clock;

// The matched programmes of a run, held until the download is verified:
// each programme once, however many sources it fills, and per source the
// (programme, stream) pairs it receives.
class ProgramSpool {
 public:
  ProgramSpool(std::size_t sources, std::uint64_t budget) : refs_(sources), budget_(budget) {}

  // False (and nothing kept) once the budget of programmes is spent.
  bool add(ProgramRow&& programme, const std::vector<ProgrammeRoute>& routes) {
    if (rows_.size() >= budget_) {
      over_budget_ = true;
      return false;
    }
    std::string().swap(programme.stream_id);
    const auto row = static_cast<std::uint32_t>(rows_.size());
    rows_.push_back(std::move(programme));
    for (const ProgrammeRoute& route : routes) refs_[route.source].push_back(Ref{row, intern(route.stream_id)});
    return true;
  }

  bool over_budget() const { return over_budget_; }
  std::size_t rows_for(std::size_t source) const { return refs_[source].size(); }

  // The source's rows from `from` on, a batch's worth at most, as they are written.
  ProgramBatch batch(std::size_t source, std::size_t from) const {
    const auto& refs = refs_[source];
    const std::size_t to = std::min(refs.size(), from + kProgramBatchSize);
    ProgramBatch batch;
    batch.reserve(to - from);
    for (std::size_t i = from; i < to; ++i) {
      ProgramRow row = rows_[refs[i].row];
      row.stream_id = streams_[refs[i].stream];
      batch.push_back(std::move(row));
    }
    return batch;
  }

  // The ids the source's rows are stored under, for the streams in `wanted`.
  StoredProgrammeIds stored_ids(std::size_t source, const std::unordered_set<std::string>& wanted) const {
    StoredProgrammeIds ids;
    if (wanted.empty()) return ids;
    std::string id;
    for (const Ref& ref : refs_[source]) {
      const std::string& stream = streams_[ref.stream];
      if (!wanted.contains(stream)) continue;
      assign_programme_id(id, stream, rows_[ref.row].start);
      ids[stream].insert(id);
    }
    return ids;
  }

 private:
  struct Ref {
    std::uint32_t row;
    std::uint32_t stream;
  };

  std::uint32_t intern(const std::string& stream_id) {
    auto [it, added] = stream_index_.try_emplace(stream_id, static_cast<std::uint32_t>(streams_.size()));
    if (added) streams_.push_back(stream_id);
    return it->second;
  }

  std::deque<ProgramRow> rows_;
  std::vector<std::string> streams_;
  TextMap<std::uint32_t> stream_index_;
  std::vector<std::vector<Ref>> refs_;
  std::uint64_t budget_;
  bool over_budget_ = false;
};

// One source's inserter: a thread writing the batches that the drain hands
// it through a channel of a few batches.
struct Inserter {
  std::string source_id;
  std::shared_ptr<BoundedChannel<ProgramBatch>> channel =
      std::make_shared<BoundedChannel<ProgramBatch>>(kInserterChannelCapacity);
  std::expected<InsertLoopOutcome, std::string> outcome = InsertLoopOutcome{};
  std::optional<std::string> fault;
  std::thread thread;
};

// Whatever ends the run, no inserter is left running: their channels are
// closed and the threads joined.
struct InserterCrew {
  std::vector<std::unique_ptr<Inserter>> members;
  ~InserterCrew() {
    for (auto& inserter : members) {
      inserter->channel->close_sender();
      if (inserter->thread.joinable()) inserter->thread.join();
    }
  }
};

}  // namespace

std::expected<std::vector<EpgTimingRecord>, std::string> run_epg_multi_parse(commands::AppHandle& app,
                                                                             const store::DvrDatabase& database,
                                                                             const sync::ProviderNetwork& network,
                                                                             MultiParseRequest request,
                                                                             const StreamParseOptions& options) {
  const auto run_start = SteadyClock::now();
  auto mapped = load_epg_mappings(database, request.sources, request.feed_ref, request.unservable_feeds);
  if (!mapped) return std::unexpected(mapped.error().text());
  std::vector<SourceChannelMappings> entries = std::move(*mapped);
  if (entries.empty()) return std::vector<EpgTimingRecord>{};

  const std::string url = base::redact_secrets(request.epg_url);
  base::log_info("Starting multi-source EPG parse for " + std::to_string(entries.size()) + " source(s) from " + url);
  const bool gz_url = url_gzipped(request.epg_url);

  // The run's distinct sources, in the parser's order: where a source id
  // comes twice, both entries share its rows and its inserter.
  std::vector<std::string> distinct;
  TextMap<std::size_t> position;
  std::vector<SourceLookup> lookups;
  for (SourceChannelMappings& entry : entries) {
    ChannelLookup lookup = build_channel_lookup(std::move(entry.mappings));
    base::log_info("[EPG] Source " + entry.source_id + " channel lookup has " + std::to_string(lookup.size()) +
                   " entries");
    lookups.push_back(SourceLookup{entry.source_id, std::move(lookup), entry.advanced_epg_matching});
    if (position.try_emplace(entry.source_id, distinct.size()).second) distinct.push_back(entry.source_id);
  }

  StreamParseOptions shared = options;
  shared.download.shared_feed = true;
  auto response = fetch_epg_response(network, request.epg_url, resolve_epg_user_agent(request.user_agent),
                                     shared.download);
  if (!response) return std::unexpected(response.error());
  const std::optional<std::uint64_t> total_bytes = response->content_length;
  const std::string encoding = content_encoding_text(*response);

  // Download and parse: the body streams into one parse for all sources;
  // nothing is written yet.
  ChunkDownload download(app, std::move(*response), shared.download);
  emit_epg_progress(app, {"multi", "parsing", 0, total_bytes, 0, 0, 0, std::nullopt});
  const auto parse_start = SteadyClock::now();
  ProgramSpool spool(distinct.size(), options.spool_row_budget);
  FilledChannels filled;
  XmltvMultiParseOutcome outcome;
  bool has_xmltv = true;
  {
    auto reader = download.take_reader();
    auto stream = open_xmltv_stream(*reader, gz_url, encoding,
                                    "[EPG] Decompressing multi-source response (URL gzipped: {}, Content-Encoding: {})");
    if (!stream) {
      has_xmltv = false;
    } else {
      ParseProgressReporter reporter(app, "multi", total_bytes, download.status(), run_start, parse_start);
      XmltvParseOptions parse_options;
      parse_options.log = log_parser_line;
      outcome = parse_xmltv_multi_routed(
          *stream, std::move(lookups),
          [&](ProgramRow&& programme, const std::vector<ProgrammeRoute>& routes) {
            return spool.add(std::move(programme), routes);
          },
          std::ref(reporter),
          [&](const std::string& stream_id, const std::string& channel_id) { filled.try_emplace(stream_id, channel_id); },
          parse_options);
    }
  }
  download.join();
  const std::uint64_t parse_ms = ms_since(parse_start);
  const std::uint64_t download_ms =
      download.status().download_ms ? download.status().download_ms.load() : ms_since(run_start);

  // Refusals: every guide stays as it is.
  const std::string kept = "; keeping existing EPG data";
  if (!has_xmltv)
    return std::unexpected("EPG response from " + url + " contained no XMLTV data (channels/programmes)" + kept);
  auto verified = verify_epg_download(download.status(), total_bytes, url);
  if (!verified) return std::unexpected(verified.error());
  if (spool.over_budget())
    return std::unexpected("EPG feed from " + url + " holds more than " + std::to_string(options.spool_row_budget) +
                           " matched programmes: too large" + kept);
  if (outcome.error)
    return std::unexpected("EPG feed from " + url + " could not be read to its end (" +
                           base::redact_secrets(*outcome.error) + ")" + kept);
  if (outcome.channels.empty() && outcome.total_programs == 0)
    return std::unexpected("EPG response from " + url + " contained no channels or programmes" + kept);
  if (outcome.warning) base::log_warn("[EPG] " + *outcome.warning);

  auto matched_programs = [&](const std::string& source_id) -> std::uint64_t {
    auto it = outcome.per_source.find(source_id);
    return it == outcome.per_source.end() ? 0 : it->second.matched_programs;
  };

  // Writing. A source the feed brought nothing for loses nothing: its
  // channel list is only merged and its programmes are not deleted.
  for (const std::string& source_id : distinct) {
    const SourceChannelMappings& entry = *std::find_if(entries.begin(), entries.end(),
                                                       [&](const auto& e) { return e.source_id == source_id; });
    const bool replace = entry.clear_existing && matched_programs(source_id) > 0;
    if (auto written = replace_epg_channels(database, source_id, outcome.channels, replace); !written)
      base::log_warn("[EPG] Failed to insert epg_channels for source " + source_id + ": " + written.error().text());
  }
  for (const std::string& source_id : distinct) {
    const bool clear = std::any_of(entries.begin(), entries.end(),
                                   [&](const auto& e) { return e.source_id == source_id && e.clear_existing; });
    if (!clear || matched_programs(source_id) == 0) continue;
    auto deleted = delete_old_programs(database, source_id);
    if (!deleted) {
      // Its new rows still go in, over the old ones; the other sources go on.
      base::log_warn("[EPG] Failed to delete old programs for source " + source_id + ": " + deleted.error().text() +
                     "; storing the new programmes over the old ones");
      continue;
    }
    base::log_info("[EPG] Deleted " + std::to_string(*deleted) + " old programs for source " + source_id);
    count_pin_kept_programs(database, source_id);
  }

  // The inserters, one per source, fed from the spool a few batches at a time.
  InserterCrew crew;
  auto& inserters = crew.members;
  for (const std::string& source_id : distinct) {
    auto inserter = std::make_unique<Inserter>();
    inserter->source_id = source_id;
    Inserter& self = *inserter;
    try {
      inserter->thread = std::thread([&app, &database, &self, total_bytes, run_start] {
        try {
          self.outcome = epg_insert_loop(app, database, self.source_id, total_bytes, run_start,
                                         [&self] { return self.channel->receive(); });
        } catch (const std::exception& e) {
          self.fault = e.what();
        }
        self.channel->close_receiver();
      });
    } catch (const std::system_error& e) {
      inserter->fault = e.what();
      inserter->channel->close_receiver();
    }
    inserters.push_back(std::move(inserter));
  }
  for (std::size_t s = 0; s < distinct.size(); ++s) {
    Inserter& inserter = *inserters[s];
    for (std::size_t from = 0; from < spool.rows_for(s); from += kProgramBatchSize) {
      if (!inserter.channel->send(spool.batch(s, from)))
        base::log_warn("[EPG] Inserter channel closed while draining spool for source " + inserter.source_id);
    }
    inserter.channel->close_sender();
  }
  std::unordered_map<std::string, InsertLoopOutcome> inserted;
  for (auto& inserter : inserters) {
    if (inserter->thread.joinable()) inserter->thread.join();
    if (inserter->fault) {
      base::log_warn("[EPG] Inserter task panicked for source " + inserter->source_id + ": " + *inserter->fault);
    } else if (!inserter->outcome) {
      base::log_warn("[EPG] Inserter failed for source " + inserter->source_id + ": " + inserter->outcome.error());
    } else {
      inserted.emplace(inserter->source_id, *inserter->outcome);
    }
  }

  // A global link's guide replaces, whole, the guide of the channels pinned
  // to it: once a source's new rows are stored, their older rows go.
  if (request.feed_ref && is_global_feed(*request.feed_ref)) {
    auto pinned = streams_pinned_to(database, *request.feed_ref);
    if (!pinned) {
      base::log_warn("[EPG] Could not read the channels pinned to " + *request.feed_ref + ": " + pinned.error().text());
    } else {
      for (std::size_t s = 0; s < distinct.size(); ++s)
        if (inserted.contains(distinct[s]))
          replace_feed_locked_guides(database, distinct[s], *request.feed_ref, spool.stored_ids(s, *pinned));
    }
  }

  std::optional<std::string> pin_feed;
  if (request.feed_ref && request.feed_ref->starts_with(kGlobalFeedPrefix)) pin_feed = request.feed_ref;
  if (auto saved = save_feed_pins_with_retry(database, filled, pin_feed); !saved) {
    base::log_warn("[EPG] Failed to save EPG channel overrides: " + saved.error().text());
  } else if (*saved > 0) {
    base::log_info(pin_feed ? "[EPG] Locked " + std::to_string(*saved) + " channel(s) this link filled to " + *pin_feed
                            : "[EPG] Saved " + std::to_string(*saved) + " channel override(s)");
  }

  const std::uint64_t duration_ms = ms_since(run_start);
  std::vector<EpgTimingRecord> records;
  records.reserve(entries.size());
  for (const SourceChannelMappings& entry : entries) {
    EpgTimingRecord record;
    record.source_id = entry.source_id;
    record.total_programs = outcome.total_programs;
    if (auto it = outcome.per_source.find(entry.source_id); it != outcome.per_source.end()) {
      record.matched_programs = it->second.matched_programs;
      record.matched_channels = it->second.matched_streams.size();
    }
    if (auto it = inserted.find(entry.source_id); it != inserted.end()) {
      record.inserted_programs = it->second.inserted;
      record.insert_ms = it->second.insert_ms;
      record.lock_wait_ms = it->second.lock_wait_ms;
    }
    record.unmatched_channels = 0;
    record.duration_ms = duration_ms;
    record.bytes_processed = *verified;
    record.download_ms = download_ms;
    record.decompress_ms = 0;
    record.parse_ms = parse_ms;
    base::log_info(epg_timing_log_line(entry.source_id, request.epg_url, record));
    append_epg_timing_record(database.path().parent_path(), entry.source_id, entry.source_name, request.epg_url,
                             record);
    records.push_back(std::move(record));
  }
  base::log_info("Multi-source EPG parse complete: " + std::to_string(outcome.total_programs) + " total programs, " +
                 std::to_string(entries.size()) + " sources, " + std::to_string(duration_ms) + "ms");
  return records;
}

}  // namespace zelmo::epg

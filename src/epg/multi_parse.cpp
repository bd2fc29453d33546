/*
 * Fills the guides of several sources from one feed. Mappings become lookups, the body is parsed
 * on one thread while the calling thread holds or writes the routed batches, and nothing is
 * committed before the refusals have passed. A matched programme travels once, with index triples
 * naming its streams and sources, and is expanded to rows per source at the moment of writing. A
 * source is known by its position in `distinct`, which also indexes the targets, the noted pinned
 * ids and the written counts. Channel pins and timing records are saved last, after the guides.
 */
#include "epg/multi_parse.hpp"

#include <algorithm>
#include <functional>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "base/log.hpp"
#include "base/redaction.hpp"
#include "base/try.hpp"
#include "epg/channel_matching.hpp"
#include "epg/epg_writes.hpp"
#include "epg/feed_download.hpp"
#include "epg/feed_pins.hpp"
#include "epg/epg_timing.hpp"
#include "epg/overlapped_write.hpp"

namespace zelmo::epg {

namespace {

using SteadyClock = std::chrono::steady_clock;

// Matched programmes of a run, each held once however many sources it
// fills, with the (programme, stream) pairs each source receives.
struct RoutedBatch {
  // Plain indexes instead of copies: `programme` into `programmes`, `stream` into `streams`,
  // `target` into the run's distinct sources. The first two are meaningful only within their own
  // batch.
  struct Ref {
    std::uint32_t programme;
    std::uint32_t stream;
    std::uint32_t target;
  };
  ProgramBatch programmes;  // stream ids emptied
  // The distinct stream ids of this batch in the order first met; a stream filled by hundreds of
  // programmes is stored once.
  std::vector<std::string> streams;
  std::vector<Ref> refs;
};

// Gathers the parser's routed programmes into batches of
// `kProgramBatchSize` programmes, on the parse's thread.
class RoutedBatcher {
 public:
  // The sink is kept by reference, so it must outlive the batcher.
  explicit RoutedBatcher(const std::function<bool(RoutedBatch)>& sink) : sink_(sink) {}

  // Takes one programme and its routes; a programme that fills three streams adds one row and
  // three refs. The answer is false only when a full batch went to the sink and was refused, which
  // tells the parser to stop.
  bool add(ProgramRow&& programme, const std::vector<ProgrammeRoute>& routes) {
    // The routes carry the stream ids, so this one is dropped; swapping with an empty string gives
    // its buffer back, which clearing would not have to do.
    std::string().swap(programme.stream_id);
    // Read before the push, so that it is the index the programme is about to get.
    const auto row = static_cast<std::uint32_t>(batch_.programmes.size());
    batch_.programmes.push_back(std::move(programme));
    for (const ProgrammeRoute& route : routes)
      batch_.refs.push_back({row, intern(route.stream_id), static_cast<std::uint32_t>(route.source)});
    return batch_.programmes.size() < kProgramBatchSize || flush();
  }

  // Hands over what has been gathered, also a batch that is not full. An empty batch is not sent
  // and counts as accepted.
  bool flush() {
    if (batch_.programmes.empty()) return true;
    RoutedBatch full = std::move(batch_);
    // A moved-from batch has no state to rely on, so a fresh one is put in its place before the
    // next programme.
    batch_ = RoutedBatch{};
    // The index holds positions in the batch just handed over; kept on, it would give later refs
    // positions in a `streams` that starts empty again.
    stream_index_.clear();
    return sink_(std::move(full));
  }

 private:
  // Gives a stream id its position in `streams`. The size before the push is the new position: ids
  // a, b, a answer 0, 1, 0, and only two strings are stored.
  std::uint32_t intern(const std::string& stream_id) {
    auto [it, added] = stream_index_.try_emplace(stream_id, static_cast<std::uint32_t>(batch_.streams.size()));
    if (added) batch_.streams.push_back(stream_id);
    return it->second;
  }

  const std::function<bool(RoutedBatch)>& sink_;
  RoutedBatch batch_;
  TextMap<std::uint32_t> stream_index_;
};

// Each source's rows of a batch, in the batch's order.
std::vector<std::vector<RoutedRow>> rows_by_target(const RoutedBatch& batch, std::size_t targets) {
  // The result has an entry for a source without rows too, so it can be indexed by target. The
  // rows point into the batch, which must outlive them.
  std::vector<std::vector<RoutedRow>> rows(targets);
  for (const RoutedBatch::Ref& ref : batch.refs)
    rows[ref.target].push_back(RoutedRow{&batch.programmes[ref.programme], batch.streams[ref.stream]});
  return rows;
}

// Notes the batch's rows of pinned channels.
void note_pinned(PinnedProgrammeIds& ids, const RoutedBatch& batch) {
  // Spares the walk over the refs when no pinned channel is being watched.
  if (!ids.watching()) return;
  for (const RoutedBatch::Ref& ref : batch.refs)
    ids.note(ref.target, batch.streams[ref.stream], batch.programmes[ref.programme].start);
}

}  // namespace

// Steps that could leave a guide half replaced come after the refusals or run inside the
// transaction. A failure before storing ends the run with an error; when storing source by source,
// a failure costs that source alone and the run still answers its records.
std::expected<std::vector<EpgTimingRecord>, std::string> run_epg_multi_parse(commands::AppHandle& app,
                                                                             const store::DvrDatabase& database,
                                                                             const net::Network& network,
                                                                             MultiParseRequest request,
                                                                             const StreamParseOptions& options) {
  const auto run_start = SteadyClock::now();
  std::vector<SourceChannelMappings> entries =
      ZELMO_TRY(load_epg_mappings(database, request.sources, request.feed_ref, request.unservable_feeds));
  // No source needs guide data, so nothing is downloaded and the answer is an empty list, not an
  // error.
  if (entries.empty()) return std::vector<EpgTimingRecord>{};

  // The redacted form goes into the messages built here; the fetch below needs the full address.
  const std::string url = base::redact_secrets(request.epg_url);
  base::log_info("Starting multi-source EPG parse for " + std::to_string(entries.size()) + " source(s) from " + url);
  const bool gz_url = url_gzipped(request.epg_url);

  // The run's distinct sources, in the parser's order: where a source id
  // comes twice, both entries share its rows and its inserter.
  std::vector<std::string> distinct;
  TextMap<std::size_t> position;
  std::vector<SourceLookup> lookups;
  for (SourceChannelMappings& entry : entries) {
    // Takes the mappings out of the entry. The entry's id, name and flags stay, and are used again
    // for the clearing and the records.
    ChannelLookup lookup = build_channel_lookup(std::move(entry.mappings));
    base::log_info("[EPG] Source " + entry.source_id + " channel lookup has " + std::to_string(lookup.size()) +
                   " entries");
    lookups.push_back(SourceLookup{entry.source_id, std::move(lookup), entry.advanced_epg_matching});
    // `try_emplace` succeeds only at the first sight of an id, so entries A, B, A give three
    // lookups but the distinct list A, B.
    if (position.try_emplace(entry.source_id, distinct.size()).second) distinct.push_back(entry.source_id);
  }

  // The caller's options are const, so the flag for a shared feed is set on a copy; both the fetch
  // and the download use that copy.
  StreamParseOptions shared = options;
  shared.download.shared_feed = true;
  auto response = fetch_epg_response(network, request.epg_url, resolve_epg_user_agent(request.user_agent),
                                     shared.download);
  if (!response) return std::unexpected(response.error());
  // The length and the encoding must be read now, as the response is moved into the download
  // further down.
  const std::optional<std::uint64_t> total_bytes = response->content_length;
  const std::string encoding = content_encoding_text(*response);

  // The guide replaces, whole, the guide of the channels pinned to a
  // global link: their ids are noted as their rows are written.
  const bool global_feed = request.feed_ref && is_global_feed(*request.feed_ref);
  std::unordered_set<std::string> pinned_streams;
  // Failing to read the pinned channels does not end the run; it goes on with an empty set and a
  // warning.
  if (global_feed) {
    if (auto pinned = streams_pinned_to(database, *request.feed_ref); pinned) {
      pinned_streams = std::move(*pinned);
    } else {
      base::log_warn("[EPG] Could not read the channels pinned to " + *request.feed_ref + ": " + pinned.error().text());
    }
  }
  PinnedProgrammeIds pinned_ids(std::move(pinned_streams), distinct.size());

  // The clearing of each source as the run's entries ask it.
  std::vector<GuideTarget> targets;
  // One clearing entry is enough for its source: with A not clearing and a second A clearing,
  // target A clears.
  for (const std::string& source_id : distinct)
    targets.push_back({source_id, std::any_of(entries.begin(), entries.end(), [&](const auto& e) {
                         return e.source_id == source_id && e.clear_existing;
                       })});
  // Built before the parse and alive until the function returns, so that leaving through a refusal
  // rolls back what was written by then.
  SourceGuideTransaction transaction(database, targets, /*tolerate_failed_deletes=*/true);
  // Writes one batch for the sources it fills. It serves both the writing during the parse and the
  // writing of held batches afterwards, and notes pinned rows only once the writes of the batch
  // have succeeded.
  auto write_batch = [&](const RoutedBatch& batch) -> store::DbResult<void> {
    auto rows = rows_by_target(batch, distinct.size());
    for (std::size_t t = 0; t < rows.size(); ++t)
      if (!rows[t].empty()) ZELMO_TRY(transaction.write(t, rows[t]));
    note_pinned(pinned_ids, batch);
    return {};
  };

  // Download and parse: the body streams into one parse for all sources;
  // a guide as large as the rest of the table goes into one transaction for
  // all of them as the feed is parsed, once its rest is expected soon.
  ChunkDownload download(std::move(*response), shared.download);
  emit_epg_progress(app, {"multi", "parsing", 0, total_bytes, 0, 0, 0, std::nullopt});
  const auto parse_start = SteadyClock::now();
  // Read once, before the parse. When it fails, the transaction does not begin during the parse;
  // the batches are held and the choice is made afterwards.
  const std::optional<GuideShare> share = [&]() -> std::optional<GuideShare> {
    auto read = read_guide_share(database, distinct);
    return read ? std::optional(*read) : std::nullopt;
  }();
  const std::string run_label = std::to_string(distinct.size()) + " source(s) from " + url;
  FilledChannels filled;
  XmltvMultiParseOutcome outcome;
  OverlapHeld<RoutedBatch> held;
  bool has_xmltv = true;
  {
    // This scope ends the stream and its reader before the download is joined below.
    auto reader = download.take_reader();
    auto stream = open_xmltv_stream(*reader, gz_url, encoding,
                                    "[EPG] Decompressing multi-source response (URL gzipped: {}, Content-Encoding: {})");
    if (!stream) {
      has_xmltv = false;
    } else {
      ParseProgressReporter reporter(app, "multi", total_bytes, download.status(), run_start, parse_start);
      // These callbacks run on the calling thread, except `rows`, which the parse's thread calls
      // as well for the budget and which therefore looks at nothing but its batch.
      OverlapSteps<RoutedBatch> steps{
          .label = run_label,
          .row_budget = options.spool_row_budget,
          .rows = [](const RoutedBatch& batch) { return static_cast<std::uint64_t>(batch.programmes.size()); },
          .may_begin =
              [&](std::uint64_t) {
                // The share is judged by rows to be stored, not by programmes held: 1,000
                // programmes that each fill three sources count 1,000 against the budget but 3,000
                // here.
                std::uint64_t routed = 0;
                for (const RoutedBatch& batch : held.batches) routed += batch.refs.size();
                return share && share->large_with(routed) &&
                       rest_of_feed_arrives_soon(download.status(), total_bytes, parse_start, options.overlap_horizon);
              },
          .try_begin = [&] { return transaction.try_begin(); },
          .begun = [&] { return transaction.begun(); },
          .write = write_batch,
      };
      // An error here means a failed write. Budget and parse troubles are left in `held` and
      // `outcome` and judged after the join.
      auto written = run_overlapped(
          [&](const std::function<bool(RoutedBatch)>& sink) {
            XmltvParseOptions parse_options;
            parse_options.log = log_parser_line;
            RoutedBatcher batcher(sink);
            // Remembers the sink's last answer, so that the remainder is not offered to a sink
            // that has already refused.
            bool taking = true;
            // Moves the lookups away, so this function can run once only. `outcome` is filled on
            // the parse's thread and read after `run_overlapped` has joined it.
            outcome = parse_xmltv_multi_routed(
                *stream, std::move(lookups),
                [&](ProgramRow&& programme, const std::vector<ProgrammeRoute>& routes) {
                  return taking = batcher.add(std::move(programme), routes);
                },
                std::ref(reporter),
                [&](const std::string& stream_id, const std::string& channel_id) {
                  // The first channel that fills a stream is kept; later ones for the same stream
                  // change nothing.
                  filled.try_emplace(stream_id, channel_id);
                },
                parse_options);
            // The last batch is seldom full and would be lost without this. Its answer can be
            // ignored: a spent budget is flagged in `held` and a failed write is reported by
            // `run_overlapped`.
            if (taking) batcher.flush();
          },
          steps, held);
      if (!written) return std::unexpected(written.error());
    }
  }
  download.join();
  const std::uint64_t parse_ms = ms_since(parse_start);
  // Zero stands for a time that was not recorded; the time since the start of the run is used
  // then.
  const std::uint64_t download_ms =
      download.status().download_ms ? download.status().download_ms.load() : ms_since(run_start);
  // An error the parser reported itself is kept in preference to the exception.
  if (held.parse_fault && !outcome.error) outcome.error = *held.parse_fault;

  // Refusals: every guide stays as it is (what was written is rolled back).
  const std::string kept = "; keeping existing EPG data";
  if (!has_xmltv)
    return std::unexpected("EPG response from " + url + " contained no XMLTV data (channels/programmes)" + kept);
  // Checked before the parse error, because a cut download usually breaks the XML too and the
  // download is then the cause worth naming.
  auto verified = verify_epg_download(download.status(), total_bytes, url);
  if (!verified) return std::unexpected(verified.error());
  // A spent budget ends the parse early, so it is named before whatever error that early end may
  // have left.
  if (held.over_budget)
    return std::unexpected("EPG feed from " + url + " holds more than " + std::to_string(options.spool_row_budget) +
                           " matched programmes: too large" + kept);
  if (outcome.error)
    return std::unexpected("EPG feed from " + url + " could not be read to its end (" +
                           base::redact_secrets(*outcome.error) + ")" + kept);
  // A feed with channels but no programme passes, and so does one that matched nothing; the
  // sources then keep their programmes.
  if (outcome.channels.empty() && outcome.total_programs == 0)
    return std::unexpected("EPG response from " + url + " contained no channels or programmes" + kept);
  if (outcome.warning) base::log_warn("[EPG] " + *outcome.warning);

  auto matched_programs = [&](const std::string& source_id) -> std::uint64_t {
    auto it = outcome.per_source.find(source_id);
    return it == outcome.per_source.end() ? 0 : it->second.matched_programs;
  };
  // A source the feed brought nothing for loses nothing: its channel list
  // is only merged and its programmes are not deleted.
  auto replaces_channels = [&](const std::string& source_id) {
    const SourceChannelMappings& entry =
        *std::find_if(entries.begin(), entries.end(), [&](const auto& e) { return e.source_id == source_id; });
    // A clearing source with 0 matches has its channel list merged; with 1 or more, the list is
    // replaced.
    return entry.clear_existing && matched_programs(source_id) > 0;
  };

  std::unordered_map<std::string, InsertLoopOutcome> inserted;
  std::uint64_t routed_held = 0;
  for (const RoutedBatch& batch : held.batches) routed_held += batch.refs.size();
  // Once begun, the transaction must be finished, so the size is asked only otherwise. If that
  // check fails, the smaller way is taken.
  const bool one_transaction =
      transaction.begun() || is_large_guide_load(database, distinct, routed_held).value_or(false);
  if (one_transaction) {
    // Every source's rows, channels and pinned channels' guides commit
    // together or not at all.
    if (!transaction.begun()) {
      ZELMO_TRY(transaction.begin());
      for (RoutedBatch& batch : held.batches) {
        ZELMO_TRY(write_batch(batch));
        // Frees the batch as soon as it is written, so memory falls while the transaction grows.
        batch = RoutedBatch{};
      }
    }
    held.batches.clear();
    emit_epg_progress(app, {"multi", "inserting", total_bytes.value_or(0), total_bytes, 0, 0, transaction.inserted(),
                            std::nullopt});
    // The first function writes the channel lists and lets an error fail the commit; the second
    // clears older guides of pinned channels and tolerates a failed clearing.
    auto committed = transaction.commit(
        [&](store::sqlite::Connection& c) -> store::DbResult<void> {
          for (const std::string& source_id : distinct)
            ZELMO_TRY(put_epg_channels_or_keep(c, source_id, outcome.channels, replaces_channels(source_id)));
          return {};
        },
        [&](store::sqlite::Connection& c) -> store::DbResult<void> {
          if (!global_feed) return {};
          for (std::size_t t = 0; t < distinct.size(); ++t) {
            // No row of a pinned channel was written for this source, so there is no guide to
            // replace.
            if (pinned_ids.of(t).empty()) continue;
            // The savepoint confines a failed clearing to this source: its partial deletes are
            // undone while the rest of the transaction stands.
            ZELMO_TRY(c.exec("SAVEPOINT pinned_guides"));
            auto cleared = clear_feed_pinned_in(c, *request.feed_ref, pinned_ids.of(t));
            if (!cleared) {
              // `ROLLBACK TO` undoes the changes but leaves the savepoint open, so it has to be
              // released as well.
              ZELMO_TRY(c.exec("ROLLBACK TO pinned_guides; RELEASE pinned_guides"));
              base::log_warn("[EPG] Could not replace feed-locked channel guides for source " + distinct[t] + ": " +
                             cleared.error().text());
              continue;
            }
            ZELMO_TRY(c.exec("RELEASE pinned_guides"));
            log_feed_locked_cleared(distinct[t], *request.feed_ref, *cleared);
          }
          return {};
        });
    if (!committed) {
      base::log_warn("[EPG] Writing the guides of " + run_label + " failed: " + committed.error().text() + kept);
      return std::unexpected(committed.error().text());
    }
    for (std::size_t t = 0; t < distinct.size(); ++t) {
      const TargetWritten& written = transaction.written_by_target()[t];
      if (written.deleted) {
        base::log_info("[EPG] Deleted " + std::to_string(*written.deleted) + " old programs for source " + distinct[t]);
        count_pin_kept_programs(database, distinct[t]);
      }
      // The times are those of the whole transaction and are the same for each source, so adding
      // them up over the records would count them repeatedly.
      inserted.emplace(distinct[t], InsertLoopOutcome{written.inserted, committed->insert_ms, committed->lock_wait_ms});
    }
    base::log_info("[EPG] Inserter finished: " + std::to_string(committed->inserted) + " programs for " + run_label +
                   " in one transaction (" + std::to_string(committed->lock_wait_ms) + "ms waiting on DB lock)");
  } else {
    // A guide smaller than the rest of the table (one feed among many):
    // written source after source, batch by batch, each batch its own
    // transaction, so that the other writers wait no longer than a batch.
    for (const std::string& source_id : distinct) {
      // A failed channel list is only logged; the programmes are still stored.
      if (auto written = replace_epg_channels(database, source_id, outcome.channels, replaces_channels(source_id));
          !written)
        base::log_warn("[EPG] Failed to insert epg_channels for source " + source_id + ": " + written.error().text());
    }
    for (std::size_t t = 0; t < distinct.size(); ++t) {
      // Deleting needs both the wish to clear and at least one match, otherwise a feed without
      // this source's channels would empty its guide.
      if (!targets[t].clear_existing || matched_programs(distinct[t]) == 0) continue;
      auto deleted = delete_old_programs(database, distinct[t]);
      if (!deleted) {
        // Its new rows still go in, over the old ones; the other sources go on.
        base::log_warn("[EPG] Failed to delete old programs for source " + distinct[t] + ": " +
                       deleted.error().text() + "; storing the new programmes over the old ones");
        continue;
      }
      base::log_info("[EPG] Deleted " + std::to_string(*deleted) + " old programs for source " + distinct[t]);
      count_pin_kept_programs(database, distinct[t]);
    }
    // `write_batch` did not run on this path, so the pinned rows are noted here, before the
    // replacement below asks for them.
    for (const RoutedBatch& batch : held.batches) note_pinned(pinned_ids, batch);
    for (std::size_t t = 0; t < distinct.size(); ++t) {
      // Starts at zero for each source, as the same batches are walked once per source.
      std::size_t next = 0;
      auto written = epg_insert_loop(app, database, distinct[t], total_bytes, run_start,
                                     [&]() -> std::optional<ProgramBatch> {
                                       // Batches without rows for this source are passed over, so
                                       // the loop gets no empty batch; the end of the batches ends
                                       // it.
                                       while (next < held.batches.size()) {
                                         ProgramBatch rows;
                                         for (const RoutedRow& row : rows_by_target(held.batches[next++], distinct.size())[t]) {
                                           // A copy, because the programme may also belong to
                                           // other sources whose turn is still to come.
                                           ProgramRow copy = *row.row;
                                           copy.stream_id = row.stream_id;
                                           rows.push_back(std::move(copy));
                                         }
                                         if (!rows.empty()) return rows;
                                       }
                                       return std::nullopt;
                                     });
      // Without an entry in `inserted`, this source's record keeps its default insert figures, and
      // its feed-locked guides are not replaced.
      if (!written) {
        base::log_warn("[EPG] Inserter failed for source " + distinct[t] + ": " + written.error());
        continue;
      }
      inserted.emplace(distinct[t], *written);
      if (global_feed) replace_feed_locked_guides(database, distinct[t], *request.feed_ref, pinned_ids.of(t));
    }
    held.batches.clear();
  }

  std::optional<std::string> pin_feed;
  // Only a name with the global prefix pins the filled channels; under another name they are saved
  // as overrides without a pin.
  if (request.feed_ref && request.feed_ref->starts_with(kGlobalFeedPrefix)) pin_feed = request.feed_ref;
  // Comes after the guides are stored, and a failure does not undo them.
  if (auto saved = save_feed_pins_with_retry(database, filled, pin_feed); !saved) {
    base::log_warn("[EPG] Failed to save EPG channel overrides: " + saved.error().text());
  } else if (*saved > 0) {
    base::log_info(pin_feed ? "[EPG] Locked " + std::to_string(*saved) + " channel(s) this link filled to " + *pin_feed
                            : "[EPG] Saved " + std::to_string(*saved) + " channel override(s)");
  }

  const std::uint64_t duration_ms = ms_since(run_start);
  std::vector<EpgTimingRecord> records;
  records.reserve(entries.size());
  // One record per entry, not per distinct source: an id that came twice gets two records with the
  // same counts.
  for (const SourceChannelMappings& entry : entries) {
    EpgTimingRecord record;
    record.source_id = entry.source_id;
    record.total_programs = outcome.total_programs;
    // A source the feed did not match is absent here and keeps the record's defaults.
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
    // Decompression happens while the parser reads, so its time is contained in `parse_ms`.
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

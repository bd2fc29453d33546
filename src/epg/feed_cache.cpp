#include "epg/feed_cache.hpp"

#include <sys/statvfs.h>

#include <algorithm>
#include <atomic>
#include <future>
#include <limits>
#include <memory>
#include <mutex>
#include <system_error>
#include <unordered_map>
#include <utility>

#include "base/log.hpp"
#include "base/redaction.hpp"
#include "base/try.hpp"
#include "epg/channel_matching.hpp"
#include "epg/epg_writes.hpp"
#include "epg/feed_pins.hpp"
#include "epg/overlapped_write.hpp"
#include "epg/stream_parse.hpp"
#include "epg/xmltv_parser.hpp"
#include "store/sqlite.hpp"

namespace zelmo::epg {

namespace {

using SteadyClock = std::chrono::steady_clock;
using store::sqlite::Connection;
using store::sqlite::Statement;

constexpr std::string_view kPreserved = "preserving existing cache";
constexpr int kCacheBusyTimeoutMs = 5000;

constexpr const char* kCreateChannels = R"(CREATE TABLE epg_channels (
  id TEXT PRIMARY KEY,
  display_name TEXT,
  icon_url TEXT
))";
constexpr const char* kCreatePrograms = R"(CREATE TABLE programs (
  id TEXT PRIMARY KEY,
  stream_id TEXT,
  title TEXT,
  subtitle TEXT,
  description TEXT,
  start TEXT,
  end TEXT
))";
constexpr const char* kInsertChannel =
    "INSERT OR REPLACE INTO epg_channels (id, display_name, icon_url) VALUES (?1, ?2, ?3)";
constexpr const char* kInsertProgram =
    "INSERT OR REPLACE INTO programs (id, stream_id, title, subtitle, description, start, end) "
    "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)";

// Two runs for one link in this process take turns: they share the file
// the new cache is written to before it takes the old one's place.
std::shared_ptr<std::mutex> link_lock(const std::string& link_id) {
  static std::mutex guard;
  static std::unordered_map<std::string, std::shared_ptr<std::mutex>> locks;
  std::lock_guard lock(guard);
  auto& slot = locks[link_id];
  if (!slot) slot = std::make_shared<std::mutex>();
  return slot;
}

void remove_quietly(const std::filesystem::path& path) {
  std::error_code ignored;
  std::filesystem::remove(path, ignored);
  std::filesystem::remove(path.string() + "-journal", ignored);
}

// One source's matched programmes, for the library.
struct TargetBatch {
  std::size_t target = 0;
  ProgramBatch rows;
};

struct CacheJobInput {
  std::optional<std::uint64_t> content_length;
  std::string epg_url;  // redacted
  bool url_gzipped = false;
  std::string content_encoding;
  std::filesystem::path cache_path;
  std::vector<SourceLookup> sources;
  std::unique_ptr<ChunkChannelReader> reader;
  ChunkDownload* download = nullptr;
  const CacheEpgOptions* options = nullptr;
  // Where each source's matched programmes go, by its position among the
  // run's distinct sources; false stops the run.
  std::vector<std::string> distinct;
  std::function<bool(TargetBatch)> library;
};

// The new cache file until it takes the old one's place: whatever ends the
// run before that, the half-written file goes.
struct PartialFile {
  explicit PartialFile(std::filesystem::path where) : path(std::move(where)) {}
  ~PartialFile() {
    if (!keep) remove_quietly(path);
  }
  PartialFile(const PartialFile&) = delete;
  PartialFile& operator=(const PartialFile&) = delete;
  std::filesystem::path path;
  bool keep = false;
};

struct CacheOutcome {
  std::shared_ptr<PartialFile> partial;
  std::unordered_map<std::string, SourceMatchStats> per_source;
  FilledChannels filled_channels;
  std::uint64_t total_programs = 0;
  std::uint64_t channels_cached = 0;
  std::uint64_t programs_cached = 0;
  std::optional<std::string> warning;
};

std::string db_text(const store::DbError& error) { return error.text(); }

// Gives back the space a file of `path`'s size needs once more beside it,
// unless the disk is too full for that: then the new content stays as it
// is and only the compaction is left out.
std::expected<void, std::string> compact_cache(Connection& connection, const std::filesystem::path& path,
                                               const CacheEpgOptions& options) {
  std::error_code ec;
  const std::uint64_t size = std::filesystem::file_size(path, ec);
  const std::optional<std::uint64_t> free = options.free_space ? options.free_space(path.parent_path()) : std::nullopt;
  if (!ec && free && *free < size) {
    base::log_warn("[EPG Cache] Not enough free disk space to compact " + path.string() + " (" + std::to_string(*free) +
                   " bytes free, " + std::to_string(size) + " needed); skipping VACUUM");
    return {};
  }
  const auto started = SteadyClock::now();
  if (auto vacuumed = connection.exec("VACUUM"); !vacuumed) return std::unexpected(db_text(vacuumed.error()));
  std::error_code after;
  const std::uint64_t compacted = std::filesystem::file_size(path, after);
  base::log_info("[EPG Cache] VACUUM took " + std::to_string(ms_since(started)) + "ms; cache file " +
                 std::to_string(after ? size : compacted) + " bytes");
  return {};
}

// The blocking job: the feed into a new cache file, verified and
// committed (`put_cache_in_place` then puts it in the old file's place).
// The library is not touched here: the matched programmes go to
// `input.library` as they are parsed.
std::expected<CacheOutcome, std::string> write_epg_cache_db(CacheJobInput input) {
  const std::string& url = input.epg_url;
  auto stream = open_xmltv_stream(*input.reader, input.url_gzipped, input.content_encoding,
                                  "[EPG Cache] Decompressing response (URL gzipped: {}, Content-Encoding: {})");
  if (!stream) return std::unexpected("EPG response from " + url + " contained no XMLTV data; " + std::string(kPreserved));

  const std::filesystem::path partial = input.cache_path.string() + ".partial";
  remove_quietly(partial);
  CacheOutcome outcome;
  outcome.partial = std::make_shared<PartialFile>(partial);
  {
    auto opened = Connection::open(partial);
    if (!opened) return std::unexpected(db_text(opened.error()));
    Connection connection = std::move(*opened);
    if (auto set = connection.set_busy_timeout(kCacheBusyTimeoutMs); !set) return std::unexpected(db_text(set.error()));
    for (const char* sql : {"BEGIN DEFERRED", "DROP TABLE IF EXISTS epg_channels", "DROP TABLE IF EXISTS programs",
                            kCreateChannels, kCreatePrograms})
      if (auto done = connection.exec(sql); !done) return std::unexpected(db_text(done.error()));
    auto channel_statement = connection.prepare(kInsertChannel);
    if (!channel_statement) return std::unexpected(db_text(channel_statement.error()));
    auto program_statement = connection.prepare(kInsertProgram);
    if (!program_statement) return std::unexpected(db_text(program_statement.error()));
    Statement& insert_program = *program_statement;

    std::string id;
    auto cache_programme = [&](const ProgramRow& programme) {
      ++outcome.programs_cached;
      assign_programme_id(id, programme.stream_id, programme.start);
      auto one = [&]() -> store::DbResult<void> {
        ZELMO_TRY(insert_program.bind_borrowed_text(1, id));
        ZELMO_TRY(insert_program.bind_borrowed_text(2, programme.stream_id));
        ZELMO_TRY(insert_program.bind_borrowed_text(3, programme.title));
        ZELMO_TRY(insert_program.bind_borrowed_text(4, programme.subtitle ? *programme.subtitle : std::string_view("")));
        ZELMO_TRY(
            insert_program.bind_borrowed_text(5, programme.description ? *programme.description : std::string_view("")));
        ZELMO_TRY(insert_program.bind_borrowed_text(6, programme.start));
        ZELMO_TRY(insert_program.bind_borrowed_text(7, programme.end));
        return insert_program.run();
      }();
      if (one) return;
      insert_program.reset();
      if (one.error().text().find("UNIQUE constraint failed") == std::string::npos)
        base::log_warn("Failed to insert EPG program in cache: " + one.error().text());
    };

    XmltvParseOptions parse_options;
    parse_options.log = log_parser_line;
    bool library_stopped = false;
    XmltvMultiParseOutcome parsed = parse_xmltv_multi(
        *stream, std::move(input.sources),
        [&](const std::string& source_id, ProgramBatch batch) {
          const auto target = static_cast<std::size_t>(
              std::find(input.distinct.begin(), input.distinct.end(), source_id) - input.distinct.begin());
          if (input.library(TargetBatch{target, std::move(batch)})) return true;
          library_stopped = true;
          return false;
        },
        [](std::uint64_t, std::uint64_t) {}, cache_programme,
        [&](const std::string& stream_id, const std::string& channel_id) {
          outcome.filled_channels.try_emplace(stream_id, channel_id);
        },
        parse_options);

    Statement& insert_channel = *channel_statement;
    for (const EpgChannel& channel : parsed.channels) {
      auto one = [&]() -> store::DbResult<void> {
        ZELMO_TRY(insert_channel.bind_borrowed_text(1, channel.id));
        ZELMO_TRY(insert_channel.bind_borrowed_text(2, channel.display_name));
        ZELMO_TRY(insert_channel.bind_borrowed_text(3, channel.icon_url ? *channel.icon_url : std::string_view("")));
        return insert_channel.run();
      }();
      if (!one) {
        insert_channel.reset();
        base::log_warn("Failed to insert EPG channel in cache: " + one.error().text());
      }
    }
    outcome.channels_cached = parsed.channels.size();
    outcome.per_source = std::move(parsed.per_source);
    outcome.total_programs = parsed.total_programs;
    outcome.warning = parsed.warning;

    // The body's end is known only once the download thread is done with
    // it; dropping the reader lets a thread still sending stop.
    stream.reset();
    input.reader.reset();
    input.download->join();
    // A broken connection usually also cuts the document: the download's own
    // account says better what went wrong than the parser's, so it comes
    // first. A parser that stopped early left the rest of the body unread,
    // so then the body's completeness says nothing.
    const DownloadStatus& status = input.download->status();
    if (status.network_error || !parsed.error) {
      auto verified = verify_epg_download(status, input.content_length, url, kPreserved);
      if (!verified) return std::unexpected(verified.error());
    }
    if (parsed.error) return std::unexpected("Failed to parse EPG for cache: " + base::redact_secrets(*parsed.error));
    // The library's writing stopped the parse short: the rest of the feed was never read.
    if (library_stopped) return std::unexpected("EPG feed from " + url + " was not read to its end; " + std::string(kPreserved));
    if (outcome.programs_cached == 0 && outcome.channels_cached == 0)
      return std::unexpected("EPG response from " + url + " contained no channels or programmes; " +
                             std::string(kPreserved));

    (void)insert_channel.finalize();
    (void)insert_program.finalize();
    if (auto committed = connection.exec("COMMIT"); !committed) return std::unexpected(db_text(committed.error()));
  }
  return outcome;
}

// The committed new cache compacted and put in the old file's place.
std::expected<void, std::string> put_cache_in_place(const CacheOutcome& outcome, const std::filesystem::path& cache_path,
                                                    const std::string& url, const CacheEpgOptions& options) {
  const std::filesystem::path& partial = outcome.partial->path;
  {
    auto opened = Connection::open(partial, Connection::OpenMode::Existing);
    if (!opened) return std::unexpected(db_text(opened.error()));
    (void)opened->set_busy_timeout(kCacheBusyTimeoutMs);
    if (auto compacted = compact_cache(*opened, partial, options); !compacted) return std::unexpected(compacted.error());
  }
  // A journal left hot beside the old file (a writer of it that died) would
  // be played back into the new file once it has the old one's name: reading
  // the old file first settles the journal on the file it belongs to.
  if (std::error_code absent; std::filesystem::exists(cache_path, absent)) {
    if (auto old = Connection::open(cache_path, Connection::OpenMode::Existing)) {
      (void)old->set_busy_timeout(kCacheBusyTimeoutMs);
      (void)old->exec("SELECT count(*) FROM sqlite_master");
    }
  }
  std::error_code ec;
  std::filesystem::rename(partial, cache_path, ec);
  if (ec) return std::unexpected("Failed to replace EPG cache " + cache_path.string() + ": " + ec.message());
  outcome.partial->keep = true;
  base::log_info("[EPG Cache] Cached " + std::to_string(outcome.channels_cached) + " channels and " +
                 std::to_string(outcome.programs_cached) + " programs from " + url);
  return {};
}

std::uint64_t count_in(const std::unordered_map<std::string, std::uint64_t>& map, const std::string& key) {
  auto it = map.find(key);
  return it == map.end() ? 0 : it->second;
}

}  // namespace

bool valid_epg_link_id(std::string_view id) {
  if (id.empty() || id.size() > 64) return false;
  for (char c : id) {
    const bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
    if (!ok) return false;
  }
  return true;
}

std::filesystem::path epg_cache_path(const std::filesystem::path& data_folder, const std::string& link_id) {
  return data_folder / ("epg_cache_" + link_id + ".db");
}

std::optional<std::uint64_t> free_disk_bytes(const std::filesystem::path& path) {
  struct statvfs info {};
  if (::statvfs(path.c_str(), &info) != 0) return std::nullopt;
  return static_cast<std::uint64_t>(info.f_bavail) * static_cast<std::uint64_t>(info.f_frsize);
}

std::expected<std::vector<EpgTimingRecord>, std::string> run_epg_cache(const store::DvrDatabase& database,
                                                                       const net::Network& network,
                                                                       CacheEpgRequest request,
                                                                       const CacheEpgOptions& options) {
  const auto run_start = SteadyClock::now();
  // The id becomes part of a file name: anything but a plain name is refused
  // before the library is read or the feed requested.
  if (!valid_epg_link_id(request.epg_link_id)) return std::unexpected(std::string("invalid EPG link id"));
  const std::string feed_ref = std::string(kGlobalFeedPrefix) + request.epg_link_id;
  const std::string url = base::redact_secrets(request.epg_url);

  std::vector<SourceChannelMappings> entries =
      ZELMO_TRY(load_epg_mappings(database, request.sources, feed_ref, request.unservable_feeds));
  if (entries.empty()) {
    base::log_info("[EPG Cache] No sources need EPG from " + url + "; skipping download and cache refresh");
    return std::vector<EpgTimingRecord>{};
  }

  const std::filesystem::path data_folder = database.path().parent_path();
  const std::filesystem::path cache_path = epg_cache_path(data_folder, request.epg_link_id);
  base::log_info("[EPG Cache] Downloading and caching entire EPG from " + url + " to " + cache_path.string());

  std::vector<SourceLookup> lookups;
  std::vector<std::string> distinct;
  for (SourceChannelMappings& entry : entries) {
    ChannelLookup lookup = build_channel_lookup(std::move(entry.mappings));
    base::log_info("[EPG Cache] Source " + entry.source_id + " channel lookup has " + std::to_string(lookup.size()) +
                   " entries");
    lookups.push_back(SourceLookup{entry.source_id, std::move(lookup), entry.advanced_epg_matching});
    if (std::find(distinct.begin(), distinct.end(), entry.source_id) == distinct.end())
      distinct.push_back(entry.source_id);
  }

  EpgDownloadOptions download_options = options.download;
  download_options.shared_feed = true;
  auto response =
      fetch_epg_response(network, request.epg_url, resolve_epg_user_agent(request.user_agent), download_options);
  if (!response) return std::unexpected(response.error());
  const std::optional<std::uint64_t> content_length = response->content_length;
  const std::string encoding = content_encoding_text(*response);

  // The library's side: a guide as large as the rest of the programme
  // table goes into one transaction for all the sources while the feed is
  // parsed and cached (once its rest is expected soon), committed once the
  // new cache file is in place; a smaller one is held and written after.
  std::vector<GuideTarget> targets;
  for (const std::string& source_id : distinct) targets.push_back({source_id, false});
  SourceGuideTransaction transaction(database, targets, /*tolerate_failed_deletes=*/false);
  PinnedProgrammeIds pinned_ids = [&] {
    auto pinned = streams_pinned_to(database, feed_ref);
    if (!pinned)
      base::log_warn("[EPG Cache] Could not read the channels pinned to " + feed_ref + ": " + pinned.error().text());
    return PinnedProgrammeIds(pinned ? std::move(*pinned) : std::unordered_set<std::string>{}, distinct.size());
  }();
  const std::optional<GuideShare> share = [&]() -> std::optional<GuideShare> {
    auto read = read_guide_share(database, distinct);
    return read ? std::optional(*read) : std::nullopt;
  }();
  // A failed library write leaves every source's guide as it was; the
  // cache is still made, and the rest of the rows are not kept.
  std::atomic<bool> library_failed = false;
  std::optional<std::string> library_error;
  auto write_batch = [&](const TargetBatch& batch) -> store::DbResult<void> {
    ZELMO_TRY(transaction.write(batch.target, batch.rows));
    if (pinned_ids.watching())
      for (const ProgramRow& row : batch.rows) pinned_ids.note(batch.target, row.stream_id, row.start);
    return {};
  };

  const auto lock = link_lock(request.epg_link_id);
  std::lock_guard serial(*lock);
  ChunkDownload download(std::move(*response), download_options);
  const auto parse_start = SteadyClock::now();
  std::expected<CacheOutcome, std::string> job = std::unexpected(std::string());
  OverlapHeld<TargetBatch> held;
  {
    OverlapSteps<TargetBatch> steps{
        .label = "link " + request.epg_link_id,
        .row_budget = std::numeric_limits<std::uint64_t>::max(),
        .rows = [](const TargetBatch& batch) { return static_cast<std::uint64_t>(batch.rows.size()); },
        .may_begin =
            [&](std::uint64_t rows) {
              return !library_failed && share && share->large_with(rows) &&
                     rest_of_feed_arrives_soon(download.status(), content_length, parse_start, kOverlapHorizon);
            },
        .try_begin =
            [&]() -> store::DbResult<bool> {
              auto begun = transaction.try_begin();
              if (begun) return *begun;
              library_error = begun.error().text();
              library_failed = true;
              return false;
            },
        .begun = [&] { return transaction.begun(); },
        .write =
            [&](const TargetBatch& batch) -> store::DbResult<void> {
              if (library_failed) return {};
              if (auto written = write_batch(batch); !written) {
                library_error = written.error().text();
                library_failed = true;
              }
              return {};
            },
    };
    auto reader = download.take_reader();
    CacheJobInput input{content_length,     url,         url_gzipped(request.epg_url), encoding, cache_path,
                        std::move(lookups), std::move(reader), &download,                    &options,
                        distinct,           {}};
    (void)run_overlapped(
        [&](const std::function<bool(TargetBatch)>& sink) {
          input.library = [&](TargetBatch batch) { return library_failed ? true : sink(std::move(batch)); };
          try {
            job = write_epg_cache_db(std::move(input));
          } catch (const std::exception& e) {
            job = std::unexpected("EPG cache parse task panicked: " + std::string(e.what()));
          }
        },
        steps, held);
  }
  download.join();
  if (!job) return std::unexpected(job.error());
  CacheOutcome& outcome = *job;
  const std::uint64_t parse_ms = ms_since(parse_start);
  const std::uint64_t download_ms =
      download.status().download_ms ? download.status().download_ms.load() : ms_since(run_start);
  const std::uint64_t bytes = download.status().bytes_downloaded;
  if (outcome.warning) base::log_warn("[EPG Cache] " + *outcome.warning);

  // The new cache file is compacted and put in place while the library's
  // transaction makes its indexes; that transaction commits only once the
  // file is in place, and is rolled back when it could not be.
  std::optional<std::expected<void, std::string>> placed;
  std::future<std::expected<void, std::string>> placing;
  if (transaction.begun() && !library_failed) {
    try {
      placing = std::async(std::launch::async,
                           [&] { return put_cache_in_place(outcome, cache_path, url, options); });
    } catch (const std::system_error&) {
      placed = put_cache_in_place(outcome, cache_path, url, options);
    }
  } else {
    placed = put_cache_in_place(outcome, cache_path, url, options);
  }
  const bool placing_beside = placing.valid();
  auto cache_placed = [&]() -> const std::expected<void, std::string>& {
    if (!placed) placed = placing.get();
    return *placed;
  };
  // Whatever ends the run, the placement is waited for.
  struct WaitForPlacement {
    std::future<std::expected<void, std::string>>& placing;
    ~WaitForPlacement() {
      if (placing.valid()) placing.wait();
    }
  } wait_for_placement{placing};

  std::unordered_map<std::string, std::uint64_t> inserted, insert_ms, lock_wait_ms;
  auto library_failed_for_all = [&](const std::string& error) {
    for (const std::string& source_id : distinct)
      base::log_warn("[EPG Cache] Failed to insert matched programs for source " + source_id + ": " + error);
  };
  std::uint64_t held_rows = 0;
  for (const TargetBatch& batch : held.batches) held_rows += batch.rows.size();
  const bool one_transaction =
      transaction.begun() || is_large_guide_load(database, distinct, held_rows).value_or(false);
  // Not placed (the disk, say): the library stays as it was too.
  if (!placing_beside) {
    if (!*placed) return std::unexpected(placed->error());
    base::log_info("[EPG Cache] Entire EPG cached successfully for link " + request.epg_link_id);
  }
  if (library_failed) {
    library_failed_for_all(library_error.value_or(std::string("the write stopped")));
  } else if (one_transaction) {
    // Every source's rows and the replacement of its pinned channels'
    // guides commit together or not at all.
    auto committed = [&]() -> store::DbResult<SourceGuideWritten> {
      if (!transaction.begun()) {
        ZELMO_TRY(transaction.begin());
        for (TargetBatch& batch : held.batches) {
          ZELMO_TRY(write_batch(batch));
          batch = TargetBatch{};
        }
      }
      held.batches.clear();
      return transaction.commit({}, [&](store::sqlite::Connection& c) -> store::DbResult<void> {
        for (std::size_t t = 0; t < distinct.size(); ++t) {
          if (pinned_ids.of(t).empty()) continue;
          log_feed_locked_cleared(distinct[t], feed_ref, ZELMO_TRY(clear_feed_pinned_in(c, feed_ref, pinned_ids.of(t))));
        }
        if (const auto& in_place = cache_placed(); !in_place) return std::unexpected(store::DbError{in_place.error()});
        return {};
      });
    }();
    if (placing_beside) {
      if (!cache_placed()) return std::unexpected(cache_placed().error());
      base::log_info("[EPG Cache] Entire EPG cached successfully for link " + request.epg_link_id);
    }
    if (!committed) {
      library_failed_for_all(committed.error().text());
    } else {
      for (std::size_t t = 0; t < distinct.size(); ++t) {
        if (transaction.written_by_target()[t].inserted == 0) continue;
        inserted[distinct[t]] = transaction.written_by_target()[t].inserted;
        insert_ms[distinct[t]] = committed->insert_ms;
        lock_wait_ms[distinct[t]] = committed->lock_wait_ms;
      }
    }
  } else {
    // One source after the other; a failed source stands alone.
    for (std::size_t t = 0; t < distinct.size(); ++t) {
      ProgramBatch rows;
      for (TargetBatch& batch : held.batches) {
        if (batch.target != t) continue;
        rows.insert(rows.end(), std::make_move_iterator(batch.rows.begin()), std::make_move_iterator(batch.rows.end()));
        batch = TargetBatch{};
      }
      if (rows.empty()) continue;
      const auto insert_start = SteadyClock::now();
      auto written = replace_feed_locked_guides_cache(database, distinct[t], feed_ref, rows);
      if (!written) {
        base::log_warn("[EPG Cache] Failed to insert matched programs for source " + distinct[t] + ": " +
                       written.error().text());
        continue;
      }
      inserted[distinct[t]] = written->rows;
      lock_wait_ms[distinct[t]] = written->lock_wait_ms;
      insert_ms[distinct[t]] = ms_since(insert_start);
    }
    held.batches.clear();
  }

  if (auto saved = save_feed_pins_with_retry(database, outcome.filled_channels, feed_ref); !saved) {
    base::log_warn("[EPG Cache] Failed to save EPG channel overrides: " + saved.error().text());
  } else if (*saved > 0) {
    base::log_info("[EPG Cache] Locked " + std::to_string(*saved) + " channel(s) this link filled to " + feed_ref);
  }

  const std::uint64_t duration_ms = ms_since(run_start);
  std::vector<EpgTimingRecord> records;
  records.reserve(entries.size());
  std::uint64_t applied = 0;
  for (const SourceChannelMappings& entry : entries) {
    EpgTimingRecord record;
    record.source_id = entry.source_id;
    record.total_programs = outcome.total_programs;
    if (auto it = outcome.per_source.find(entry.source_id); it != outcome.per_source.end()) {
      record.matched_programs = it->second.matched_programs;
      record.matched_channels = it->second.matched_streams.size();
    }
    record.inserted_programs = count_in(inserted, entry.source_id);
    record.insert_ms = count_in(insert_ms, entry.source_id);
    record.lock_wait_ms = count_in(lock_wait_ms, entry.source_id);
    record.unmatched_channels = 0;
    record.duration_ms = duration_ms;
    record.bytes_processed = bytes;
    record.download_ms = download_ms;
    record.decompress_ms = 0;
    record.parse_ms = parse_ms;
    append_epg_timing_record(data_folder, entry.source_id, entry.source_name, request.epg_url, record);
    applied += record.inserted_programs;
    records.push_back(std::move(record));
  }
  base::log_info("[EPG Cache] Applied " + std::to_string(applied) + " programmes for " +
                 std::to_string(records.size()) + " source(s) from " + url + " (" +
                 std::to_string(outcome.channels_cached) + " channels / " + std::to_string(outcome.programs_cached) +
                 " programmes cached)");
  return records;
}

}  // namespace zelmo::epg

#include "sync/m3u_sync.hpp"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>
#include <span>
#include <thread>
#include <unordered_map>

#include <nlohmann/json.hpp>

#include "base/byte_reader.hpp"
#include "base/log.hpp"
#include "base/bounded_channel.hpp"
#include "base/try.hpp"
#include "platform/spool_file.hpp"
#include "sync/local_playlist.hpp"
#include "net/provider_fetch.hpp"
#include "sync/provider_ids.hpp"

namespace zelmo::sync {
namespace {

// Channels parsed between two reports of the parse.
constexpr std::uint32_t kProgressStep = 250;

bool is_remote(std::string_view url) { return url.find("://") != std::string_view::npos; }

std::string unkept(const std::string& reason) { return "The playlist could not be kept while it downloads: " + reason; }

std::optional<std::string> text_or_null(std::string_view value) {
  if (value.empty()) return std::nullopt;
  return std::string(value);
}

}  // namespace

std::size_t EntryCounter::feed(std::string_view piece) {
  static constexpr std::string_view kMark = "#EXTINF";
  // The last bytes of the previous piece go first, so a mark cut in two is
  // found; they are shorter than the mark, so none is counted twice.
  std::string text = tail_;
  text.append(piece);
  for (std::size_t at = text.find(kMark); at != std::string::npos; at = text.find(kMark, at + kMark.size())) ++count_;
  tail_ = text.substr(text.size() - std::min(text.size(), kMark.size() - 1));
  return count_;
}

M3uRowBuilder::M3uRowBuilder(std::string source_id) : source_id_(std::move(source_id)) {}

void M3uRowBuilder::add_stored(std::string_view stream_id, std::string_view tvg_id, std::string_view url,
                               std::string_view name, std::string_view category_id, std::int64_t order,
                               std::uint64_t fingerprint) {
  const std::string prefix = source_id_ + "_";
  auto without_prefix = [&prefix](std::string_view text) {
    return text.starts_with(prefix) ? text.substr(prefix.size()) : std::string_view();
  };
  std::string_view provider_id = without_prefix(stream_id);
  if (provider_id.empty()) {
    // Not a key this sync makes: no entry can keep it.
    foreign_.emplace_back(stream_id);
    return;
  }
  ids_.add_stored(provider_id, EntryTexts{name, url, tvg_id, without_prefix(category_id)}, order);
  stored_prints_.push_back(fingerprint);
}

bool M3uRowBuilder::is_unchanged(std::uint32_t channel, const store::BulkChannel& row) const {
  const std::uint32_t stored = ids_.stored_row_of(channel);
  if (stored == FlatKeyMap::kNone || stored_prints_[stored] == kChangesOnWrite) return false;
  return stored_prints_[stored] == channel_fingerprint(row);
}

std::uint32_t M3uRowBuilder::category_of(std::string_view group) {
  if (group.empty()) return kNoCategory;
  if (auto it = category_index_.find(group); it != category_index_.end()) return it->second;
  auto index = static_cast<std::uint32_t>(categories_.size());
  store::BulkCategory category;
  category.category_id.reserve(source_id_.size() + 1 + group.size());
  category.category_id.append(source_id_).append("_").append(group);
  category.source_id = source_id_;
  category.category_name = std::string(group);
  category.enabled = 1;
  category.display_order = static_cast<std::int32_t>(index);
  category_json_.push_back(nlohmann::json(category.category_id).dump());
  categories_.push_back(std::move(category));
  category_counts_.push_back(0);
  category_index_.emplace(std::string(group), index);
  return index;
}

std::string M3uRowBuilder::stream_id_of(std::uint32_t channel) const {
  std::string_view id = ids_.id_of(channel);
  std::string stream_id;
  stream_id.reserve(source_id_.size() + 1 + id.size());
  stream_id.append(source_id_).append("_").append(id);
  return stream_id;
}

std::string M3uRowBuilder::category_list(std::uint32_t channel) const {
  const std::uint32_t first = first_category_[channel];
  if (first == kNoCategory) return "[]";
  std::string list = "[" + category_json_[first];
  if (auto more = more_categories_.find(channel); more != more_categories_.end())
    for (std::uint32_t category : more->second) list.append(",").append(category_json_[category]);
  return list + "]";
}

store::BulkChannel M3uRowBuilder::row_of(const M3uEntry& entry, std::uint32_t channel, std::uint32_t category) const {
  store::BulkChannel row;
  std::string xtream = xtream_style_id(entry.url);
  row.source_id = source_id_;
  row.category_ids = category == kNoCategory ? "[]" : "[" + category_json_[category] + "]";
  row.name = entry.name;
  row.channel_num = static_cast<std::int32_t>(channel + 1);
  // New channels are shown and not favourites; on a resync the writer
  // keeps whatever the user set.
  row.is_favorite = 0;
  row.enabled = 1;
  row.stream_type = "live";
  row.stream_icon = text_or_null(entry.tvg_logo);
  row.epg_channel_id = text_or_null(entry.tvg_id);
  if (!xtream.empty() && xtream.find('-') == std::string::npos) row.xtream_stream_id = std::move(xtream);
  row.direct_url = entry.url;
  row.live = 1;
  row.provider_order = static_cast<std::int32_t>(channel);
  row.is_adult = 0;
  std::optional<int> days = entry.catchup_days ? entry.catchup_days : entry.archive_days;
  bool archive = !entry.catchup.empty() || (days && *days > 0);
  row.tv_archive = archive ? 1 : 0;
  if (days) row.tv_archive_duration = *days;
  row.catchup_type = text_or_null(entry.catchup);
  row.catchup_source = text_or_null(entry.catchup_source);
  if (entry.catchup_days) row.catchup_days = *entry.catchup_days;
  return row;
}

void M3uRowBuilder::add(const M3uEntry& entry) {
  const std::uint32_t category = category_of(entry.group);
  const auto assigned = ids_.assign(EntryTexts{entry.name, entry.url, entry.tvg_id, entry.group});
  const std::uint32_t channel = assigned.channel;
  if (assigned.outcome == ChannelIdMatcher::Outcome::repeat) {
    // A repeat: only its group is new.
    if (category == kNoCategory) return;
    std::uint32_t& first = first_category_[channel];
    if (first == category) return;
    if (first == kNoCategory) {
      first = category;
    } else {
      auto& more = more_categories_[channel];
      if (std::find(more.begin(), more.end(), category) != more.end()) return;
      more.push_back(category);
    }
    ++category_counts_[category];
    relisted_.push_back(channel);
    return;
  }
  first_category_.push_back(category);
  if (category != kNoCategory) ++category_counts_[category];
  store::BulkChannel row = row_of(entry, channel, category);
  if (assigned.outcome == ChannelIdMatcher::Outcome::waiting) {
    waiting_.push_back({std::move(row), channel, entry.group});
    return;
  }
  if (is_unchanged(channel, row)) {
    ++unchanged_;
    return;
  }
  row.stream_id = stream_id_of(channel);
  ready_.push_back(std::move(row));
}

M3uRowBuilder::Rest M3uRowBuilder::finish() {
  Rest rest;
  for (Waiting& waiting : waiting_) {
    store::BulkChannel& row = waiting.row;
    ids_.assign_waiting(waiting.channel,
                        EntryTexts{row.name, row.direct_url.value_or(""), row.epg_channel_id.value_or(""), waiting.group});
    row.category_ids = category_list(waiting.channel);
    if (is_unchanged(waiting.channel, row)) {
      ++unchanged_;
      continue;
    }
    row.stream_id = stream_id_of(waiting.channel);
    rest.channels.push_back(std::move(row));
  }
  waiting_.clear();

  std::sort(relisted_.begin(), relisted_.end());
  relisted_.erase(std::unique(relisted_.begin(), relisted_.end()), relisted_.end());
  for (std::uint32_t channel : relisted_) rest.category_lists.emplace_back(stream_id_of(channel), category_list(channel));
  relisted_.clear();

  for (std::string& id : ids_.unmatched_stored()) rest.stale.push_back(source_id_ + "_" + id);
  for (std::string& stream_id : foreign_) rest.stale.push_back(std::move(stream_id));
  foreign_.clear();
  for (std::size_t k = 0; k < categories_.size(); ++k) categories_[k].channel_count = category_counts_[k];
  rest.categories = std::move(categories_);
  categories_.clear();
  rest.links.reserve(first_category_.size() + more_categories_.size());
  for (std::uint32_t channel = 0; channel < first_category_.size(); ++channel) {
    const std::uint32_t first = first_category_[channel];
    if (first == kNoCategory) continue;
    std::string stream_id = stream_id_of(channel);
    if (auto more = more_categories_.find(channel); more != more_categories_.end())
      for (std::uint32_t category : more->second) rest.links.push_back({stream_id, rest.categories[category].category_id});
    rest.links.push_back({std::move(stream_id), rest.categories[first].category_id});
  }
  std::sort(rest.links.begin(), rest.links.end(), [](const store::ChannelLink& a, const store::ChannelLink& b) {
    return a.stream_id != b.stream_id ? a.stream_id < b.stream_id : a.category_id < b.category_id;
  });
  // The tables of a large playlist are tens of MB: given back before the
  // database makes its indexes and links, which take memory of their own.
  ids_ = ChannelIdMatcher{};
  stored_prints_ = {};
  first_category_ = {};
  more_categories_ = {};
  category_index_ = {};
  category_json_ = {};
  category_counts_ = {};
  return rest;
}

LiveRows build_m3u_rows(const std::string& source_id, std::vector<M3uEntry>&& entries) {
  M3uRowBuilder builder(source_id);
  LiveRows rows;
  for (M3uEntry& entry : entries) {
    builder.add(entry);
    entry = M3uEntry{};
  }
  entries.clear();
  rows.channels = std::move(builder.ready());
  M3uRowBuilder::Rest rest = builder.finish();
  for (auto& row : rest.channels) rows.channels.push_back(std::move(row));
  std::sort(rows.channels.begin(), rows.channels.end(),
            [](const auto& a, const auto& b) { return a.provider_order < b.provider_order; });
  std::unordered_map<std::string_view, store::BulkChannel*> by_id;
  for (auto& row : rows.channels) by_id.emplace(row.stream_id, &row);
  for (auto& [stream_id, list] : rest.category_lists) by_id.at(stream_id)->category_ids = list;
  rows.categories = std::move(rest.categories);
  return rows;
}

namespace {

constexpr std::size_t kPiece = 1024 * 1024;
// What may wait between the stages: a few pieces of the body (about 4 MB)
// and a few batches of rows, enough to smooth out the stages' uneven pace.
constexpr std::size_t kQueuedPieces = 4;
constexpr std::size_t kQueuedBatches = 2;

using RowBatch = std::vector<store::BulkChannel>;

// The download: the body fetched on a thread of its own, its pieces handed
// on through a queue as they arrive, counted in entries for the progress.
// Closing the receiving end of the queue stops it.
class Download {
 public:
  Download(const net::Network& network, net::ProviderRequest request)
      : thread_([this, &network, request = std::move(request)]() mutable { run(network, std::move(request)); }) {}
  Download(const Download&) = delete;
  Download& operator=(const Download&) = delete;
  ~Download() {
    pieces_.close_receiver();
    if (thread_.joinable()) thread_.join();
  }

  base::BoundedChannel<std::string>& pieces() { return pieces_; }
  std::size_t entries() const { return entries_.load(); }
  // Waits for the download to end.
  const std::expected<void, std::string>& result() {
    if (thread_.joinable()) thread_.join();
    return result_;
  }

 private:
  void run(const net::Network& network, const net::ProviderRequest& request) {
    result_ = net::fetch_streaming(network, request, [this](std::string_view chunk) {
      entries_ = counter_.feed(chunk);
      return pieces_.send(std::string(chunk)) ? net::ChunkVerdict::more : net::ChunkVerdict::stop;
    });
    pieces_.close_sender();
  }

  base::BoundedChannel<std::string> pieces_{kQueuedPieces};
  EntryCounter counter_;
  std::atomic<std::size_t> entries_{0};
  std::expected<void, std::string> result_;
  std::thread thread_;  // last: it starts once the rest is there
};

struct ParseOutcome {
  // Why the body could not be read to its end (damaged gzip, too large).
  std::optional<std::string> refusal;
  bool playlist = false;
  std::size_t skipped = 0;
  std::optional<std::string> epg_url;
};

// The parse stage: the body from `source` (a gzip body, as a .m3u.gz file
// served without a Content-Encoding, unpacked as it is read) parsed into the
// builder's rows, handed on in batches through `rows`, which it closes at
// its end. Stops when the writer closes its end of `rows`. `channels` follows the
// builder's count for the progress.
void parse_stage(base::ByteReader& source, M3uRowBuilder& builder, base::BoundedChannel<RowBatch>& rows,
                 std::atomic<std::uint32_t>& channels, ParseOutcome& outcome) {
  M3uParser parser([&builder](M3uEntry&& entry) { builder.add(entry); });
  auto hand_on = [&](std::size_t at_least) {
    RowBatch& ready = builder.ready();
    channels = builder.channels();
    if (ready.empty() || ready.size() < at_least) return true;
    RowBatch batch;
    batch.reserve(kRowBatch + kRowBatch / 4);
    std::swap(batch, ready);
    return rows.send(std::move(batch));
  };
  base::GzipAutoReader body(source);
  std::string piece(kPiece, '\0');
  std::size_t total = 0;
  bool given_up = false;
  for (;;) {
    base::ReadResult read = body.read(piece);
    if (read.error) {
      outcome.refusal = body.is_gzip() ? "The provider's gzip playlist is damaged: " + *read.error : *read.error;
      break;
    }
    if (read.size == 0) break;
    // The size bound of the download holds for what it unpacks to as well.
    total += read.size;
    if (total > kMaxPlaylistBytes) {
      outcome.refusal = body.is_gzip() ? std::string(net::kUnpackedTooLarge)
                                       : "The provider's answer is larger than " +
                                             std::to_string(kMaxPlaylistBytes / (1024 * 1024)) + " MB";
      break;
    }
    const bool more = parser.feed(std::string_view(piece).substr(0, read.size));
    if (!hand_on(kRowBatch)) {
      given_up = true;
      break;
    }
    if (!more) break;
  }
  if (!given_up && !outcome.refusal) {
    outcome.playlist = parser.finish();
    if (outcome.playlist) hand_on(1);
  }
  outcome.skipped = parser.skipped();
  outcome.epg_url = parser.epg_url();
  rows.close_sender();
}

// The stages of one attempt at the write: the parse on a thread of its own,
// reading the spooled body (or the text of a local file), its rows taken by
// the caller's thread, which holds the transaction. Ending it (any way)
// stops the parse and waits for it.
class Pipeline {
 public:
  Pipeline(base::ByteReader& source, M3uRowBuilder& builder) {
    parse_ = std::thread([this, &source, &builder] { parse_stage(source, builder, rows_, channels_, outcome_); });
  }
  Pipeline(const Pipeline&) = delete;
  Pipeline& operator=(const Pipeline&) = delete;
  ~Pipeline() {
    rows_.close_receiver();
    if (parse_.joinable()) parse_.join();
  }

  base::BoundedChannel<RowBatch>& rows() { return rows_; }
  // After `rows` ended: the parse's outcome.
  const ParseOutcome& parsed() {
    if (parse_.joinable()) parse_.join();
    return outcome_;
  }
  std::uint32_t channels() const { return channels_.load(); }

 private:
  base::BoundedChannel<RowBatch> rows_{kQueuedBatches};
  std::atomic<std::uint32_t> channels_{0};
  ParseOutcome outcome_;
  std::thread parse_;
};

// The source's stored channels read into a builder beside the download, on
// the connection the write will hold, in a read transaction of their own;
// the library's data version is taken before it. The write takes them as
// they are when nobody committed since (`take`), so the parse need not wait
// for them; otherwise it reads them again inside the transaction.
class StoredSnapshot {
 public:
  StoredSnapshot(store::sqlite::Connection& connection, const std::string& source_id)
      : connection_(connection), source_id_(source_id), thread_([this] { read(); }) {}
  StoredSnapshot(const StoredSnapshot&) = delete;
  StoredSnapshot& operator=(const StoredSnapshot&) = delete;
  ~StoredSnapshot() { join(); }

  // The builder holding the channels when the library is still as they were
  // read (`version` being its data version now), else none; only once.
  std::unique_ptr<M3uRowBuilder> take(std::int64_t version) {
    join();
    if (!builder_ || version != version_) {
      if (builder_)
        base::log_info("[Sync] The library changed while the playlist of source " + source_id_ +
                       " arrived: reading its stored channels again");
      builder_.reset();
    }
    return std::move(builder_);
  }
  void join() {
    if (thread_.joinable()) thread_.join();
  }

 private:
  void read() {
    auto builder = std::make_unique<M3uRowBuilder>(source_id_);
    auto read = [&]() -> store::DbResult<void> {
      version_ = ZELMO_TRY(data_version(connection_));
      ZELMO_TRY(connection_.exec("BEGIN"));
      builder->reserve_stored(ZELMO_TRY(count_stored_channels(connection_, source_id_)));
      ZELMO_TRY(read_stored_channels(connection_, source_id_,
                                     [&builder](const StoredChannel& row) { builder->add_stored(row); }));
      return connection_.exec("COMMIT");
    };
    if (auto done = read(); !done) {
      if (connection_.in_transaction()) (void)connection_.exec("ROLLBACK");
      // The write reads them itself.
      base::log_info("[Sync] Reading the stored channels of source " + source_id_ +
                     " beside the download failed: " + done.error().message);
      return;
    }
    base::log_info("[Sync] Read the " + std::to_string(builder->stored()) + " stored channels of source " +
                   source_id_ + " beside the download");
    builder_ = std::move(builder);
  }

  store::sqlite::Connection& connection_;
  std::string source_id_;
  std::unique_ptr<M3uRowBuilder> builder_;
  std::int64_t version_ = 0;
  std::thread thread_;  // last: it starts once the rest is there
};

}  // namespace

std::expected<M3uSyncResult, std::string> sync_m3u(const net::Network& network, const store::DvrDatabase& database,
                                                   const std::string& source_id, const std::string& url,
                                                   const std::optional<std::string>& user_agent,
                                                   const LocalPlaylistRead& read_local,
                                                   const ChannelProgress& progress, const M3uDownloadLimits& limits) {
  if (source_id.empty()) return std::unexpected(std::string("No source id given"));
  const bool remote = is_remote(url);
  std::string text;
  std::optional<std::size_t> local_total;
  net::ProviderRequest request;
  if (remote) {
    base::log_info("[Sync] Downloading the M3U playlist of source " + source_id + " from " + net::url_origin(url));
    request.url = url;
    request.user_agent = user_agent;
    request.max_bytes = kMaxPlaylistBytes;
    request.stall_timeout = limits.silence;
    request.silence_bytes = limits.silence_bytes;
  } else {
    text = ZELMO_TRY(read_local(url));
    EntryCounter entries;
    if (entries.feed(text) > 0) local_total = entries.count();
  }

  // The whole body is in before the transaction begins: the transaction
  // holds the library's write lock, and no write of the interface's may wait
  // on how a provider sends. Meanwhile the body goes to a nameless file,
  // not memory, so a huge or endless answer costs no more than a few pieces.
  std::optional<store::PooledConnection> connection;
  std::optional<StoredSnapshot> snapshot;
  std::optional<platform::SpoolFile> spool;
  std::size_t downloaded_entries = 0;
  if (remote) {
    auto made = platform::SpoolFile::create();
    if (!made) return std::unexpected(unkept(made.error()));
    spool.emplace(std::move(*made));
    connection.emplace(ZELMO_TRY(database.get_connection()));
    Download download(network, request);
    snapshot.emplace(**connection, source_id);
    std::size_t reported = 0;
    while (auto piece = download.pieces().receive()) {
      if (auto kept = spool->append(*piece); !kept) return std::unexpected(unkept(kept.error()));
      if (progress && download.entries() != reported) progress(reported = download.entries(), std::nullopt);
    }
    if (const auto& fetched = download.result(); !fetched) return std::unexpected(fetched.error());
    downloaded_entries = download.entries();
  }

  M3uSyncResult result;
  std::size_t categories = 0;
  auto stream_rows = [&](LiveSourceStream& stream, std::string& step) -> store::DbResult<void> {
    std::unique_ptr<M3uRowBuilder> kept;
    if (snapshot) kept = snapshot->take(ZELMO_TRY(stream.data_version()));
    if (!kept) {
      kept = std::make_unique<M3uRowBuilder>(source_id);
      kept->reserve_stored(ZELMO_TRY(stream.count_stored()));
      ZELMO_TRY(stream.read_stored([&kept](const StoredChannel& row) { kept->add_stored(row); }));
    }
    M3uRowBuilder& builder = *kept;
    if (builder.stored() == 0) stream.limit_cache();
    // From here on, the write and the parse run side by side.
    std::optional<base::MemoryReader> memory;
    if (spool) {
      if (auto rewound = spool->rewind(); !rewound) return refused(unkept(rewound.error()));
    } else {
      memory.emplace(text);
    }
    base::ByteReader& source = spool ? static_cast<base::ByteReader&>(*spool) : *memory;
    Pipeline pipeline(source, builder);
    // A gzip body has no marks to count: its parse then has no total.
    auto total = [&]() -> std::optional<std::size_t> {
      if (!remote) return local_total;
      if (downloaded_entries == 0) return std::nullopt;
      return downloaded_entries;
    };
    auto report = [&] {
      if (progress) progress(pipeline.channels(), total());
    };
    step = "Saving the channels failed: ";
    while (auto batch = pipeline.rows().receive()) {
      ZELMO_TRY(stream.write(*batch));
      report();
    }
    const ParseOutcome& parsed = pipeline.parsed();
    step.clear();
    if (parsed.refusal) return refused(*parsed.refusal);
    if (!parsed.playlist)
      return refused(remote ? "The provider's answer is not an M3U playlist" : "The playlist file is not an M3U playlist");
    if (builder.channels() == 0 && builder.stored() > 0) return refused(kept_on_empty("channels"));
    result.entries = builder.channels();
    const std::size_t unchanged = builder.unchanged();
    if (progress) progress(result.entries, total());
    result.skipped = parsed.skipped;
    result.epg_url = parsed.epg_url;
    M3uRowBuilder::Rest rest = builder.finish();
    categories = rest.categories.size();
    result.written =
        ZELMO_TRY(stream.finish(rest.channels, rest.categories, rest.category_lists, rest.stale, rest.links, step));
    // Rows left as they were are kept rows all the same.
    result.written.channels.updated += unchanged;
    return {};
  };
  auto body = [&](LiveSourceStream& stream, std::string& step) -> store::DbResult<void> {
    auto streamed = stream_rows(stream, step);
    // Once the body was being parsed, the builder holds what it made of it,
    // so a retry could not start afresh: a busy database then fails the
    // sync like any other error.
    if (!streamed && store::is_busy_error(streamed.error())) return refused(streamed.error().message);
    return streamed;
  };
  if (snapshot) snapshot->join();
  auto written = connection ? in_live_source_stream(database, **connection, source_id, body)
                            : in_live_source_stream(database, source_id, body);
  if (!written) return std::unexpected(std::move(written.error()));
  base::log_info("[Sync] M3U source " + source_id + ": " + std::to_string(result.entries) + " channels, " +
                 std::to_string(categories) + " categories, " + std::to_string(result.skipped) + " skipped, " +
                 std::to_string(result.written.channels.deleted) + " removed");
  return result;
}

}  // namespace zelmo::sync

// The native sync commands download and parse on the command's task and
// write through the library's bulk writers, so they need `store::LibraryDatabase` for the
// database like the bulk commands. Each answers an error text and writes
// nothing when the download or the parse fails; the provider's rows are
// kept only once the whole answer has been read. A list with nothing in
// it for a source that has rows keeps them and answers "the provider
// returned no channels; keeping the existing ones" (movies, series alike).
//
// Answers:
//   sync_m3u_source {sourceId, url, userAgent?} (the url with blanks around it
//     trimmed)
//     {"channels": counts, "categories": counts, "entries": n, "skipped": n, "epgUrl": text or null}
//   sync_xtream_source {sourceId, baseUrl, username, password, userAgent?}
//     {"channels": counts, "categories": counts, "entries": n, "skipped": n}
//   sync_xtream_vod_movies (same keys)
//     {"movies": counts, "categories": counts, "entries": n, "skipped": n}
//   sync_xtream_vod_series (same keys)
//     {"series": counts, "categories": counts, "entries": n, "skipped": n}
//   check_source_address {url}: whether a source may be saved with this
//     address: {"allowed": true}, or {"allowed": false, "reason":
//     "local_network" (only local network sources being off refuses it) or
//     "refused", "message": the refusal}; every address the host resolves to
//     is judged by the rules its downloads follow
//   read_local_playlist_file {path}: the file's text, when the file is
//     in the page's file scope (picked by the user in this run, or in the
//     application's folders); a picked one is recorded for the syncs of
//     later runs
//   A local M3U source (a url without "://") is read only when the user
//   picked its file in the desktop's dialog, in this run or an earlier one
//   (`read_picked_playlist_file`); any other path is refused, "Pick the
//   playlist file again: ...".
// While a live sync runs it emits `sync:progress` {"source_id", "items":
// "channels", "done": n, "total": n or null} at most every 200 ms (and its
// last count always), so the page can say how far it has come.
//
// where counts is {"inserted", "updated", "deleted", "duration_ms"}: rows
// new and rows already stored (the writers' counts) and the source's rows
// removed because the provider no longer lists them; `entries` is the
// number of channels, movies or series stored, `skipped` the entries left
// out as malformed (an entry without a stream line or a name; a stream
// without an id, or a repeated one).

#include "sync/sync_commands.hpp"

#include <chrono>
#include <memory>

#include "base/ascii_text.hpp"
#include "base/try.hpp"
#include "platform/address_lookup.hpp"
#include "store/library_database.hpp"
#include "sync/local_playlist.hpp"
#include "sync/m3u_sync.hpp"
#include "sync/xtream_sync.hpp"

namespace zelmo::sync {
namespace {

using commands::AnswerJson;
using commands::Arg;
using commands::CommandKind;
using commands::StateArg;
using State = std::shared_ptr<store::LibraryDatabase>;
// Downloads go through the application's HTTP engine.
using Answer = std::expected<AnswerJson, std::string>;
using OptionalText = std::optional<std::string>;

// Provider syncs run a few at a time (the interface batches them), beside
// every other kind of transfer.
constexpr commands::TransferLane kProviderSyncLane{"provider sync", 4};

// What a sync refuses before it waits for its lane.
std::expected<void, std::string> source_given(const std::string& source_id) {
  if (source_id.empty()) return std::unexpected(std::string("No source id given"));
  return {};
}

// The check of a sync's arguments, the source id among them.
constexpr auto kSyncCheck = [](const auto&, const std::string& source_id, const auto&...) {
  return source_given(source_id);
};
constexpr commands::Transfer kSyncTransfer{kProviderSyncLane, kSyncCheck};

constexpr std::string_view kSyncProgressEvent = "sync:progress";
constexpr auto kProgressEvery = std::chrono::milliseconds(200);

// The progress of one source's channels as events, no more often than
// `kProgressEvery`: a report that ends a phase (done equal to the total) is
// always sent.
ChannelProgress progress_events(commands::AppHandle& app, std::string source_id) {
  struct Last {
    std::chrono::steady_clock::time_point at{};
    bool sent = false;
  };
  auto last = std::make_shared<Last>();
  return [&app, source_id = std::move(source_id), last](std::size_t done, std::optional<std::size_t> total) {
    const auto now = std::chrono::steady_clock::now();
    const bool whole = total && *total == done;
    if (last->sent && !whole && now - last->at < kProgressEvery) return;
    last->at = now;
    last->sent = true;
    app.events().emit(kSyncProgressEvent, AnswerJson{{"source_id", source_id},
                                                     {"items", "channels"},
                                                     {"done", done},
                                                     {"total", total ? AnswerJson(*total) : AnswerJson(nullptr)}});
  };
}

AnswerJson counts(const store::BulkWriteResult& r) {
  AnswerJson json = AnswerJson::object();
  json["inserted"] = r.inserted;
  json["updated"] = r.updated;
  json["deleted"] = r.deleted;
  json["duration_ms"] = r.duration_ms;
  return json;
}

XtreamAccount account(std::string base_url, std::string username, std::string password, OptionalText user_agent) {
  return XtreamAccount{std::move(base_url), std::move(username), std::move(password), std::move(user_agent)};
}

Answer vod_answer(const char* items, std::expected<XtreamVodResult, std::string> result) {
  if (!result) return std::unexpected(std::move(result.error()));
  AnswerJson json = AnswerJson::object();
  json[items] = counts(result->written.items);
  json["categories"] = counts(result->written.categories);
  json["entries"] = result->entries;
  json["skipped"] = result->skipped;
  return json;
}

// The answer of a live sync, M3U or Xtream, without what only one of them has.
template <class LiveResult>
AnswerJson live_answer(const LiveResult& result) {
  AnswerJson json = AnswerJson::object();
  json["channels"] = counts(result.written.channels);
  json["categories"] = counts(result.written.categories);
  json["entries"] = result.entries;
  json["skipped"] = result.skipped;
  return json;
}

// The movie and series syncs take the same arguments and answer alike.
using VodSync = std::expected<XtreamVodResult, std::string> (*)(const net::Network&, const store::DvrDatabase&,
                                                                const std::string&, XtreamAccount);
void add_vod_sync(commands::CommandTable& table, const char* name, const char* items, VodSync sync) {
  table.add(
      name, kSyncTransfer,
      [items, sync](State state, std::string source_id, std::string base_url, std::string username,
                    std::string password, OptionalText user_agent, commands::AppHandle& app) -> Answer {
        return vod_answer(
            items, sync(net::network_of(app), state->database, source_id,
                        account(std::move(base_url), std::move(username), std::move(password), std::move(user_agent))));
      },
      StateArg<store::LibraryDatabase>{}, Arg<std::string>{"sourceId"}, Arg<std::string>{"baseUrl"},
      Arg<std::string>{"username"}, Arg<std::string>{"password"}, Arg<OptionalText>{"userAgent"}, commands::AppArg{});
}

}  // namespace

void register_sync_commands(commands::CommandTable& table) {
  table.add(
      "sync_m3u_source", kSyncTransfer,
      [](State state, std::string source_id, std::string url, OptionalText user_agent,
         commands::AppHandle& app) -> Answer {
        // Blanks around a pasted address are trimmed as the Xtream base
        // address's are. A local file is read only when the user picked it.
        auto read_local = [](std::string_view path) {
          return read_picked_playlist_file(path, platform::app_fs_scope(), picked_playlists_record());
        };
        auto result = ZELMO_TRY(sync_m3u(net::network_of(app), state->database, source_id,
                                         std::string(base::trim_ascii_space(url)), user_agent, read_local,
                                         progress_events(app, source_id)));
        AnswerJson json = live_answer(result);
        json["epgUrl"] = result.epg_url ? AnswerJson(*result.epg_url) : AnswerJson(nullptr);
        return json;
      },
      StateArg<store::LibraryDatabase>{}, Arg<std::string>{"sourceId"}, Arg<std::string>{"url"},
      Arg<OptionalText>{"userAgent"}, commands::AppArg{});

  table.add(
      "sync_xtream_source", kSyncTransfer,
      [](State state, std::string source_id, std::string base_url, std::string username, std::string password,
         OptionalText user_agent, commands::AppHandle& app) -> Answer {
        auto result = ZELMO_TRY(sync_xtream_live(
            net::network_of(app), state->database, source_id,
            account(std::move(base_url), std::move(username), std::move(password), std::move(user_agent)),
            progress_events(app, source_id)));
        return live_answer(result);
      },
      StateArg<store::LibraryDatabase>{}, Arg<std::string>{"sourceId"}, Arg<std::string>{"baseUrl"},
      Arg<std::string>{"username"}, Arg<std::string>{"password"}, Arg<OptionalText>{"userAgent"}, commands::AppArg{});

  add_vod_sync(table, "sync_xtream_vod_movies", "movies", sync_xtream_movies);
  add_vod_sync(table, "sync_xtream_vod_series", "series", sync_xtream_series);

  // Blocking: a name is looked up by the system resolver.
  table.add(
      "check_source_address", CommandKind::Blocking,
      [](std::string url, commands::AppHandle& app) -> AnswerJson {
        auto verdict = platform::judge_url_addresses(net::address_policy(app), base::trim_ascii_space(url),
                                                     platform::resolve_host);
        AnswerJson json = AnswerJson::object();
        json["allowed"] = verdict.allowed;
        if (!verdict.allowed) {
          json["reason"] = verdict.local_network ? "local_network" : "refused";
          json["message"] = verdict.refusal;
        }
        return json;
      },
      Arg<std::string>{"url"}, commands::AppArg{});

  // Synchronous for the caller, but a file of up to 64 MiB is read off the
  // main thread.
  table.add("read_local_playlist_file", CommandKind::Blocking,
            [](std::string path) {
              return read_local_playlist_file_body(path, platform::app_fs_scope(), picked_playlists_record());
            },
            Arg<std::string>{"path"});
}

}  // namespace zelmo::sync

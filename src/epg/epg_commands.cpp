/*
 * Fills the command table with the guide commands: each entry is a name, a scheduling kind, a
 * lambda and the descriptors that feed the lambda's parameters. The parse and cache commands pack
 * their arguments into a request, hand it with the database to a run function and turn the
 * resulting timing records into JSON. The other commands close a timing run and bracket a bulk
 * load, whose start drops secondary indexes that its finish has rebuilt. Failures travel back as
 * text with a prefix naming the command.
 */
#include "epg/epg_commands.hpp"

#include "platform/folders.hpp"
#include "platform/fs_scope.hpp"
#include "store/library_database.hpp"
#include "epg/bulk_load.hpp"
#include "epg/feed_cache.hpp"
#include "epg/file_parse.hpp"
#include "epg/multi_parse.hpp"
#include "epg/stream_parse.hpp"

namespace zelmo::epg {

using commands::AppArg;
using commands::AppHandle;
using commands::Arg;
using commands::CommandKind;
using commands::StateArg;

// The descriptors after each lambda stand in the order of its parameters, one for one, so a
// parameter that is added, removed or moved needs the same change in that list.
void register_epg_commands(commands::CommandTable& table) {
  // Guide downloads wait on the guide's server: a lane of their own.
  constexpr commands::Transfer kGuideTransfer{commands::TransferLane{"guide download", 3}};
  // One feed for one source. The timeshift and the user agent go on as optionals, so the run can
  // tell an absent value from a zero or an empty one.
  table.add(
      "stream_parse_epg", kGuideTransfer,
      [](AppHandle& app, std::shared_ptr<store::LibraryDatabase> state, std::string source_id, std::string source_name,
         std::string epg_url, std::vector<ChannelMapping> mappings, bool advanced,
         std::optional<double> timeshift_hours, bool clear_existing,
         std::optional<std::string> user_agent) -> std::expected<commands::AnswerJson, std::string> {
        // The values are matched by position, and the first three are all strings, so swapping two
        // of them would still compile.
        StreamParseRequest request{std::move(source_id), std::move(source_name), std::move(epg_url),
                                   std::move(mappings), advanced, timeshift_hours, clear_existing,
                                   std::move(user_agent)};
        // The lambda holds its own shared_ptr to the library database, which keeps the database
        // alive until the run returns.
        auto record = run_epg_stream_parse(app, state->database, net::network_of(app), std::move(request));
        if (!record) return std::unexpected("Stream parse EPG failed: " + record.error());
        return record->to_json();
      },
      AppArg{}, StateArg<store::LibraryDatabase>{}, Arg<std::string>{"sourceId"}, Arg<std::string>{"sourceName"},
      Arg<std::string>{"epgUrl"}, Arg<std::vector<ChannelMapping>>{"channelMappings"}, Arg<bool>{"advancedEpgMatching"},
      Arg<std::optional<double>>{"timeshiftHours"}, Arg<bool>{"clearExisting"},
      Arg<std::optional<std::string>>{"userAgent"});

  // Works from a file path instead of a URL, so it needs neither the network nor a place in the
  // guide download lane.
  table.add(
      "parse_epg_file", CommandKind::Async,
      [](AppHandle& app, std::shared_ptr<store::LibraryDatabase> state, std::string source_id, std::string file_path,
         std::vector<ChannelMapping> mappings, bool advanced, std::optional<double> timeshift_hours,
         bool clear_existing) -> std::expected<commands::AnswerJson, std::string> {
        FileParseRequest request{std::move(source_id), std::move(file_path), std::move(mappings), advanced,
                                 timeshift_hours, clear_existing};
        // The path comes from the caller, so the run is given the app's file system scope along
        // with it.
        auto record = run_epg_file_parse(app, state->database, std::move(request), platform::app_fs_scope());
        if (!record) return std::unexpected("Parse EPG file failed: " + record.error());
        return record->to_json();
      },
      AppArg{}, StateArg<store::LibraryDatabase>{}, Arg<std::string>{"sourceId"}, Arg<std::string>{"filePath"},
      Arg<std::vector<ChannelMapping>>{"channelMappings"}, Arg<bool>{"advancedEpgMatching"},
      Arg<std::optional<double>>{"timeshiftHours"}, Arg<bool>{"clearExisting"});

  // One feed for several sources: the URL is given once, and each source brings its own matching,
  // timeshift and clearing options in its EpgSourceRef.
  table.add(
      "stream_parse_epg_multi", kGuideTransfer,
      [](AppHandle& app, std::shared_ptr<store::LibraryDatabase> state, std::string epg_url,
         std::vector<EpgSourceRef> sources, std::optional<std::string> user_agent, std::optional<std::string> feed_ref,
         std::optional<std::vector<std::string>> unservable_feeds) -> std::expected<commands::AnswerJson, std::string> {
        // An absent list of unservable feeds becomes an empty one here, so the run has a single
        // form of "none" to deal with.
        MultiParseRequest request{std::move(epg_url), std::move(sources), std::move(user_agent), std::move(feed_ref),
                                  unservable_feeds.value_or(std::vector<std::string>{})};
        auto records = run_epg_multi_parse(app, state->database, net::network_of(app), std::move(request));
        if (!records) return std::unexpected("Stream parse EPG multi failed: " + records.error());
        // Started as an array, so a run that yields no records answers [] and not null.
        commands::AnswerJson answer = commands::AnswerJson::array();
        for (const EpgTimingRecord& record : *records) answer.push_back(record.to_json());
        return answer;
      },
      AppArg{}, StateArg<store::LibraryDatabase>{}, Arg<std::string>{"epgUrl"},
      Arg<std::vector<EpgSourceRef>>{"sources"}, Arg<std::optional<std::string>>{"userAgent"},
      Arg<std::optional<std::string>>{"feedRef"}, Arg<std::optional<std::vector<std::string>>>{"unservableFeeds"});

  // Shares the lane of the two stream parses. The app handle is used only to reach the network;
  // the run gets no handle of its own, unlike the parse commands.
  table.add(
      "cache_entire_epg_db", kGuideTransfer,
      [](AppHandle& app, std::shared_ptr<store::LibraryDatabase> state, std::string epg_url, std::string epg_link_id,
         std::optional<std::string> user_agent, std::vector<EpgSourceRef> sources,
         std::optional<std::vector<std::string>> unservable_feeds) -> std::expected<commands::AnswerJson, std::string> {
        CacheEpgRequest request{std::move(epg_url), std::move(epg_link_id), std::move(user_agent), std::move(sources),
                                unservable_feeds.value_or(std::vector<std::string>{})};
        auto records = run_epg_cache(state->database, net::network_of(app), std::move(request));
        if (!records) return std::unexpected("Cache entire EPG failed: " + records.error());
        commands::AnswerJson answer = commands::AnswerJson::array();
        for (const EpgTimingRecord& record : *records) answer.push_back(record.to_json());
        return answer;
      },
      AppArg{}, StateArg<store::LibraryDatabase>{}, Arg<std::string>{"epgUrl"}, Arg<std::string>{"epgLinkId"},
      Arg<std::optional<std::string>>{"userAgent"}, Arg<std::vector<EpgSourceRef>>{"sources"},
      Arg<std::optional<std::vector<std::string>>>{"unservableFeeds"});

  table.add(
      "epg_timing_run_end", CommandKind::Async,
      [](std::optional<std::uint64_t> alignment_max_ms, std::optional<std::uint64_t> sources_ok,
         std::optional<std::uint64_t> sources_failed) -> std::expected<void, std::string> {
        // With timing off the command succeeds at once, so callers can send it after each sync
        // without knowing the switch.
        if (!epg_timing_enabled()) return {};
        auto folder = platform::app_data_folder();
        // Without a data folder there is nowhere to write. That also counts as success, and the
        // totals gathered so far stay in place for a later call.
        if (!folder) return {};
        auto written = write_epg_run_summary(*folder, alignment_max_ms, sources_ok, sources_failed);
        if (!written) return std::unexpected("EPG timing run end failed: " + written.error());
        return {};
      },
      Arg<std::optional<std::uint64_t>>{"alignmentMaxMs"}, Arg<std::optional<std::uint64_t>>{"sourcesOk"},
      Arg<std::optional<std::uint64_t>>{"sourcesFailed"});

  table.add(
      "epg_bulk_load_start", CommandKind::Async,
      [](std::shared_ptr<store::LibraryDatabase> state) -> std::expected<void, std::string> {
        // Database errors arrive as a result and exceptions as a throw; both become an error
        // answer, and the word "task" in the second text tells them apart.
        try {
          auto dropped = drop_programs_secondary_indexes(state->database);
          if (!dropped) return std::unexpected("EPG bulk load start failed: " + dropped.error().text());
        } catch (const std::exception& e) {
          return std::unexpected(std::string("EPG bulk load start task failed: ") + e.what());
        }
        return {};
      },
      StateArg<store::LibraryDatabase>{});

  table.add(
      "epg_bulk_load_finish", CommandKind::Async,
      [](std::shared_ptr<store::LibraryDatabase> state) -> std::expected<void, std::string> {
        // Success means that the rebuild was started; how it ends is not part of this answer.
        auto started = start_epg_index_rebuild(state->database);
        if (!started) return std::unexpected("EPG bulk load finish spawn failed: " + started.error());
        return {};
      },
      StateArg<store::LibraryDatabase>{});
}

}  // namespace zelmo::epg

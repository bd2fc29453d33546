/*
 * Follows a playback from its confirmation to its end and reports it to the Jellyfin server and to
 * the embedded page. A confirmation stores a session and posts the start report; each player
 * status then updates that session and may lead to a progress or stop report. The end can be seen
 * by a status or by an explicit notification, and the session's stopped flag lets just one of them
 * send the stop report. State is changed under its lock and a copy is sent after the lock is
 * released, so no request is made while a lock is held. A generation number ends the repeated
 * video placement once a newer confirmation or an end has come.
 */
#include "jellyfin/playback_reports.hpp"

#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>

#include <charconv>
#include <cmath>
#include <limits>
#include <vector>

#include "base/ascii_text.hpp"
#include "base/log.hpp"
#include "base/redaction.hpp"
#include "config/app_config.hpp"
#include "jellyfin/embed_host.hpp"
#include "jellyfin/embed_script.hpp"
#include "jellyfin/jellyfin_log.hpp"
#include "jellyfin/title_signal.hpp"
#include "net/network.hpp"
#include "net/request.hpp"
#include "platform/absolute_url.hpp"

namespace zelmo::jellyfin {

namespace {

using namespace std::chrono_literals;
using Json = nlohmann::ordered_json;

constexpr std::uint64_t kTicksPerSecond = 10'000'000;
constexpr auto kReportLimit = 8s;
constexpr auto kProgressEvery = 8s;
constexpr auto kEndAnnouncedAfter = 4s;
constexpr std::chrono::milliseconds kGeometryPauses[] = {200ms, 400ms, 800ms, 1600ms};

bool is_hex_digit(char c) { return (c >= '0' && c <= '9') || (base::ascii_lower(c) >= 'a' && base::ascii_lower(c) <= 'f'); }
bool is_hex_or_dash(char c) { return c == '-' || is_hex_digit(c); }

// Needs a character that passed is_hex_digit. Digits come before letters in ASCII, so one
// comparison tells them apart: 'F' gives 'f' - 'a' + 10 = 15.
int hex_value(char c) { return c <= '9' ? c - '0' : base::ascii_lower(c) - 'a' + 10; }

// application/x-www-form-urlencoded: "+" is a blank, %XX a byte.
std::string form_decoded(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '+') {
      out += ' ';
    } else if (text[i] == '%' && i + 2 < text.size() && is_hex_digit(text[i + 1]) && is_hex_digit(text[i + 2])) {
      // "%2F" gives 2 * 16 + 15 = 47, a slash. A "%" without two hex digits after it falls to the
      // last branch and is kept as it stands.
      out += static_cast<char>(hex_value(text[i + 1]) * 16 + hex_value(text[i + 2]));
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

// Empty parts are kept: "/a" gives "" and "a", and an empty text gives one empty part. The parts
// are views, so the text must outlive them.
std::vector<std::string_view> split(std::string_view text, char at) {
  std::vector<std::string_view> parts;
  for (std::size_t start = 0;;) {
    std::size_t end = text.find(at, start);
    // At the last part end is npos; the count is then larger than what is left, and substr stops
    // at the end of the text.
    parts.push_back(text.substr(start, end - start));
    if (end == std::string_view::npos) return parts;
    start = end + 1;
  }
}

std::uint64_t seconds_to_ticks(double seconds) {
  const double ticks = seconds * static_cast<double>(kTicksPerSecond);
  // Converting a double outside the target's range is undefined, so NaN, negative and too large
  // values are settled before the cast. A position of 12.5 seconds becomes 125,000,000 ticks;
  // fractions of a tick are dropped.
  if (std::isnan(ticks) || ticks < 0) return 0;
  if (ticks >= 18446744073709551615.0) return std::numeric_limits<std::uint64_t>::max();
  return static_cast<std::uint64_t>(ticks);
}

// Runs on the calling thread and waits for the response head. A request that could not start or
// got no head is noted in the debug log and not tried again, so a lost report does not disturb
// playback.
void send_report(commands::AppHandle& app, const JellyfinPlaybackSession& session, const std::string& path,
                 const Json& body) {
  const std::string url = session.server_url + path;
  auto started = net::start(net::network_of(app),
                            net::Request{.method = "POST",
                                         .url = url,
                                         .headers = {{"X-Emby-Token", session.api_key},
                                                     {"Authorization", jellyfin_authorization_header(session.api_key)},
                                                     {"Content-Type", "application/json"}},
                                         .body = body.dump(),
                                         .deadline = kReportLimit,
                                         // The key must not follow a redirect to another host.
                                         .max_redirections = 0});
  std::string failure;
  if (!started) {
    failure = started.error();
  } else if (auto head = (*started)->wait_head(); !head) {
    failure = head.error();
  } else {
    // The answer's content is not used; the read is bounded at 64 KiB.
    net::read_whole_body(**started, 64 * 1024);
  }
  if (!failure.empty()) base::log_debug("[Jellyfin] API report to " + url + " failed: " + failure);
}

void in_background(commands::AppHandle& app, JellyfinPlaybackSession session, std::string path, Json body) {
  // The task owns its session, path and body, so the caller's copies may go away at once. The app
  // is held by reference and must outlive the queued tasks.
  boost::asio::post(app.runtime().tasks(), [&app, session = std::move(session), path = std::move(path),
                                            body = std::move(body)] { send_report(app, session, path, body); });
}

// Shared by the background report and the direct one, so both ways of ending send the same fields.
Json stop_body(const JellyfinPlaybackSession& session, std::uint64_t position) {
  return {{"ItemId", session.item_id},
          {"MediaSourceId", session.media_source_id.value_or("")},
          {"PositionTicks", position},
          {"PlaySessionId", session.play_session_id},
          {"Failed", false}};
}

void report_start(commands::AppHandle& app, const JellyfinPlaybackSession& session) {
  in_background(app, session, "/Sessions/Playing",
                {{"ItemId", session.item_id},
                 {"MediaSourceId", session.media_source_id.value_or("")},
                 {"PositionTicks", session.start_position_ticks},
                 {"IsPaused", false},
                 {"PlayMethod", "DirectPlay"},
                 {"PlaySessionId", session.play_session_id},
                 {"PlaybackStartTimeTicks", session.start_position_ticks},
                 {"VolumeLevel", 100}});
}

void report_progress(commands::AppHandle& app, const JellyfinPlaybackSession& session, std::uint64_t position,
                     const char* event, bool paused) {
  in_background(app, session, "/Sessions/Playing/Progress",
                {{"ItemId", session.item_id},
                 {"MediaSourceId", session.media_source_id.value_or("")},
                 {"PositionTicks", position},
                 {"IsPaused", paused},
                 {"PlayMethod", "DirectPlay"},
                 {"PlaySessionId", session.play_session_id},
                 {"PlaybackStartTimeTicks", session.start_position_ticks},
                 {"EventName", event}});
}

void report_stopped(commands::AppHandle& app, const JellyfinPlaybackSession& session, std::uint64_t position) {
  in_background(app, session, "/Sessions/Playing/Stopped", stop_body(session, position));
}

std::uint64_t next_generation(JellyfinEmbedState& state) {
  std::lock_guard lock(state.playback_generation_lock);
  // The new number is returned under the same lock, so the caller gets its own number even when
  // another thread counts on right after.
  return ++state.playback_generation;
}

bool generation_is(JellyfinEmbedState& state, std::uint64_t generation) {
  std::lock_guard lock(state.playback_generation_lock);
  return state.playback_generation == generation;
}

// The player's window may not have its final size yet when the first
// placement runs: the placement is repeated while the hand-off stands.
void reapply_geometry(const PlaybackContext& context, std::shared_ptr<JellyfinEmbedState> state,
                      std::uint64_t generation, std::size_t step) {
  if (step >= std::size(kGeometryPauses)) return;
  // Each pause starts after the previous step, so the placements come about 200, 600, 1400 and
  // 3000 ms after the hand-off. The callback holds copies of the context and the shared state,
  // which keeps both alive until it runs.
  context.clock->after(context.app.runtime(), kGeometryPauses[step], [context, state, generation, step] {
    // A newer confirmation or an end has changed the number; returning here also ends the chain,
    // as the next step is scheduled only below.
    if (!generation_is(*state, generation)) return;
    if (context.fill_video) context.fill_video(context.app);
    reapply_geometry(context, state, generation, step + 1);
  });
}

std::shared_ptr<EmbedHost> embed_of(const PlaybackContext& context) {
  return context.app.states().try_get<EmbedHost>();
}

class SystemClock final : public PlaybackClock {
 public:
  std::chrono::steady_clock::time_point now() override { return std::chrono::steady_clock::now(); }
  std::chrono::system_clock::time_point wall() override { return std::chrono::system_clock::now(); }
  void after(commands::Runtime& runtime, std::chrono::milliseconds delay, std::function<void()> then) override {
    // The handler holds the timer's shared_ptr. Without that the timer would be destroyed on
    // return, which cancels its wait.
    auto timer = std::make_shared<boost::asio::steady_timer>(runtime.io(), delay);
    timer->async_wait([timer, &runtime, then = std::move(then)](const boost::system::error_code& error) {
      // The callback is posted to the task executor instead of running inside the timer's handler,
      // so slow work does not hold up the I/O loop.
      if (!error) boost::asio::post(runtime.tasks(), then);
    });
  }
};

}  // namespace

std::optional<JellyfinPlayUrlParts> parse_play_url(std::string_view url) {
  auto parsed = platform::parse_absolute_url(url);
  if (!parsed || parsed->host.empty()) return std::nullopt;
  const auto segments = split(parsed->path, '/');
  // Looks for "videos" or "audio" followed by an id. "/jf/Videos/0123-abcd/stream" splits into "",
  // "jf", "Videos", "0123-abcd" and "stream": it matches at n = 2, the item id becomes "0123abcd",
  // and the server URL is the origin plus "/jf".
  for (std::size_t n = 0; n + 1 < segments.size(); ++n) {
    const std::string name = base::ascii_lower(segments[n]);
    const std::string_view id = segments[n + 1];
    // A name without a fitting id does not end the search, so a server's base path may contain the
    // same word: in "/audio/videos/0123abcd", "videos" is too short for an id and the match comes
    // one segment later.
    if ((name != "videos" && name != "audio") || id.size() < 8 || !std::ranges::all_of(id, is_hex_or_dash)) continue;
    JellyfinPlayUrlParts parts;
    for (char c : id)
      if (c != '-') parts.item_id += c;
    std::string prefix;
    // Starts at 1 because the path's leading slash makes segment 0 empty.
    for (std::size_t i = 1; i < n; ++i) prefix += (i > 1 ? "/" : "") + std::string(segments[i]);
    parts.server_url = parsed->origin + (prefix.empty() ? "" : "/" + prefix);
    // The first occurrence of each parameter counts, even with an empty value; exchange marks it
    // as seen. Names are compared with their case, after decoding. A start time that is not a
    // number becomes 0.
    bool key = false, source = false, start = false;
    for (std::string_view pair : split(parsed->query, '&')) {
      const std::size_t eq = pair.find('=');
      const std::string name = form_decoded(pair.substr(0, eq));
      const std::string value = eq == std::string_view::npos ? "" : form_decoded(pair.substr(eq + 1));
      if (name == "api_key" && !std::exchange(key, true)) parts.api_key = value;
      if (name == "mediaSourceId" && !std::exchange(source, true)) parts.media_source_id = value;
      if (name == "startTimeTicks" && !std::exchange(start, true)) parts.start_time_ticks = unsigned_decimal(value).value_or(0);
    }
    return parts;
  }
  return std::nullopt;
}

bool is_sendable_key(std::string_view key) {
  // The key goes into header values, once between double quotes, so a quote or a line break would
  // end the value early. Bytes from 0x80 up fail too, whether char is signed or not. An empty key
  // passes.
  return std::ranges::all_of(key, [](char c) { return c >= 0x20 && c <= 0x7E && c != '"'; });
}

std::string jellyfin_authorization_header(std::string_view token) {
  std::string device = machine_name();
  // The name stands between double quotes in the header, so its own are turned into single ones.
  // The token is inserted unchanged; jellyfin_confirm_playback tests it with is_sendable_key
  // before a session can hold it.
  std::ranges::replace(device, '"', '\'');
  return "MediaBrowser Client=\"Zelmo\", Device=\"" + device + "\", Version=\"" + std::string(config::kVersion) +
         "\", Token=\"" + std::string(token) + "\"";
}

std::shared_ptr<PlaybackClock> system_playback_clock() { return std::make_shared<SystemClock>(); }

std::string playback_ended_script(const std::optional<std::string>& item_id) {
  const std::string_view id = item_id ? base::trim_ascii_space(*item_id) : std::string_view();
  // A missing or blank id calls the page's function without an argument. The && makes the script
  // do nothing on a page that has not defined the function.
  if (id.empty()) return "window.__zelmoOnPlaybackEnded && window.__zelmoOnPlaybackEnded();";
  std::string literal;
  for (char c : id) {
    // The id is placed in a single-quoted literal, so these two characters need a backslash: a'b
    // becomes a\'b.
    if (c == '\\' || c == '\'') literal += '\\';
    literal += c;
  }
  return "window.__zelmoOnPlaybackEnded && window.__zelmoOnPlaybackEnded('" + literal + "');";
}

void jellyfin_confirm_playback(const PlaybackContext& context, const std::shared_ptr<JellyfinEmbedState>& shared,
                               const std::string& url) {
  JellyfinEmbedState& state = *shared;
  {
    std::lock_guard lock(state.playback_confirmed_at_lock);
    state.playback_confirmed_at = context.clock->now();
  }
  // Secrets are masked first, then control characters are escaped, so that a URL cannot spread
  // over several log lines.
  format_jellyfin_log_line(state, "INFO",
                           "Playback confirmed for URL: " + base::escape_control_characters(base::redact_secrets(url)));
  if (auto embed = embed_of(context)) embed->focus_main_window();
  // Counting on here ends the placements still pending from an earlier confirmation before new
  // ones are scheduled.
  const std::uint64_t generation = next_generation(state);
  // A URL outside the opened server is not parsed, so no session is made from it and its key is
  // not sent in reports.
  auto parts = is_on_opened_server(state, url) ? parse_play_url(url) : std::nullopt;
  if (!parts) {
    base::log_warn("[Jellyfin] Could not parse play URL — skipping server progress reporting");
  } else if (!is_sendable_key(parts->api_key)) {
    base::log_warn("[Jellyfin] The play URL's access key cannot be sent — skipping server progress reporting");
  } else {
    const auto wall = context.clock->wall().time_since_epoch();
    const auto millis = std::max<std::int64_t>(0, std::chrono::duration_cast<std::chrono::milliseconds>(wall).count());
    // last_report_at starts at the present, so the first "timeupdate" is due 8 seconds from now.
    // last_playing keeps its default of true: a first status that is paused sends "pause", and one
    // that plays sends nothing yet.
    JellyfinPlaybackSession session{.server_url = parts->server_url,
                                    .api_key = parts->api_key,
                                    .item_id = parts->item_id,
                                    .play_session_id = "zelmo-" + std::to_string(millis),
                                    .media_source_id = parts->media_source_id,
                                    .last_report_at = context.clock->now(),
                                    .start_position_ticks = parts->start_time_ticks,
                                    .last_position_ticks = parts->start_time_ticks};
    std::optional<JellyfinPlaybackSession> previous;
    {
      std::lock_guard lock(state.playback_session_lock);
      // Old and new session change places in one locked step, so a status handled at the same time
      // sees either one, not a gap.
      previous = std::exchange(state.playback_session, session);
    }
    // A session replaced before its end is closed at its last known position. One already marked
    // stopped is skipped, since its report was made when the flag was set.
    if (previous && !previous->stopped) report_stopped(context.app, *previous, previous->last_position_ticks);
    report_start(context.app, session);
    base::log_info("[Jellyfin] Reporting playback for item " + session.item_id);
  }
  if (context.fill_video) context.fill_video(context.app);
  reapply_geometry(context, shared, generation, 0);
}

void jellyfin_embed_notify_playback_ended(const PlaybackContext& context, JellyfinEmbedState& state,
                                          std::optional<std::uint64_t> position_ticks,
                                          const std::optional<std::string>& target_item_id) {
  next_generation(state);
  {
    std::lock_guard lock(state.playback_confirmed_at_lock);
    // With the time cleared, a later end-of-file status returns before its own announcement, so
    // the page is not told twice.
    state.playback_confirmed_at.reset();
  }
  std::optional<JellyfinPlaybackSession> final;
  {
    std::lock_guard lock(state.playback_session_lock);
    if (auto& session = state.playback_session) {
      // A missing or zero position says nothing about where playback stopped, so the last known
      // one is kept.
      if (position_ticks && *position_ticks != 0) session->last_position_ticks = *position_ticks;
      if (!session->stopped) {
        // Set under the lock and before the copy: a status that sees the end a moment later finds
        // the flag and sends no second stop report. The session stays stored until such a status
        // removes it.
        session->stopped = true;
        final = session;
      }
    }
  }
  // Sent on this thread, not in the background, so the attempt is over before the page hears that
  // playback ended.
  if (final) send_report(context.app, *final, "/Sessions/Playing/Stopped", stop_body(*final, final->last_position_ticks));
  if (auto embed = embed_of(context)) embed->evaluate(playback_ended_script(target_item_id));
  const std::string ticks = position_ticks ? "Some(" + std::to_string(*position_ticks) + ")" : "None";
  // dump() quotes and escapes the id, so a line break in it cannot split the log line.
  const std::string target = target_item_id ? "Some(" + nlohmann::json(*target_item_id).dump() + ")" : "None";
  format_jellyfin_log_line(state, "INFO",
                           "Playback ended notification processed: ticks=" + ticks + ", target_item_id=" + target);
}

void handle_mpv_status_for_jellyfin(const PlaybackContext& context, JellyfinEmbedState& state,
                                    const nlohmann::json& status) {
  if (!status.is_object()) return;
  auto flag = [&](const char* key, bool otherwise) {
    auto it = status.find(key);
    // A field that is missing or not a boolean takes the default. Since playing defaults to true,
    // an incomplete status is not taken for a pause or an end.
    return it != status.end() && it->is_boolean() ? it->get<bool>() : otherwise;
  };
  const bool core_idle = flag("coreIdle", false);
  const bool playing = flag("playing", true);
  const bool eof = flag("eofReached", false);
  auto position_field = status.find("position");
  const std::uint64_t reported = position_field != status.end() && position_field->is_number()
                                     ? seconds_to_ticks(position_field->get<double>())
                                     : 0;
  // All three are needed: the end of the file alone does not count while the player is still busy
  // or playing.
  const bool ended = eof && core_idle && !playing;
  const auto now = context.clock->now();

  // What to send is decided under the lock and kept in these variables; the posting follows after
  // the lock is released.
  enum class Send { none, stop, progress } send = Send::none;
  const char* event = nullptr;
  std::optional<JellyfinPlaybackSession> copy;
  std::uint64_t position = 0;
  {
    std::lock_guard lock(state.playback_session_lock);
    if (auto& session = state.playback_session) {
      // Zero stands for no usable position, so it does not overwrite the last one; a negative or
      // non-numeric value has become zero above.
      if (reported != 0) session->last_position_ticks = reported;
      position = session->last_position_ticks;
      if (session->stopped) {
        // The stop was already reported, so the first status after it just removes the session.
        state.playback_session.reset();
      } else if (ended) {
        session->stopped = true;
        send = Send::stop;
        copy = session;
      } else {
        // The cast drops fractions: 7.9 seconds count as 7 and are not enough, 8.0 are.
        const bool elapsed = std::chrono::duration_cast<std::chrono::seconds>(now - session->last_report_at) >=
                             kProgressEvery;
        // At most one of the three conditions holds, as they differ in the old and new playing
        // state. Pause and unpause go out at once, without regard to the interval.
        if (session->last_playing && playing && elapsed) event = "timeupdate";
        if (session->last_playing && !playing) event = "pause";
        if (!session->last_playing && playing) event = "unpause";
        if (event) {
          // Pause and unpause restart the interval as well: after an unpause at second 5, the next
          // "timeupdate" is due at second 13 at the earliest.
          session->last_report_at = now;
          session->last_playing = playing;
          send = Send::progress;
          copy = session;
        }
      }
    }
  }
  if (send == Send::stop) report_stopped(context.app, *copy, position);
  if (send == Send::progress) report_progress(context.app, *copy, position, event, !playing);
  if (!ended) return;
  {
    std::lock_guard lock(state.playback_confirmed_at_lock);
    auto& at = state.playback_confirmed_at;
    // An end within 4 seconds of the confirmation is not announced, though its stop report may
    // already be posted. The time is kept in that case, so a later status that still shows the end
    // can announce it; 3.9 seconds count as 3.
    if (!at || std::chrono::duration_cast<std::chrono::seconds>(now - *at) < kEndAnnouncedAfter) return;
    // Clearing the time makes the announcement happen once per confirmation, however many statuses
    // repeat the end.
    at.reset();
  }
  context.app.events().emit("jellyfin:playback-state", nlohmann::json{{"playing", false}});
  if (auto embed = embed_of(context)) embed->evaluate(playback_ended_script(std::nullopt));
}

}  // namespace zelmo::jellyfin

/*
 * Turns the page's marker titles into scripts, events and opened links. The prefix of a title
 * picks its handler. A play marker empties the piece list and runs the first script; a piece that
 * leaves the request unfinished runs the next-piece script, and the last one joins the list and
 * passes it through parsing and the server check to the events. One transfer thus spans many
 * calls, and the embed state holds its pieces between them, under their own lock. Links and
 * diagnostics are settled within a single call and do not touch that list.
 */
#include "jellyfin/title_signal.hpp"

#include <charconv>
#include <limits>
#include <optional>

#include "base/ascii_text.hpp"
#include "base/log.hpp"
#include "jellyfin/jellyfin_log.hpp"
#include "jellyfin/play_payload.hpp"
#include "platform/absolute_url.hpp"

namespace zelmo::jellyfin {

// Pieces of kTitlePieceUnits (900); a piece ends one unit early rather than
// after a high surrogate (0xD800 to 0xDBFF): the title would carry half a
// character, which arrives as U+FFFD.
const std::string_view kFirstTransferScript =
    "(function(){var v=window.__zelmoPendingPayload;if(!v){try{v=localStorage.getItem('zelmo_jf_pending')}catch(e){}}"
    "if(!v)return;try{localStorage.removeItem('zelmo_jf_pending')}catch(e){}window.__zelmoPendingPayload=v;var c=[];"
    "for(var i=0;i<v.length;){var j=Math.min(i+900,v.length),h=v.charCodeAt(j-1);"
    "if(j<v.length&&h>=55296&&h<=56319)j--;c.push(v.slice(i,j));i=j}"
    "window.__zelmoChunks=c;window.__zelmoChunkIndex=0;document.title='zelmo-jf:chunk:0/'+c.length+':'+c[0];})();";

// The position lives in the page, so the desktop sends no index. With three pieces, two runs show
// 1/3 and 2/3; a further run returns before it touches the title, so it causes no new signal.
const std::string_view kNextPieceScript =
    "(function(){var c=window.__zelmoChunks||[];var i=(window.__zelmoChunkIndex||0)+1;if(i>=c.length)return;"
    "window.__zelmoChunkIndex=i;document.title='zelmo-jf:chunk:'+i+'/'+c.length+':'+c[i];})();";

namespace {

constexpr std::string_view kPlay = "zelmo-jf:play:";
constexpr std::string_view kChunk = "zelmo-jf:chunk:";
constexpr std::string_view kOpen = "zelmo-jf:open:";
constexpr std::string_view kDiag = "zelmo-jf:diag:";

constexpr std::string_view kKnownSites[] = {"imdb.com", "thetvdb.com", "themoviedb.org", "trakt.tv"};

// `text` in double quotes as Some("..."), None when absent.
std::string optional_text(const std::optional<std::string>& text) {
  if (!text) return "None";
  std::string out = "Some(\"";
  // Quotes and backslashes gain a backslash, so that a value cannot seem to end early: a"b becomes
  // Some("a\"b"). The cast in the control character test matters where char is signed: UTF-8 bytes
  // from 0x80 up would be negative there and count as control characters.
  for (char c : *text) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (static_cast<unsigned char>(c) < 0x20) {
      out += base::escape_control_characters(std::string_view(&c, 1));
    } else {
      out += c;
    }
  }
  return out + "\")";
}

// Only reports the drop: `on_chunk` has emptied the list by then. No script follows, so the page
// is not asked for another piece and the transfer ends here.
void drop_transfer(const TitleChannel& channel, const std::string& why) {
  base::log_warn("[Jellyfin] Play payload transfer dropped: " + why);
  format_jellyfin_log_line(channel.state, "WARN", "Play payload transfer dropped: " + why);
}

// Takes the whole joined text, since a single piece is rarely valid JSON by itself. A request that
// fails to parse or names another server ends in the log, with no event sent.
void forward_play_request(const TitleChannel& channel, const std::string& joined) {
  auto payload = parse_play_payload_json(base::trim_ascii_space(joined));
  if (!payload) {
    base::log_error("[Jellyfin] Failed to parse play payload: " + payload.error());
    format_jellyfin_log_line(channel.state, "ERROR", "Failed to parse play payload: " + payload.error());
    return;
  }
  // The player would open whatever the page names, and the reports carry
  // the user's key to the host of this URL.
  if (!is_on_opened_server(channel.state, payload->url)) {
    base::log_warn("[Jellyfin] Refused play request for a URL off the Jellyfin server");
    format_jellyfin_log_line(channel.state, "WARN", "Refused play request for a URL off the Jellyfin server");
    return;
  }
  channel.events.emit("jellyfin:play", play_event_object(*payload));
  if (payload->diags)
    for (const auto& diagnostic : payload->diags->values) channel.events.emit("jellyfin:bridge-diagnostic", diagnostic);
  base::log_info("[Jellyfin] Play request forwarded to frontend");
  format_jellyfin_log_line(channel.state, "INFO",
                           "Play request forwarded to frontend: item_id=" + optional_text(payload->item_id) +
                               ", title=" + optional_text(payload->title));
}

void on_play_marker(const TitleChannel& channel) {
  format_jellyfin_log_line(channel.state, "INFO", "Play signal detected; requesting payload chunks");
  {
    // Frees what a transfer that stopped halfway left behind, without waiting for its successor's
    // piece 0. The inner block ends the lock before the script runs.
    std::lock_guard lock(channel.state.title_chunks_lock);
    channel.state.title_chunks.clear();
  }
  channel.view.evaluate(std::string(kFirstTransferScript));
}

void on_chunk(const TitleChannel& channel, std::string_view rest) {
  // Only the first colon separates header and piece, because the JSON in the piece has colons of
  // its own: `2/5:{"a":1}` gives index 2, count 5 and the piece `{"a":1}`. Without a colon the
  // whole text is the header and the piece is empty.
  const std::size_t colon = rest.find(':');
  const std::string_view header = rest.substr(0, colon);
  const std::string_view piece = colon == std::string_view::npos ? std::string_view() : rest.substr(colon + 1);
  const std::size_t slash = header.find('/');
  // An unreadable index counts as 0 and a missing or unreadable count as 1, so a header without
  // numbers is taken as a complete transfer of one piece.
  const std::uint64_t index = unsigned_decimal(header.substr(0, slash)).value_or(0);
  std::uint64_t count = 1;
  if (slash != std::string_view::npos) {
    std::string_view tail = header.substr(slash + 1);
    count = unsigned_decimal(tail.substr(0, tail.find('/'))).value_or(1);
  }
  std::optional<std::string> joined;
  std::optional<std::string> dropped;
  {
    std::lock_guard lock(channel.state.title_chunks_lock);
    auto& chunks = channel.state.title_chunks;
    if (index == 0) chunks.clear();
    std::size_t held = 0;
    // The slot about to be written is left out of the sum, so a piece that arrives twice replaces
    // its first copy and is counted once.
    for (std::size_t i = 0; i < chunks.size(); ++i)
      if (i != index) held += chunks[i].size();
    // Must come before the resize below: past this test the index is under a count of at most
    // 2048, so a title with a huge index cannot make the list grow to match, and index + 1 cannot
    // wrap.
    if (index >= count || count > kMaxTitleChunks) {
      dropped = "piece " + std::to_string(index) + " of " + std::to_string(count);
    } else if (held + piece.size() > kMaxTitleTransferBytes) {
      dropped = "more than " + std::to_string(kMaxTitleTransferBytes) + " bytes";
    } else {
      if (chunks.size() < index + 1) chunks.resize(index + 1);
      chunks[index] = std::string(piece);
      // Arrival of the highest index completes the request: 2/3 does, and 0/1 does at once. The
      // text is copied out under the lock, so that parsing and events can work on it after the
      // lock is gone.
      if (index + 1 >= count) {
        joined.emplace();
        for (const std::string& chunk : chunks) *joined += chunk;
      }
    }
    if (dropped) chunks.clear();
  }
  if (dropped) return drop_transfer(channel, *dropped);
  if (!joined) {
    channel.view.evaluate(std::string(kNextPieceScript));
    return;
  }
  forward_play_request(channel, *joined);
}

void on_open(const TitleChannel& channel, std::string_view rest) {
  const std::size_t colon = rest.find(':');
  if (colon == std::string_view::npos) return;
  const std::string url(base::trim_ascii_space(rest.substr(colon + 1)));
  if (!is_known_external_link(url)) {
    base::log_warn("[Jellyfin] Rejected external link with unsupported URL");
    // The page's text: escaped, so that it cannot write a line of its own.
    format_jellyfin_log_line(channel.state, "WARN",
                             "Rejected external link with unsupported URL: " + base::escape_control_characters(url));
    return;
  }
  format_jellyfin_log_line(channel.state, "INFO", "Opening external link: " + base::escape_control_characters(url));
  channel.view.open_link(url);
}

void on_diagnostic(const TitleChannel& channel, std::string_view rest) {
  // The byte limit is the length of the text itself and so never refuses it; the depth limit is
  // the one that bounds the parse. Text that fails to parse is dropped without a log line.
  auto value = base::parse_json(base::trim_ascii_space(rest), {.max_bytes = rest.size(), .max_depth = kMaxPayloadDepth});
  if (value) channel.events.emit("jellyfin:bridge-diagnostic", *value);
}

}  // namespace

std::optional<std::uint64_t> unsigned_decimal(std::string_view text) {
  // `from_chars` takes no plus sign, so one is removed first. It also reports overflow and stops
  // at the first other character, and the end check turns that stop into a refusal: "+12" gives
  // 12, while "12a", "-1", "++5" and "+" give nothing.
  if (text.starts_with('+')) text.remove_prefix(1);
  std::uint64_t n = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), n);
  if (text.empty() || ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return n;
}

void handle_jellyfin_title_signal(const TitleChannel& channel, std::string_view title) {
  // The play prefix, 14 bytes, is as short as any of the four, so a shorter title can match none
  // of them.
  if (title.size() < kPlay.size()) return;
  if (title.starts_with(kDiag)) return on_diagnostic(channel, title.substr(kDiag.size()));
  if (title.starts_with(kOpen)) return on_open(channel, title.substr(kOpen.size()));
  if (title.starts_with(kChunk)) return on_chunk(channel, title.substr(kChunk.size()));
  if (title.starts_with(kPlay)) return on_play_marker(channel);
}

bool is_known_external_link(std::string_view url) {
  auto parsed = platform::parse_absolute_url(url);
  if (!parsed || parsed->scheme != "https" || parsed->host.empty()) return false;
  std::string_view host = parsed->host;
  while (host.starts_with("www.")) host.remove_prefix(4);
  for (std::string_view site : kKnownSites) {
    if (host == site) return true;
    // The character before the suffix must be a dot, or a longer name that merely ends alike would
    // pass. For "m.imdb.com" it is at 10 - 8 - 1 = 1, a dot; for "notimdb.com" it is at 2, a "t",
    // and the host is refused.
    if (host.size() > site.size() && host.ends_with(site) && host[host.size() - site.size() - 1] == '.') return true;
  }
  return false;
}

bool is_on_opened_server(const JellyfinEmbedState& state, std::string_view url) {
  std::string origin;
  {
    std::lock_guard lock(state.server_origin_lock);
    origin = state.server_origin;
  }
  auto parsed = platform::parse_absolute_url(url);
  // Until a server origin is set, the empty origin refuses every URL. Otherwise the origins must
  // be equal as a whole; a matching host alone is not enough.
  return !origin.empty() && parsed && (parsed->scheme == "http" || parsed->scheme == "https") &&
         parsed->origin == origin;
}

}  // namespace zelmo::jellyfin

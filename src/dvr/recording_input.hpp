#pragma once
// The rules the recording task applies to its input before it starts
// ffmpeg: is the input an HLS playlist (from the URL when the URL tells),
// which reconnect arguments it gets, and which of the user's extra ffmpeg
// arguments it may pass. All pure; any thread may call them.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zelmo::dvr {

// What a verdict on the input rests on.
enum class StreamEvidence { url_extension, content_type, playlist_header, not_http, probe_failed };

// "url-extension", "content-type", "playlist-header", "not-http", "probe-failed".
std::string_view to_text(StreamEvidence evidence);

struct StreamKind {
  std::string evidence;        // why: "path contains .m3u8", "content-type '...'", ...
  std::uint64_t probe_ms = 0;  // how long the probe took; 0 when no request was made
  bool is_hls = false;
  StreamEvidence kind = StreamEvidence::url_extension;

  bool operator==(const StreamKind&) const = default;
};

// The verdict from the URL alone (letters compared in lower case, query and
// fragment cut off): ".m3u8" anywhere in it is HLS; a path ending in a media
// file extension is a direct stream ("path ends with .ts"); anything else
// has no verdict, and the stream probe decides.
std::optional<StreamKind> classify_stream_url(std::string_view url);

// The verdict in one line for the log: "hls via url-extension (path contains
// .m3u8)", "direct via probe-failed (probe timed out after 4s, 4001ms)".
std::string describe_stream_kind(const StreamKind& kind);

enum class ReconnectStrategy { auto_, aggressive, off };

// "auto", "aggressive", "off": the word logged and stored with a recording.
std::string_view to_text(ReconnectStrategy strategy);
// The setting `reconnect_strategy`, trimmed and in any letter case: "on",
// "always" and "aggressive" are aggressive, "off", "none" and "disabled"
// off, anything else auto.
ReconnectStrategy parse_reconnect_strategy(std::string_view text);

// ffmpeg's reconnect arguments for an http(s) input: none when off; a
// catch-up recording (a finite file) only reconnects on errors; a live one
// also reconnects a streamed input, and at its end unless auto meets HLS
// (whose playlist reload does that already). ffmpeg's own reconnects give up
// once their wait would pass `delay_max_seconds`.
inline constexpr int kReconnectDelayMaxSeconds = 5;
std::vector<std::string> reconnect_flags(ReconnectStrategy strategy, bool is_hls, bool catch_up,
                                         int delay_max_seconds = kReconnectDelayMaxSeconds);

// Why extra arguments were refused. The interface words its own message
// from the kind and the option.
struct ExtraArgsRefusal {
  enum class Kind { malformed, rejected, path_or_url };
  Kind kind = Kind::malformed;
  std::string option;   // the refused argument (rejected: its lower-cased name)
  std::string message;  // "line breaks are not allowed", "-t is managed by the app", ...
};

// "malformed", "rejected", "pathOrUrl": the interface's names of the kinds.
std::string_view to_text(ExtraArgsRefusal::Kind kind);

inline constexpr std::size_t kMaxExtraArgsBytes = 500;
inline constexpr std::size_t kMaxExtraArgs = 64;

// The user's extra ffmpeg arguments (settings `extra_input_args` and
// `extra_output_args`) as an argument list: split at white space, with
// single or double quotes joining (no escapes). Refused: more than 500
// bytes, a line break, an open quote, more than 64 arguments, an option the
// recorder sets itself (-i, -y, -n, -t, -to, -stats, -progress; also as
// "-T=60"), and an argument that is a path or a link on its own (it would
// become an extra input or output).
std::expected<std::vector<std::string>, ExtraArgsRefusal> split_extra_args(std::string_view text);

// `split_extra_args` for a recording: a refused setting is logged as
// "[DVR Recorder] Ignoring {setting} from settings: {reason}" and dropped
// whole, so the recording runs without it.
std::vector<std::string> split_recorder_extra_args(std::string_view setting, std::string_view text);

}  // namespace zelmo::dvr

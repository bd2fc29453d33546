#pragma once
// A streaming M3U playlist parser: the body is fed in chunks as it arrives,
// entries come out through a callback as soon as their stream line is read,
// so a playlist of any length needs only one line of buffer.
//
// Understood lines: the `#EXTM3U` header with its attributes (the guide URL
// in `url-tvg` or `x-tvg-url`), `#EXTINF` (duration, attributes, display
// name after the first comma outside quotes), `#EXTGRP` (group of the entry
// when it has no `group-title`) and `#EXTVLCOPT` (user agent and referrer).
// Other comment lines are ignored. An entry that cannot be used (no stream
// line, no name, a stream line that is not a URL) is skipped and counted.

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zelmo::sync {

using M3uAttributes = std::vector<std::pair<std::string, std::string>>;  // keys in lower case

struct M3uEntry {
  double duration = -1;
  std::string name;
  std::string url;
  std::string tvg_id;
  std::string tvg_name;
  std::string tvg_logo;
  std::string group;
  std::string catchup;
  std::string catchup_source;
  std::optional<int> catchup_days;
  // Days of archive from `tvg-rec` or `timeshift`.
  std::optional<int> archive_days;
  std::string user_agent;
  std::string referrer;
};

// One `#EXTINF` line taken apart (the text after "#EXTINF:").
struct ExtinfLine {
  double duration = -1;
  M3uAttributes attributes;
  std::string name;  // trimmed; attributes written after the name are taken out of it
  bool has_comma = false;
};
ExtinfLine parse_extinf(std::string_view text);

// `key="value"` pairs of a header or directive line; quotes may be double or
// single or absent, blanks around '=' are allowed.
M3uAttributes parse_attributes(std::string_view text);

// How the bytes of a playlist are read. Playlists carry no declaration of
// their encoding; most are UTF-8, old Western European ones windows-1252
// (or ISO-8859-1, its subset). One encoding holds for the whole body, chosen
// from the text after its first non-ASCII byte (everything before is ASCII,
// the same in both):
// - a byte-order mark at the very start: UTF-8;
// - else the first `kPlaylistSniffBytes` from that byte are weighed: more
//   invalid UTF-8 sequences than valid multi-byte ones make the body
//   windows-1252, so that its accented names are not lost; otherwise it is
//   UTF-8 and an invalid sequence is damage, shown as U+FFFD. A UTF-8 body
//   with a name cut inside a character stays UTF-8 (a body switched to
//   windows-1252 at its first bad byte would garble every later name).
// A sequence cut off by the end of the window is not weighed, so that the
// choice does not depend on how the body arrives in pieces.
enum class PlaylistEncoding { utf8, windows_1252 };
inline constexpr std::size_t kPlaylistSniffBytes = 64 * 1024;
// `window`: the body from its first non-ASCII byte, at most
// `kPlaylistSniffBytes` of it; `at_start`: that byte is the body's first.
PlaylistEncoding choose_playlist_encoding(std::string_view window, bool at_start);

// A whole playlist body as UTF-8, read by the rule above (the local file
// read; the parser applies the same rule as the body streams in).
std::string decode_playlist_text(std::string_view bytes);

class M3uParser {
 public:
  using EntrySink = std::function<void(M3uEntry&&)>;
  explicit M3uParser(EntrySink sink);

  // Answers false once the body has shown that it is not a playlist; later
  // chunks are then ignored. Lines end at LF, CR or CR LF, also mixed in one
  // body and with a CR LF split between chunks.
  bool feed(std::string_view chunk);
  // The end of the body: reads the last line. Answers whether the body was a
  // playlist (a header or an `#EXTINF` line before any other content).
  bool finish();

  const M3uAttributes& header() const { return header_; }
  // `url-tvg`, else `x-tvg-url` of the header.
  std::optional<std::string> epg_url() const;
  std::size_t entries() const { return entries_; }
  std::size_t skipped() const { return skipped_; }

 private:
  enum class Kind { undecided, playlist, not_playlist };
  // Cuts `chunk` into lines; `ascii`: it is known to hold no byte above 0x7F.
  void split(std::string_view chunk, bool ascii);
  // Chooses the encoding from `sniff_` and reads what it holds.
  void decide_encoding();
  // `ascii`: the line is known to hold no byte above 0x7F.
  void line(std::string_view raw, bool ascii);
  void directive(std::string_view text);
  void stream_line(std::string_view text);
  void skip_pending();
  void start_entry();

  EntrySink sink_;
  Kind kind_ = Kind::undecided;
  std::string partial_;
  bool first_line_ = true;
  bool fed_ = false;             // any byte of the body arrived
  bool skip_line_feed_ = false;  // the last chunk ended in a CR
  // Unset while the body has been ASCII; until then the text from its first
  // non-ASCII byte waits in `sniff_` for the encoding to be chosen.
  std::optional<PlaylistEncoding> encoding_;
  std::string sniff_;
  bool sniff_at_start_ = false;  // the body began with `sniff_`
  bool discarding_ = false;  // inside a line that passed the length limit
  M3uAttributes header_;
  // The entry being read; reused from entry to entry, so its texts keep
  // their buffers when the sink copies rather than moves them.
  M3uEntry entry_;
  bool pending_ = false;
  std::string next_group_;
  std::string next_user_agent_;
  std::string next_referrer_;
  std::size_t entries_ = 0;
  std::size_t skipped_ = 0;
};

}  // namespace zelmo::sync

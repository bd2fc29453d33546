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

// `text` with every invalid UTF-8 sequence replaced by U+FFFD.
std::string to_valid_utf8(std::string_view text);

class M3uParser {
 public:
  using EntrySink = std::function<void(M3uEntry&&)>;
  explicit M3uParser(EntrySink sink);

  // Answers false once the body has shown that it is not a playlist; later
  // chunks are then ignored.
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

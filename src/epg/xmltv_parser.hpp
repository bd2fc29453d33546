#pragma once
// The XMLTV streaming parser: reads a guide feed in one pass, keeps the
// feed's channels, matches every programme to the library's channels and
// hands the matched rows to a sink in batches.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "base/byte_reader.hpp"
#include "epg/channel_matching.hpp"
#include "epg/xml_tokenizer.hpp"

namespace zelmo::epg {

// The byte sources a parse reads from.
using base::ByteReader;
using base::FileReader;
using base::GzipAutoReader;
using base::MemoryReader;
using base::ReadResult;

inline constexpr std::size_t kProgramBatchSize = 25'000;
inline constexpr std::uint64_t kProgressInterval = 125'000;

struct ProgramRow {
  std::string stream_id;  // the XMLTV channel id until matched, then the stream id
  std::string title;
  std::string start;
  std::string end;
  std::optional<std::string> subtitle;
  std::optional<std::string> description;
};

struct EpgChannel {
  std::string id;
  std::string display_name;
  std::optional<std::string> icon_url;
};

struct XmltvParseOutcome {
  std::vector<EpgChannel> channels;
  std::uint64_t total_programs = 0;
  std::uint64_t matched_programs = 0;
  std::uint64_t unmatched_channels = 0;
  std::uint64_t matched_channels = 0;
  // Programmes and channels lost to damaged markup (a raw '<' in a title,
  // say); reading went on at the next programme or channel.
  std::uint64_t damaged_elements = 0;
  // Programmes left out because their start or stop could not be read.
  std::uint64_t skipped_programs = 0;
  // Set when the feed could not be read to its end (bad markup, a cut or
  // corrupt stream, a feed beyond the limits, an encoding not supported, a
  // document that is not a guide): the counts and rows cover only what came
  // before, and the caller should keep its existing guide.
  std::optional<std::string> error;
  // Set when parts of the feed were left out (the two counts above), for
  // the user to hear with the result.
  std::optional<std::string> warning;
};

struct SourceLookup {
  std::string source_id;
  ChannelLookup lookup;
  bool advanced_matching = false;
};

struct SourceMatchStats {
  std::uint64_t matched_programs = 0;
  std::unordered_set<std::string> matched_streams;
};

struct XmltvMultiParseOutcome {
  std::vector<EpgChannel> channels;
  std::unordered_map<std::string, SourceMatchStats> per_source;
  std::uint64_t total_programs = 0;
  std::uint64_t damaged_elements = 0;
  std::uint64_t skipped_programs = 0;
  std::optional<std::string> error;
  std::optional<std::string> warning;
};

using ProgramBatch = std::vector<ProgramRow>;
// Takes a full batch; false when it can take no more, which ends the run.
using BatchSink = std::function<bool(ProgramBatch)>;
using SourceBatchSink = std::function<bool(const std::string& source_id, ProgramBatch)>;
using ProgressFn = std::function<void(std::uint64_t total, std::uint64_t matched)>;
using ProgrammeHook = std::function<void(const ProgramRow&)>;
using MatchHook = std::function<void(const std::string& stream_id, const std::string& channel_id)>;

enum class ParserLogLevel { info, warning };
using ParserLog = std::function<void(ParserLogLevel, const std::string&)>;

struct XmltvParseOptions {
  XmlLimits xml;
  // What one run may hold at once (channels, display names, unmatched ids,
  // the rows of the batches in hand); a feed that needs more stops the run.
  std::size_t max_held_bytes = std::size_t{512} << 20;
  ParserLog log;
};

XmltvParseOutcome parse_xmltv_stream(ByteReader& reader, ChannelLookup lookup, bool advanced_matching,
                                     const BatchSink& sink, const ProgressFn& progress,
                                     const XmltvParseOptions& options = {});

XmltvMultiParseOutcome parse_xmltv_multi(ByteReader& reader, std::vector<SourceLookup> sources,
                                         const SourceBatchSink& sink, const ProgressFn& progress,
                                         const ProgrammeHook& on_programme = {}, const MatchHook& on_match = {},
                                         const XmltvParseOptions& options = {});

// One library channel a matched programme fills: `source` is the position
// of its source among the distinct source ids of the run, in the order they
// first appear in `sources`.
struct ProgrammeRoute {
  std::size_t source = 0;
  std::string stream_id;
};
// Takes a matched programme once (times normalised, `stream_id` still the
// feed's channel id) with every channel it fills; false ends the run.
using RoutedProgrammeSink = std::function<bool(ProgramRow&& programme, const std::vector<ProgrammeRoute>& routes)>;

// `parse_xmltv_multi` for a caller that keeps each programme once however
// many sources it fills: nothing is copied per source and no batches are
// held by the parser; the counts and the match hook are as there.
XmltvMultiParseOutcome parse_xmltv_multi_routed(ByteReader& reader, std::vector<SourceLookup> sources,
                                                const RoutedProgrammeSink& sink, const ProgressFn& progress,
                                                const MatchHook& on_match = {}, const XmltvParseOptions& options = {});

}  // namespace zelmo::epg

/*
 * Pulls a guide feed through an XML tokenizer and turns its events into channels and matched
 * programme rows. run_document moves the bytes; the tokenizer calls back into XmltvEvents, which
 * collects the open channel or programme and passes a finished programme with readable times to
 * the subclass's close_programme. There it is looked up by channel id and sent on to a sink.
 * Display names join the lookup at the first such programme, so a channel must come before it to
 * be matched by name. finish runs last, since it delivers what is still batched and moves the
 * results out.
 */
#include "epg/xmltv_parser.hpp"

#include <utility>

#include "epg/feed_text_reader.hpp"
#include "epg/unicode_text.hpp"
#include "epg/xmltv_time.hpp"

namespace zelmo::epg {
namespace {

// Cuts at the first colon, so "x:programme" and "programme" are handled alike whatever prefix the
// feed uses.
std::string_view local_name(std::string_view name) {
  std::size_t colon = name.find(':');
  return colon == std::string_view::npos ? name : name.substr(colon + 1);
}

// An estimate from string sizes, not capacities. It has to give the same number when a row is
// added and when its batch is released, so rows must not change while they sit in a batch.
std::size_t row_bytes(const ProgramRow& row) {
  return sizeof(ProgramRow) + row.stream_id.size() + row.title.size() + row.start.size() + row.end.size() +
         (row.subtitle ? row.subtitle->size() : 0) + (row.description ? row.description->size() : 0);
}

std::size_t batch_bytes(const ProgramBatch& batch) {
  std::size_t total = 0;
  for (const ProgramRow& row : batch) total += row_bytes(row);
  return total;
}

// A batch gets its room for a full batch with its first row, so a source
// that receives nothing costs nothing.
void push_row(ProgramBatch& batch, ProgramRow&& row) {
  // The empty batch swapped in after a delivery has no capacity either, so it reserves again with
  // its next row.
  if (batch.capacity() == 0) batch.reserve(kProgramBatchSize);
  batch.push_back(std::move(row));
}

std::string count_of(std::uint64_t n, std::string_view one, std::string_view many) {
  return std::to_string(n) + " " + std::string(n == 1 ? one : many);
}

// With damaged 2 and skipped 1 the text ends in "2 damaged entries and 1 programme whose time
// could not be read"; with both at zero there is no warning.
std::optional<std::string> skipped_warning(std::uint64_t damaged, std::uint64_t skipped) {
  std::string parts;
  if (damaged > 0) parts = count_of(damaged, "damaged entry", "damaged entries");
  if (skipped > 0) {
    if (!parts.empty()) parts += " and ";
    parts += count_of(skipped, "programme whose time could not be read", "programmes whose times could not be read");
  }
  if (parts.empty()) return std::nullopt;
  return "The guide was read without " + parts;
}

// The event machine both parsers share: channels, display names and the
// programme being read. What happens to a closed programme is theirs.
class XmltvEvents : public XmlEventHandler {
 public:
  XmltvEvents(const XmltvParseOptions& options, bool use_display_names)
      : options_(options), use_display_names_(use_display_names) {}

  // Has to run before the first event, or stop() has no tokenizer to act on. The pointer is to a
  // local of run_document, so it must not be used once that has returned.
  void attach(XmlTokenizer& tokenizer) { tokenizer_ = &tokenizer; }

  void start_element(std::string_view name, const XmlAttributes& attributes, bool empty) override {
    std::string_view local = local_name(name);
    // Only the first element is tested as the root. It returns here either way, so the root itself
    // opens no channel or programme.
    if (!root_seen_) [[unlikely]] {
      root_seen_ = true;
      if (local != "tv") refuse_root(name);
      return;
    }
    // While a channel is open, other elements are ignored, a programme included; only the
    // channel's end tag or damaged() leaves this state.
    if (in_channel_) {
      if (local == "display-name") {
        if (!empty) {
          display_name_buffer_.clear();
          channel_element_ = ChannelElement::display_name;
        }
      } else if (local == "icon") {
        // The first icon with a src is kept; later ones do not replace it.
        if (!channel_icon_ && attributes.get("src", scratch_)) channel_icon_ = scratch_;
        if (!empty) channel_element_ = ChannelElement::icon;
      }
      return;
    }
    // An empty element opens nothing here, so a programme without content is neither counted nor
    // reported as skipped, and an empty title leaves an earlier one in place.
    if (empty) return;
    if (local == "programme") {
      ProgramRow row;
      // An unreadable start leaves stop unread, which does no harm: such a row is only counted as
      // skipped when it closes.
      bool readable = read_time(attributes, "start", row.start) && read_time(attributes, "stop", row.end);
      if (attributes.get("channel", scratch_)) row.stream_id = scratch_;
      programme_ = std::move(row);  // one still open is dropped uncounted
      programme_readable_ = readable;
    } else if (local == "title") {
      open_text(TextTarget::title);
    } else if (local == "sub-title") {
      open_text(TextTarget::subtitle);
    } else if (local == "desc") {
      open_text(TextTarget::description);
    } else if (local == "channel") {
      // damaged() leaves the fields of a lost channel as they were, so they are cleared here;
      // otherwise its id or names would pass to this channel.
      channel_id_.reset();
      channel_name_.reset();
      channel_icon_.reset();
      channel_names_.clear();
      channel_element_ = ChannelElement::none;
      if (attributes.get("id", scratch_)) channel_id_ = scratch_;
      in_channel_ = true;
    }
  }

  void end_element(std::string_view name) override {
    std::string_view local = local_name(name);
    if (in_channel_) {
      if (local == "display-name") {
        // The view points into the buffer, so the name is copied out below. The first name that is
        // not blank becomes the one shown, and that one and the later ones are kept for matching.
        std::string_view trimmed = trim_unicode_whitespace(display_name_buffer_);
        if (!trimmed.empty()) {
          if (!channel_name_) channel_name_ = std::string(trimmed);
          channel_names_.emplace_back(trimmed);
        }
        channel_element_ = ChannelElement::none;
      } else if (local == "icon") {
        if (channel_element_ == ChannelElement::icon) channel_element_ = ChannelElement::none;
      } else if (local == "channel") {
        close_channel();
      }
      return;
    }
    if (local == "title") {
      // A repeated title, sub-title or desc replaces the one before, so the last in the programme
      // wins, unlike a channel's name and icon, where the first does.
      close_text([](ProgramRow& row, std::string&& text) { row.title = std::move(text); });
    } else if (local == "sub-title") {
      close_text([](ProgramRow& row, std::string&& text) { row.subtitle = std::move(text); });
    } else if (local == "desc") {
      close_text([](ProgramRow& row, std::string&& text) { row.description = std::move(text); });
    } else if (local == "programme" && programme_) {
      // The programme is taken out and the slot emptied before the subclass runs, so a stray
      // second end tag finds nothing to close.
      ProgramRow row = std::move(*programme_);
      programme_.reset();
      if (programme_readable_)
        close_programme(std::move(row));
      else
        ++skipped_programs_;
    }
  }

  // True just when text() and cdata() have a buffer to fill; the three conditions must be changed
  // together.
  bool wants_text() const override {
    return (in_channel_ && channel_element_ == ChannelElement::display_name) || text_target_ != TextTarget::none;
  }

  // Text is appended, not assigned, so an element whose content comes in several pieces, plain or
  // CDATA, ends up whole in one buffer.
  void text(std::string_view text) override {
    if (in_channel_ && channel_element_ == ChannelElement::display_name)
      append_bounded(display_name_buffer_, text, options_.xml.max_text_bytes);
    else if (text_target_ != TextTarget::none)
      append_bounded(text_buffer_, text, options_.xml.max_text_bytes);
  }

  void cdata(std::string_view text) override {
    if (text_target_ != TextTarget::none)
      append_bounded(text_buffer_, text, options_.xml.max_text_bytes);
    else if (in_channel_ && channel_element_ == ChannelElement::display_name)
      append_bounded(display_name_buffer_, text, options_.xml.max_text_bytes);
  }

  // Drops the open programme or channel and counts one, whether or not something was open. The
  // text buffers may keep old content, since the next start tag clears them.
  void damaged() override {
    ++damaged_elements_;
    programme_.reset();
    text_target_ = TextTarget::none;
    in_channel_ = false;
    channel_element_ = ChannelElement::none;
  }

  // Empties the list, so it is for finish to call, once.
  std::vector<EpgChannel> take_channels() { return std::move(channels_); }
  // Why the events ended the run early, if they did.
  const std::optional<std::string>& stop_error() const { return stop_error_; }

  // What was left out of the feed, for the outcome.
  template <class Outcome>
  void report_skipped(Outcome& outcome) const {
    // A template because the two outcome types share these field names but no base class.
    outcome.damaged_elements = damaged_elements_;
    outcome.skipped_programs = skipped_programs_;
    outcome.warning = skipped_warning(damaged_elements_, skipped_programs_);
    if (outcome.warning) log(ParserLogLevel::warning, "[EPG] " + *outcome.warning);
  }

 protected:
  virtual void close_programme(ProgramRow&& row) = 0;

  // The log is optional, and calling an empty std::function would throw.
  void log(ParserLogLevel level, const std::string& line) const {
    if (options_.log) options_.log(level, line);
  }

  void stop() {
    if (tokenizer_ != nullptr) tokenizer_->stop();
  }

  // Keeps what the run holds within its bound; past it the run stops.
  bool hold(std::size_t bytes) {
    // Counted before the test and left counted on failure. A total exactly at the limit still
    // passes; one byte more records the error and stops the tokenizer, and the caller must then
    // give up its own work too.
    held_ += bytes;
    if (held_ <= options_.max_held_bytes) return true;
    stop_with("the feed needs more than " + std::to_string(options_.max_held_bytes) +
              " bytes of channels and programme rows at once");
    return false;
  }
  // Never takes off more than is held, so the unsigned total cannot wrap round to a huge value.
  void release(std::size_t bytes) { held_ -= std::min(held_, bytes); }

  // A reference: the caller's options have to outlive the parse.
  const XmltvParseOptions& options_;
  const bool use_display_names_;
  // Filled as channels close, and only with use_display_names_ set; the subclass reads it once, at
  // its first programme.
  DisplayNameMap display_names_;

 private:
  enum class ChannelElement { none, display_name, icon };
  enum class TextTarget { none, title, subtitle, description };

  void stop_with(std::string error) {
    // The first reason is kept, so a later failure cannot hide what really ended the run.
    if (!stop_error_) stop_error_ = std::move(error);
    stop();
  }

  // A web page (an error or log-in page served in place of the guide) is
  // refused at its root rather than read as a guide without channels.
  [[gnu::cold]] void refuse_root(std::string_view name) {
    stop_with("The guide is not an XMLTV feed (it starts with <" + printable_ascii(name, 64) + ">)");
  }

  // A time attribute into `out`: false when it is there but cannot be read.
  // One that is absent, or whose value cannot be resolved, stays empty.
  bool read_time(const XmlAttributes& attributes, std::string_view name, std::string& out) {
    // A blank value converts to an empty string, so it counts as readable and leaves the time
    // empty, just like a missing attribute.
    if (!attributes.get(name, scratch_)) return true;
    std::optional<std::string> iso = xmltv_time_to_iso(scratch_);
    if (!iso) return false;
    out = std::move(*iso);
    return true;
  }

  // Opens even when no programme is open; close_text then throws the text away. Clearing here
  // keeps text from an unfinished element out of this one.
  void open_text(TextTarget target) {
    text_target_ = target;
    text_buffer_.clear();
  }

  template <class Assign>
  void close_text(Assign assign) {
    if (programme_) {
      assign(*programme_, std::move(text_buffer_));
      // A moved-from string has an unspecified value, so a fresh one is put in its place.
      text_buffer_ = std::string();
    }
    text_target_ = TextTarget::none;
  }

  void close_channel() {
    in_channel_ = false;
    // A channel without an id or without a name that is not blank is left out, and no counter
    // records it.
    if (!channel_id_ || !channel_name_) return;
    std::size_t bytes = sizeof(EpgChannel) + channel_id_->size() + channel_name_->size() +
                        (channel_icon_ ? channel_icon_->size() : 0);
    if (use_display_names_) {
      // A later channel with the same name takes the name over.
      for (const std::string& name : channel_names_) {
        register_display_name(display_names_, name, *channel_id_);
        // An estimate of what the name map takes up. The name "News" with the id "n1" adds 2 * (4
        // + 2) + 64 = 76 bytes.
        bytes += 2 * (name.size() + channel_id_->size()) + 64;
      }
    }
    // Past the limit the channel is not listed; hold has already recorded the error and stopped
    // the run.
    if (!hold(bytes)) return;
    channels_.push_back(EpgChannel{*channel_id_, *channel_name_, channel_icon_});
  }

  XmlTokenizer* tokenizer_ = nullptr;
  // Receives one attribute value at a time; the next get overwrites it, so a value that is needed
  // later is copied out first.
  std::string scratch_;

  bool in_channel_ = false;
  std::optional<std::string> channel_id_;
  std::optional<std::string> channel_name_;
  std::optional<std::string> channel_icon_;
  std::vector<std::string> channel_names_;
  std::string display_name_buffer_;
  ChannelElement channel_element_ = ChannelElement::none;

  bool root_seen_ = false;
  std::optional<ProgramRow> programme_;
  bool programme_readable_ = true;
  TextTarget text_target_ = TextTarget::none;
  std::string text_buffer_;

  std::vector<EpgChannel> channels_;
  // Bytes held by channels, unmatched ids and batched rows together. Only the rows are given back,
  // when their batch goes out.
  std::size_t held_ = 0;
  std::optional<std::string> stop_error_;
  std::uint64_t damaged_elements_ = 0;
  std::uint64_t skipped_programs_ = 0;
};

// Reads the whole stream into the tokenizer; answers the reason when the
// document could not be read to its end.
std::optional<std::string> run_document(ByteReader& reader, XmltvEvents& events, const XmltvParseOptions& options) {
  FeedTextReader text(reader);
  // start() comes first because the tokenizer is built with the encoding the reader reports.
  if (std::optional<std::string> error = text.start()) return error;
  XmlTokenizer tokenizer(events, options.xml, text.encoding(), {"programme", "channel"});
  events.attach(tokenizer);
  std::optional<std::string> read_error;
  // Ends when the tokenizer is done, which is also how a stop() from the events gets out of the
  // loop.
  while (!tokenizer.done()) {
    // The reader fills the tokenizer's own buffer and commit tells how much of it is new, so the
    // three calls have to stay in this order.
    std::span<char> room = tokenizer.prepare();
    ReadResult r = text.read(room);
    if (r.error) {
      read_error = std::move(r.error);
      break;
    }
    // Zero bytes without an error is the end of the input. finish() is called only here, so a
    // failed read is reported as such and not as a document cut short.
    if (r.size == 0) {
      tokenizer.finish();
      break;
    }
    tokenizer.commit(r.size);
  }
  // A read error comes first, then the events' own reason, then the tokenizer's. A sink that ends
  // the run sets no reason in the events.
  if (read_error) return read_error;
  if (events.stop_error()) return events.stop_error();
  if (!tokenizer.error().empty()) return tokenizer.error();
  return std::nullopt;
}

// Source and target are the same string. That works because normalize_iso_time_into has read the
// whole text before it writes the result.
void normalize_times(ProgramRow& row) {
  // In place: a text that cannot be parsed stays as it is.
  normalize_iso_time_into(row.start, row.start);
  normalize_iso_time_into(row.end, row.end);
}

// Matches against one lookup and writes one row per matched stream into one batch. It keeps
// references to the sink and the progress function, which have to outlive it.
class SingleSourceEvents final : public XmltvEvents {
 public:
  SingleSourceEvents(ChannelLookup lookup, bool advanced_matching, const BatchSink& sink, const ProgressFn& progress,
                     const XmltvParseOptions& options)
      : XmltvEvents(options, advanced_matching),
        lookup_(std::move(lookup)),
        sink_(sink),
        progress_(progress) {}

  void finish(XmltvParseOutcome& outcome) {
    // The last, partly filled batch. The sink's answer no longer matters, as the run is over.
    // After the memory limit stopped the run, the rows gathered so far still go out here.
    if (!batch_.empty() && sink_) sink_(std::move(batch_));
    outcome.channels = take_channels();
    outcome.total_programs = total_;
    outcome.matched_programs = matched_;
    // The two counts measure different things: distinct feed ids without a match, and distinct
    // stream ids that received a row.
    outcome.unmatched_channels = unmatched_.size();
    outcome.matched_channels = matched_streams_.size();
    report_skipped(outcome);
    log(ParserLogLevel::info, "[EPG] Parser finished: " + std::to_string(outcome.total_programs) + " programs, " +
                                  std::to_string(outcome.matched_programs) + " matched, " +
                                  std::to_string(outcome.unmatched_channels) + " unmatched channels, " +
                                  std::to_string(outcome.matched_channels) + " matched channels");
  }

 protected:
  void close_programme(ProgramRow&& programme) override {
    if (stopped_) return;
    ++total_;
    // Done once, before the first lookup. Later the lookup must stay as it is, because
    // cached_streams_ points into it.
    if (use_display_names_ && !merged_) {
      lookup_ = merge_display_names(std::move(lookup_), display_names_);
      merged_ = true;
    }
    const std::vector<std::string>* streams = find(programme.stream_id);
    if (streams != nullptr) {
      ++matched_;
      normalize_times(programme);
      for (std::size_t i = 0; i < streams->size(); ++i) {
        const std::string& stream_id = (*streams)[i];
        matched_streams_.insert(stream_id);
        // The last stream takes the programme itself and the others get copies, so three streams
        // cost two copies. After that pass the programme must not be read again.
        ProgramRow row = i + 1 == streams->size() ? std::move(programme) : programme;
        row.stream_id = stream_id;
        if (!append(std::move(row))) return;
      }
    } else if (unmatched_.insert(programme.stream_id).second) {
      // Only the first sight of an unmatched id is charged; repeats add no memory.
      if (!hold(programme.stream_id.size() + 48)) return;
    }
    // Reports at 125,000, 250,000 and so on, counting unmatched programmes too; one that ends the
    // run returns before this.
    if (total_ % kProgressInterval == 0 && progress_) progress_(total_, matched_);
  }

 private:
  // Programmes come grouped by channel, so the last answer usually serves
  // the next programme too and spares a normalisation when it missed.
  const std::vector<std::string>* find(const std::string& channel) {
    // The flag is needed because the cached name starts out empty, and a programme without a
    // channel attribute has an empty id that would equal it before a lookup was made. A null
    // answer is cached like a hit.
    if (!cache_valid_ || channel != cached_channel_) {
      cached_streams_ = find_channel_streams(lookup_, channel);
      cached_channel_ = channel;
      cache_valid_ = true;
    }
    return cached_streams_;
  }

  bool append(ProgramRow&& row) {
    // Measured before the move, which takes the strings out of the row.
    std::size_t bytes = row_bytes(row);
    push_row(batch_, std::move(row));
    // The row is already in the batch at this point, so finish still delivers it.
    if (!hold(bytes)) {
      stopped_ = true;
      return false;
    }
    if (batch_.size() < kProgramBatchSize) return true;
    // Has to come before the batch is handed over, while its rows can still be measured. It gives
    // back what hold added for them.
    release(batch_bytes(batch_));
    bool more = sink_ ? sink_(std::exchange(batch_, ProgramBatch{})) : true;
    if (more) return true;
    log(ParserLogLevel::warning, "Batch sink stopped, stopping parser");
    stopped_ = true;
    stop();
    return false;
  }

  ChannelLookup lookup_;
  const BatchSink& sink_;
  const ProgressFn& progress_;
  ProgramBatch batch_;
  bool merged_ = false;
  bool stopped_ = false;
  std::uint64_t total_ = 0;
  std::uint64_t matched_ = 0;
  std::unordered_set<std::string> unmatched_;
  std::unordered_set<std::string> matched_streams_;
  bool cache_valid_ = false;
  std::string cached_channel_;
  const std::vector<std::string>* cached_streams_ = nullptr;
};

using SourceStream = ProgrammeRoute;
using CombinedLookup = TextMap<std::vector<SourceStream>>;

// One source that wants display names is enough to collect them for the run; build_combined then
// applies them per source.
bool any_advanced(const std::vector<SourceLookup>& sources) {
  for (const SourceLookup& s : sources)
    if (s.advanced_matching) return true;
  return false;
}

// Matches one feed against several sources at once. Matched programmes go out either as copied
// rows in a batch per source or, when `routed` is set, once with the list of streams they fill.
class MultiSourceEvents final : public XmltvEvents {
 public:
  // The base class is initialised first, so any_advanced still sees the full list before it is
  // moved into sources_.
  MultiSourceEvents(std::vector<SourceLookup> sources, const SourceBatchSink& sink, const ProgressFn& progress,
                    const ProgrammeHook& on_programme, const MatchHook& on_match, const XmltvParseOptions& options,
                    const RoutedProgrammeSink* routed = nullptr)
      : XmltvEvents(options, any_advanced(sources)),
        sources_(std::move(sources)),
        sink_(sink),
        routed_(routed),
        progress_(progress),
        on_programme_(on_programme),
        on_match_(on_match) {
    // One batch and one set of counts per distinct source id.
    for (const SourceLookup& source : sources_) {
      // A repeated id shares the place of the first: a, b, a gives a index 0 and b index 1, and
      // the third source adds to 0. ids_, batches_ and stats_ all use this index.
      if (index_.contains(source.source_id)) continue;
      index_.emplace(source.source_id, ids_.size());
      ids_.push_back(source.source_id);
    }
    batches_.resize(ids_.size());
    stats_.resize(ids_.size());
  }

  void finish(XmltvMultiParseOutcome& outcome) {
    // Delivers the partial batches, also of the other sources when one sink ended the run. In
    // routed mode they are empty and nothing is sent.
    for (std::size_t i = 0; i < ids_.size(); ++i)
      if (!batches_[i].empty() && sink_) sink_(ids_[i], std::move(batches_[i]));
    outcome.channels = take_channels();
    outcome.total_programs = total_;
    for (std::size_t i = 0; i < ids_.size(); ++i) outcome.per_source.emplace(ids_[i], std::move(stats_[i]));
    report_skipped(outcome);
    log(ParserLogLevel::info, "[EPG] Multi-source parser finished: " + std::to_string(total_) + " programs, " +
                                  std::to_string(matched_) + " total matched");
  }

 protected:
  void close_programme(ProgramRow&& programme) override {
    if (stopped_) return;
    ++total_;
    // The hook sees a programme before matching, matched or not, with the feed's channel id and
    // with times not yet normalised.
    if (on_programme_) on_programme_(programme);
    if (!merged_) build_combined();
    const std::vector<SourceStream>* pairs = find(programme.stream_id);
    if (pairs != nullptr) {
      ++matched_;
      normalize_times(programme);
      if (routed_ != nullptr) {
        // Counts and hook come before the sink, because the programme is moved into it. A
        // programme the sink refuses is therefore counted as well.
        for (const SourceStream& pair : *pairs) {
          SourceMatchStats& stats = stats_[pair.source];
          ++stats.matched_programs;
          stats.matched_streams.insert(pair.stream_id);
          if (on_match_) on_match_(pair.stream_id, programme.stream_id);
        }
        if (!(*routed_)(std::move(programme), *pairs)) {
          log(ParserLogLevel::warning, "Programme sink stopped, stopping parser");
          stopped_ = true;
          stop();
          return;
        }
        if (total_ % kProgressInterval == 0 && progress_) progress_(total_, matched_);
        return;
      }
      // A copy, because the last pass below moves the programme away while the match hook still
      // needs the feed's id.
      const std::string channel_id = programme.stream_id;
      for (std::size_t i = 0; i < pairs->size(); ++i) {
        const SourceStream& pair = (*pairs)[i];
        ProgramRow row = i + 1 == pairs->size() ? std::move(programme) : programme;
        row.stream_id = pair.stream_id;
        bool more = append(pair.source, std::move(row));
        SourceMatchStats& stats = stats_[pair.source];
        // Counted per stream, while matched_ counts per programme: one that fills two streams of a
        // source adds 2 here and 1 there.
        ++stats.matched_programs;
        stats.matched_streams.insert(pair.stream_id);
        if (on_match_) on_match_(pair.stream_id, channel_id);
        if (!more) {
          log(ParserLogLevel::warning, "Batch sink stopped for source " + ids_[pair.source] + ", stopping parser");
          stopped_ = true;
          stop();
          return;
        }
        // append answers true when the memory limit was hit, so that case ends here without the
        // message about the sink; hold has recorded the reason.
        if (stopped_) return;
      }
    }
    if (total_ % kProgressInterval == 0 && progress_) progress_(total_, matched_);
  }

 private:
  // Joins the lookups into one, so a programme needs a single search however many sources there
  // are. If "news" leads to s1 in source 0 and to s7 and s8 in source 1, its list has three
  // entries in that order.
  void build_combined() {
    merged_ = true;
    for (SourceLookup& source : sources_) {
      ChannelLookup lookup = std::move(source.lookup);
      if (source.advanced_matching) lookup = merge_display_names(std::move(lookup), display_names_);
      std::size_t index = index_.at(source.source_id);
      for (auto& [key, streams] : lookup) {
        auto& list = combined_[key];
        for (std::string& stream : streams) list.push_back(SourceStream{index, std::move(stream)});
      }
    }
    // The lookups were moved out above, so what is left of the sources is of no more use.
    sources_.clear();
  }

  const std::vector<SourceStream>* find(const std::string& channel) {
    if (channel != cached_channel_ || !cache_valid_) {
      // The pointer stays valid because combined_ is not changed after build_combined.
      cached_pairs_ = find_channel_streams(combined_, channel);
      cached_channel_ = channel;
      cache_valid_ = true;
    }
    return cached_pairs_;
  }

  // False means only that the sink refused. The batches fill independently, but they share one
  // memory total, so many half-full batches can reach the limit together.
  bool append(std::size_t source, ProgramRow&& row) {
    ProgramBatch& batch = batches_[source];
    std::size_t bytes = row_bytes(row);
    push_row(batch, std::move(row));
    if (!hold(bytes)) {
      stopped_ = true;
      return true;
    }
    if (batch.size() < kProgramBatchSize) return true;
    release(batch_bytes(batch));
    return sink_ ? sink_(ids_[source], std::exchange(batch, ProgramBatch{})) : true;
  }

  std::vector<SourceLookup> sources_;
  const SourceBatchSink& sink_;
  const RoutedProgrammeSink* routed_;
  const ProgressFn& progress_;
  const ProgrammeHook& on_programme_;
  const MatchHook& on_match_;
  TextMap<std::size_t> index_;
  std::vector<std::string> ids_;
  std::vector<ProgramBatch> batches_;
  std::vector<SourceMatchStats> stats_;
  CombinedLookup combined_;
  bool merged_ = false;
  bool stopped_ = false;
  std::uint64_t total_ = 0;
  std::uint64_t matched_ = 0;
  bool cache_valid_ = false;
  std::string cached_channel_;
  const std::vector<SourceStream>* cached_pairs_ = nullptr;
};

void report_error(const std::optional<std::string>& error, const XmltvParseOptions& options) {
  if (error && options.log) options.log(ParserLogLevel::warning, "XML parse error: " + *error);
}

}  // namespace

// finish also runs after an error, so the outcome then still carries the channels, counts and rows
// from before it. The error is logged ahead of the closing summary.
XmltvParseOutcome parse_xmltv_stream(ByteReader& reader, ChannelLookup lookup, bool advanced_matching,
                                     const BatchSink& sink, const ProgressFn& progress,
                                     const XmltvParseOptions& options) {
  SingleSourceEvents events(std::move(lookup), advanced_matching, sink, progress, options);
  XmltvParseOutcome outcome;
  outcome.error = run_document(reader, events, options);
  report_error(outcome.error, options);
  events.finish(outcome);
  return outcome;
}

XmltvMultiParseOutcome parse_xmltv_multi(ByteReader& reader, std::vector<SourceLookup> sources,
                                         const SourceBatchSink& sink, const ProgressFn& progress,
                                         const ProgrammeHook& on_programme, const MatchHook& on_match,
                                         const XmltvParseOptions& options) {
  MultiSourceEvents events(std::move(sources), sink, progress, on_programme, on_match, options);
  XmltvMultiParseOutcome outcome;
  outcome.error = run_document(reader, events, options);
  report_error(outcome.error, options);
  events.finish(outcome);
  return outcome;
}

XmltvMultiParseOutcome parse_xmltv_multi_routed(ByteReader& reader, std::vector<SourceLookup> sources,
                                                const RoutedProgrammeSink& sink, const ProgressFn& progress,
                                                const MatchHook& on_match, const XmltvParseOptions& options) {
  // The events keep references to these two, so they need names and have to be declared before
  // `events`; temporaries would be gone after the constructor call.
  const SourceBatchSink no_batches;
  const ProgrammeHook no_hook;
  MultiSourceEvents events(std::move(sources), no_batches, progress, no_hook, on_match, options, &sink);
  XmltvMultiParseOutcome outcome;
  outcome.error = run_document(reader, events, options);
  report_error(outcome.error, options);
  events.finish(outcome);
  return outcome;
}

}  // namespace zelmo::epg

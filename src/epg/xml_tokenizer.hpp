#pragma once
// A streaming XML tokenizer for guide feeds. Bytes are pushed in pieces cut
// anywhere; events come out as soon as they are complete. It keeps only the
// piece of markup it is inside of, never the document, and never recurses.
//
// Tolerance follows what guide feeds need: text is trimmed and white-space
// only text is not reported; an attribute that is badly written is skipped;
// comments, processing instructions and the document type are skipped
// unread (no DTD, no entities but the predefined and numeric ones).
//
// Damaged markup inside the root element (a raw '<' in text, an end tag that
// does not match its element, a tag longer than the tag limit, nesting
// beyond the depth limit) is skipped up to the next start tag of one of the
// restart elements, where reading goes on as if only the root were open; a
// run without restart elements, or one that finds no restart element before
// the input ends, stops on the first such damage. What always stops the
// document: damage before or after the root, markup cut off by the end of
// the input, and an element still open at the end.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "epg/xml_text.hpp"

namespace zelmo::epg {

struct XmlLimits {
  std::size_t max_tag_bytes = 64 * 1024;    // a longer tag stops the document
  std::size_t max_text_bytes = 1024 * 1024;  // a longer text is truncated
  std::size_t max_depth = 256;              // deeper nesting stops the document
};

// The attributes of one start tag, read on demand.
class XmlAttributes {
 public:
  XmlAttributes(std::string_view raw, XmlEncoding encoding) : raw_(raw), encoding_(encoding) {}

  // Resolves the first well-formed attribute with this exact name into
  // `out`. False when there is none or its value cannot be resolved.
  bool get(std::string_view name, std::string& out) const;

 private:
  std::string_view raw_;
  XmlEncoding encoding_;
};

class XmlEventHandler {
 public:
  virtual ~XmlEventHandler() = default;
  virtual void start_element(std::string_view name, const XmlAttributes& attributes, bool empty) = 0;
  virtual void end_element(std::string_view name) = 0;
  // Asked after each markup event: whether text met now would be used, so
  // that text nobody reads is skipped without being copied or decoded.
  virtual bool wants_text() const = 0;
  // Trimmed, decoded text; a piece that cannot be decoded is not reported.
  virtual void text(std::string_view text) = 0;
  virtual void cdata(std::string_view text) = 0;
  // Damaged markup was skipped: every element below the root that was open
  // is gone, and the next event is the start of a restart element.
  virtual void damaged() = 0;
};

class XmlTokenizer {
 public:
  // `encoding` is how the bytes handed in encode text (the feed's declared
  // encoding is read before, by the caller); `restart_elements` are the
  // names at which reading goes on after damaged markup.
  explicit XmlTokenizer(XmlEventHandler& handler, XmlLimits limits = {}, XmlEncoding encoding = XmlEncoding::utf8,
                        std::vector<std::string> restart_elements = {});

  // Room for the next bytes of the document: fill a prefix, then commit().
  std::span<char> prepare();
  void commit(std::size_t count);
  void feed(std::string_view bytes);
  // The input has ended.
  void finish();
  // Ends the run without an error (a handler that wants no more events).
  void stop() { done_ = true; }

  bool done() const { return done_; }
  // Empty unless the document stopped on an error.
  const std::string& error() const { return error_; }
  XmlEncoding encoding() const { return encoding_; }

 private:
  enum class State { start, content, markup, comment, cdata, resync };
  enum class Markup { unknown, start_tag, end_tag, instruction, declaration };

  void run(bool at_end);
  bool step_start(bool at_end);
  bool step_content(bool at_end);
  bool step_markup(bool at_end);
  bool step_comment(bool at_end);
  bool step_cdata(bool at_end);
  bool step_resync(bool at_end);
  int restart_match(std::string_view have) const;
  void restart_at(std::size_t lt);
  bool classify_markup(bool at_end);
  void handle_markup(std::size_t gt);
  void handle_start_tag(std::string_view tag);
  void handle_end_tag(std::string_view tag);
  void finish_document();
  void back_to_content();

  void append_text(const char* begin, const char* end);
  void emit_text(std::string_view raw, bool truncated);
  void append_cdata(const char* begin, const char* end);
  void emit_cdata(std::string_view raw);

  void fail(std::string message, std::size_t at);
  // Damage at `at` (the '<' of the markup): skipped when a restart element
  // may follow, else the end of the document.
  void damage(std::string message, std::size_t at);
  std::string located(std::string message, std::size_t at) const;
  std::uint64_t offset_of(std::size_t index) const { return base_ + index; }
  std::string_view open_name() const;

  XmlEventHandler& handler_;
  XmlLimits limits_;
  std::unique_ptr<char[]> buffer_;
  std::size_t capacity_;
  std::size_t pos_ = 0;
  std::size_t end_ = 0;
  std::uint64_t base_ = 0;

  State state_ = State::start;
  Markup markup_ = Markup::unknown;
  std::size_t scan_ = 0;
  std::size_t tag_at_ = 0;
  char quote_ = 0;
  int brackets_ = 0;

  bool text_wanted_ = false;
  bool text_truncated_ = false;
  std::string text_;
  std::string decoded_;

  // Names of the open elements, one after the other, and where each starts.
  std::string open_names_;
  std::vector<std::size_t> name_starts_;

  bool seen_element_ = false;
  XmlEncoding encoding_;
  std::vector<std::string> restart_elements_;
  std::string pending_error_;  // the damage being skipped, should the input end first
  bool done_ = false;
  std::string error_;
};

}  // namespace zelmo::epg

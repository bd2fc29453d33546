/*
 * Turns pushed bytes into handler events with a state machine over one movable buffer, where pos_
 * is the first unconsumed byte and end_ the end of the bytes held. prepare() offers room, commit()
 * runs the steps over what arrived, and finish() runs them once more with at_end set, when waiting
 * for input is no longer possible. Text passes through the append and emit functions to the
 * decoders; tags pass through step_markup() and handle_markup() to the functions that keep the
 * stack of open names. damage() switches to resync, which ends in restart_at() or in the pending
 * error. Once done_ is set, no further step runs.
 */
#include "epg/xml_tokenizer.hpp"

#include <algorithm>
#include <array>
#include <cstring>

#include "epg/unicode_text.hpp"

namespace zelmo::epg {
namespace {

// Bytes that may end or change the scan of a tag.
constexpr auto kTagStop = [] {
  std::array<bool, 256> stop{};
  for (unsigned char c : {'>', '"', '\'', '[', ']', '<'}) stop[c] = true;
  return stop;
}();

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// What may start an element name; anything else after a '<' in content is
// text that should have been escaped.
bool is_name_start(char c) {
  auto b = static_cast<unsigned char>(c);
  // Text such as `a < b` or `<3` fails here and is reported as damage. Bytes from 0x80 up pass
  // unchecked, so names with non-ASCII letters work in each encoding.
  return (b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z') || b == '_' || b == ':' || b >= 0x80;
}

// 1: `have` starts with `pattern`; 0: it cannot; -1: too short to tell.
int prefix_match(std::string_view have, std::string_view pattern) {
  std::size_t n = std::min(have.size(), pattern.size());
  if (have.substr(0, n) != pattern.substr(0, n)) return 0;
  return have.size() >= pattern.size() ? 1 : -1;
}

// Drops what a cut left unfinished at the end of a truncated text: the start
// of a multi-byte character or of a reference.
std::string_view drop_cut_tail(std::string_view raw, XmlEncoding encoding, bool references) {
  // A character is cut when its lead byte asks for more bytes than are there. For a text ending in
  // E2 82, back is 1 and E2 needs 3, more than the 2 present, so both bytes go. An ASCII byte
  // needs 1 and stays.
  if (encoding == XmlEncoding::utf8 && !raw.empty()) {
    std::size_t i = raw.size();
    std::size_t back = 0;
    while (i > 0 && back < 4 && (static_cast<unsigned char>(raw[i - 1]) & 0xC0) == 0x80) {
      --i;
      ++back;
    }
    if (i > 0) {
      auto lead = static_cast<unsigned char>(raw[i - 1]);
      std::size_t need = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
      if (need > back + 1) raw = raw.substr(0, i - 1);
    }
  }
  // A text cut inside `&amp;` may end in `&am`, which the decoder would otherwise keep as written.
  // In CDATA an '&' is plain text, so emit_cdata() turns this off.
  std::size_t amp = references ? raw.rfind('&') : std::string_view::npos;
  if (amp != std::string_view::npos && raw.find(';', amp) == std::string_view::npos) raw = raw.substr(0, amp);
  return raw;
}

}  // namespace

// Scans the raw text from its start on each call and stores no result. `out` is untouched when no
// attribute matches, but may hold a partly decoded value when decode_xml_text() fails.
bool XmlAttributes::get(std::string_view name, std::string& out) const {
  const std::string_view s = raw_;
  std::size_t i = 0;
  while (i < s.size()) {
    while (i < s.size() && is_space(s[i])) ++i;
    std::size_t name_start = i;
    while (i < s.size() && !is_space(s[i]) && s[i] != '=') ++i;
    std::string_view key = s.substr(name_start, i - name_start);
    while (i < s.size() && is_space(s[i])) ++i;
    if (i >= s.size() || s[i] != '=') continue;  // a name without a value is skipped
    ++i;
    while (i < s.size() && is_space(s[i])) ++i;
    if (i >= s.size()) break;
    char quote = s[i];
    if (quote != '"' && quote != '\'') {
      while (i < s.size() && !is_space(s[i])) ++i;  // an unquoted value is skipped
      continue;
    }
    std::size_t close = s.find(quote, i + 1);
    if (close == std::string_view::npos) break;
    std::string_view value = s.substr(i + 1, close - i - 1);
    i = close + 1;
    // The first attribute of a name counts; later ones repeat it.
    if (key == name) return decode_xml_text(value, encoding_, out);
  }
  return false;
}

// The capacity leaves room for a full-size unfinished tag and a good piece of new input. With the
// default tag limit of 65536 it is 2 * 65536 + 32768 = 163840 bytes.
XmlTokenizer::XmlTokenizer(XmlEventHandler& handler, XmlLimits limits, XmlEncoding encoding,
                           std::vector<std::string> restart_elements)
    : handler_(handler),
      limits_(limits),
      capacity_(std::max<std::size_t>(128 * 1024, 2 * limits.max_tag_bytes + 32 * 1024)),
      encoding_(encoding),
      restart_elements_(std::move(restart_elements)) {
  // Allocated here and not in the initializer list, because buffer_ is declared before capacity_
  // and would be initialized before the size is known.
  buffer_.reset(new char[capacity_]);
  name_starts_.reserve(16);
}

std::span<char> XmlTokenizer::prepare() {
  // Whatever is unconsumed is at most one unfinished tag, so moving it to
  // the front always leaves room.
  if (pos_ > 0 && (pos_ == end_ || capacity_ - end_ < 16 * 1024)) {
    // The move invalidates views into the buffer, so names and attributes given to a handler must
    // be copied if they are to outlive the call. scan_ counts from pos_ and stays right; base_
    // takes up the shift so that error offsets still count from the start of the document.
    std::memmove(buffer_.get(), buffer_.get() + pos_, end_ - pos_);
    base_ += pos_;
    end_ -= pos_;
    pos_ = 0;
  }
  return {buffer_.get() + end_, capacity_ - end_};
}

void XmlTokenizer::commit(std::size_t count) {
  // A count larger than the room prepare() gave is cut down to it, which keeps end_ inside the
  // buffer.
  end_ += std::min(count, capacity_ - end_);
  run(false);
}

void XmlTokenizer::feed(std::string_view bytes) {
  // A handler may stop the run, or an error may end it, in the middle of `bytes`; the rest is then
  // ignored.
  while (!bytes.empty() && !done_) {
    std::span<char> room = prepare();
    std::size_t n = std::min(room.size(), bytes.size());
    std::memcpy(room.data(), bytes.data(), n);
    bytes.remove_prefix(n);
    commit(n);
  }
}

void XmlTokenizer::finish() {
  if (!done_) run(true);
}

// A step answers true when it has moved on and the next one can work with the bytes at hand. False
// means that it needs more input or that the run is over.
void XmlTokenizer::run(bool at_end) {
  while (!done_) {
    bool progressed = false;
    switch (state_) {
      case State::start: progressed = step_start(at_end); break;
      case State::content: progressed = step_content(at_end); break;
      case State::markup: progressed = step_markup(at_end); break;
      case State::comment: progressed = step_comment(at_end); break;
      case State::cdata: progressed = step_cdata(at_end); break;
      case State::resync: progressed = step_resync(at_end); break;
    }
    if (!progressed) return;
  }
}

bool XmlTokenizer::step_start(bool at_end) {
  std::string_view have(buffer_.get() + pos_, end_ - pos_);
  int bom = prefix_match(have, "\xEF\xBB\xBF");
  // With only EF BB at hand the byte order mark is still undecided. At the end of the input such a
  // start is handled as content.
  if (bom < 0 && !at_end) return false;
  if (bom > 0) pos_ += 3;
  back_to_content();
  return true;
}

void XmlTokenizer::back_to_content() {
  state_ = State::content;
  // The answer is kept until the next markup, so a text that arrives in several pieces is gathered
  // or skipped as a whole.
  text_wanted_ = handler_.wants_text();
}

bool XmlTokenizer::step_content(bool at_end) {
  const char* begin = buffer_.get() + pos_;
  const char* end = buffer_.get() + end_;
  const auto* lt = static_cast<const char*>(std::memchr(begin, '<', static_cast<std::size_t>(end - begin)));
  if (lt == nullptr) {
    if (text_wanted_) append_text(begin, end);
    pos_ = end_;
    if (at_end) {
      if (text_wanted_) emit_text(text_, text_truncated_);
      finish_document();
    }
    return false;
  }
  if (text_wanted_) {
    // A text that lies whole in the buffer is passed on as a view. Only one whose earlier part was
    // already gathered in text_ has to be joined there first.
    if (text_.empty() && !text_truncated_) {
      emit_text(std::string_view(begin, static_cast<std::size_t>(lt - begin)), false);
    } else {
      append_text(begin, lt);
      emit_text(text_, text_truncated_);
    }
  }
  pos_ = static_cast<std::size_t>(lt - buffer_.get());
  state_ = State::markup;
  markup_ = Markup::unknown;
  scan_ = 1;
  quote_ = 0;
  brackets_ = 0;
  return !done_;
}

bool XmlTokenizer::classify_markup(bool at_end) {
  std::string_view have(buffer_.get() + pos_, end_ - pos_);
  if (have.size() < 2) {
    if (at_end) fail("unexpected end of document inside markup", pos_);
    return false;
  }
  switch (have[1]) {
    case '!': {
      int comment = prefix_match(have, "<!--");
      int cdata = prefix_match(have, "<![CDATA[");
      if (comment > 0) {
        pos_ += 4;
        state_ = State::comment;
        return true;
      }
      if (cdata > 0) {
        pos_ += 9;
        state_ = State::cdata;
        text_wanted_ = handler_.wants_text();
        return true;
      }
      // Both patterns share `<!`, so a short piece can leave either open: `<![C` rules out a
      // comment but may still become CDATA. A declaration is assumed only when both are ruled out.
      if (comment < 0 || cdata < 0) {
        if (at_end) fail("unexpected end of document inside markup", pos_);
        return false;
      }
      markup_ = Markup::declaration;
      break;
    }
    case '?': markup_ = Markup::instruction; break;
    case '/': markup_ = Markup::end_tag; break;
    default:
      if (!is_name_start(have[1])) {
        damage("malformed start tag", pos_);
        return !done_;
      }
      markup_ = Markup::start_tag;
      break;
  }
  scan_ = 2;
  return true;
}

bool XmlTokenizer::step_markup(bool at_end) {
  if (markup_ == Markup::unknown) {
    if (!classify_markup(at_end)) return false;
    if (state_ != State::markup) return true;
  }
  const char* buf = buffer_.get();
  // Resumes where the last call stopped, with quote_ and brackets_ as they were, so a tag arriving
  // in many pieces is not scanned again from its beginning.
  std::size_t i = pos_ + scan_;
  std::size_t found = end_;
  if (markup_ == Markup::end_tag) {
    // No quotes in an end tag: the first '>' closes it.
    const auto* gt = static_cast<const char*>(std::memchr(buf + i, '>', end_ - i));
    if (gt != nullptr) found = static_cast<std::size_t>(gt - buf);
    i = end_;
  }
  while (i < end_) {
    if (quote_ != 0) {
      const auto* q = static_cast<const char*>(std::memchr(buf + i, quote_, end_ - i));
      if (q == nullptr) {
        i = end_;
        break;
      }
      i = static_cast<std::size_t>(q - buf) + 1;
      quote_ = 0;
      continue;
    }
    while (i < end_ && !kTagStop[static_cast<unsigned char>(buf[i])]) ++i;
    if (i >= end_) break;
    char c = buf[i];
    if (c == '>') {
      if (markup_ == Markup::instruction) {
        // The '>' must be at least three bytes in, or `<?>` would use the '?' of its opening as
        // that of its end.
        if (i >= pos_ + 3 && buf[i - 1] == '?') {
          found = i;
          break;
        }
      } else if (markup_ != Markup::declaration || brackets_ == 0) {
        found = i;
        break;
      }
    } else if (c == '"' || c == '\'') {
      // Quotes are not paired in a processing instruction, where a lone apostrophe would hide the
      // closing `?>`. Elsewhere a quoted '>' or '<' is part of the value.
      if (markup_ != Markup::instruction) quote_ = c;
    } else if (c == '<') {
      // Never part of a tag outside a quoted value: the '<' that began this
      // one was text.
      if (markup_ == Markup::start_tag) {
        damage("malformed start tag", pos_);
        return !done_;
      }
    } else if (markup_ == Markup::declaration) {
      // In `<!DOCTYPE tv [<!ELEMENT tv ANY>]>` the first '>' comes at depth 1 and is passed over;
      // the last one comes at depth 0 and ends the declaration.
      if (c == '[') ++brackets_;
      else if (c == ']' && brackets_ > 0) --brackets_;
    }
    ++i;
  }
  if (found == end_) {
    scan_ = end_ - pos_;
    // Checked while the tag is still open, because prepare() relies on the unconsumed part staying
    // within this limit.
    if (scan_ > limits_.max_tag_bytes) {
      damage("a tag is longer than " + std::to_string(limits_.max_tag_bytes) + " bytes", pos_);
      return !done_;
    }
    if (at_end) fail("unexpected end of document inside a tag", pos_);
    return false;
  }
  // The end may arrive in the same piece that crosses the limit, so the full length is checked
  // too, with '<' and '>' counted: at a limit of 65536, a tag of exactly 65536 bytes passes.
  if (found + 1 - pos_ > limits_.max_tag_bytes) {
    damage("a tag is longer than " + std::to_string(limits_.max_tag_bytes) + " bytes", pos_);
    return !done_;
  }
  handle_markup(found);
  return !done_;
}

void XmlTokenizer::handle_markup(std::size_t gt) {
  tag_at_ = pos_;
  std::string_view tag(buffer_.get() + pos_ + 1, gt - pos_ - 1);
  // Consumed before the handlers run, since damage() may set pos_ back to just after the '<' of
  // this tag.
  pos_ = gt + 1;
  switch (markup_) {
    case Markup::start_tag: handle_start_tag(tag); break;
    case Markup::end_tag: handle_end_tag(tag.substr(1)); break;
    case Markup::instruction:
    case Markup::declaration:
    case Markup::unknown: break;
  }
  // When damage() has chosen resync, going back to content would undo it and read the damaged part
  // as text.
  if (done_ || state_ != State::markup) return;
  back_to_content();
}

std::string_view XmlTokenizer::open_name() const {
  // Needs at least one open element. For tv, programme and title, open_names_ is
  // "tvprogrammetitle" and name_starts_ is 0, 2, 11, so the innermost name begins at 11.
  return std::string_view(open_names_).substr(name_starts_.back());
}

void XmlTokenizer::handle_start_tag(std::string_view tag) {
  bool empty = !tag.empty() && tag.back() == '/';
  if (empty) tag.remove_suffix(1);
  std::size_t name_end = 0;
  while (name_end < tag.size() && !is_space(tag[name_end])) ++name_end;
  std::string_view name = tag.substr(0, name_end);
  if (name.empty()) {
    damage("malformed start tag", tag_at_);
    return;
  }
  // An element closed in its own tag is never put on the stack: it does not count towards the
  // depth limit, and no end_element() follows its start_element().
  if (!empty) {
    if (name_starts_.size() >= limits_.max_depth) {
      damage("elements nested deeper than " + std::to_string(limits_.max_depth), tag_at_);
      return;
    }
    name_starts_.push_back(open_names_.size());
    open_names_.append(name);
  }
  seen_element_ = true;
  handler_.start_element(name, XmlAttributes(tag.substr(name_end), encoding_), empty);
}

void XmlTokenizer::handle_end_tag(std::string_view tag) {
  std::size_t name_end = 0;
  while (name_end < tag.size() && !is_space(tag[name_end])) ++name_end;
  std::string_view name = tag.substr(0, name_end);
  bool trailing_ok = true;
  for (char c : tag.substr(name_end))
    if (!is_space(c)) trailing_ok = false;
  std::size_t at = tag_at_;
  // White space may follow the name, as in `</title >`, but not come before it: `</ title>` gives
  // an empty name.
  if (name.empty() || !trailing_ok) {
    damage("malformed end tag `</" + std::string(tag.substr(0, std::min<std::size_t>(tag.size(), 64))) + ">`", at);
    return;
  }
  if (name_starts_.empty()) {
    fail("end tag `</" + std::string(name) + ">` closes no element", at);
    return;
  }
  if (open_name() != name) {
    damage("expected `</" + std::string(open_name()) + ">`, found `</" + std::string(name) + ">`", at);
    return;
  }
  // The names are cut first, while the start of the last one is still on the stack. `name` points
  // into the buffer and so stays valid for the handler.
  open_names_.resize(name_starts_.back());
  name_starts_.pop_back();
  handler_.end_element(name);
}

bool XmlTokenizer::step_comment(bool at_end) {
  const char* buf = buffer_.get();
  // Starting two bytes in makes both dashes of the end belong to the comment, so `<!-->` does not
  // close one. After a wait, these two bytes are the ones kept from the last call and already
  // searched.
  std::size_t i = pos_ + 2;
  while (i < end_) {
    const auto* gt = static_cast<const char*>(std::memchr(buf + i, '>', end_ - i));
    if (gt == nullptr) break;
    std::size_t g = static_cast<std::size_t>(gt - buf);
    if (buf[g - 1] == '-' && buf[g - 2] == '-') {
      pos_ = g + 1;
      back_to_content();
      return true;
    }
    i = g + 1;
  }
  // Keep two bytes: they may be the start of the closing "-->".
  if (end_ >= pos_ + 2) pos_ = end_ - 2;
  if (at_end) fail("unexpected end of document inside a comment", pos_);
  return false;
}

bool XmlTokenizer::step_cdata(bool at_end) {
  const char* buf = buffer_.get();
  std::size_t i = pos_ + 2;
  while (i < end_) {
    const auto* gt = static_cast<const char*>(std::memchr(buf + i, '>', end_ - i));
    if (gt == nullptr) break;
    std::size_t g = static_cast<std::size_t>(gt - buf);
    if (buf[g - 1] == ']' && buf[g - 2] == ']') {
      if (text_wanted_) {
        if (text_.empty() && !text_truncated_) {
          emit_cdata(std::string_view(buf + pos_, g - 2 - pos_));
        } else {
          append_cdata(buf + pos_, buf + g - 2);
          emit_cdata(text_);
        }
      }
      pos_ = g + 1;
      if (done_) return false;
      back_to_content();
      return true;
    }
    i = g + 1;
  }
  if (end_ >= pos_ + 2) {
    // The last two bytes are held back because they may begin the closing `]]>`: of `abc]]` only
    // `abc` is gathered now.
    if (text_wanted_) append_cdata(buf + pos_, buf + end_ - 2);
    pos_ = end_ - 2;
  }
  if (at_end) fail("unexpected end of document inside a CDATA section", pos_);
  return false;
}

void XmlTokenizer::append_text(const char* begin, const char* end) {
  if (text_truncated_) return;
  auto n = static_cast<std::size_t>(end - begin);
  // text_ never exceeds the limit, so this cannot wrap around. Once a piece has been cut, later
  // pieces are dropped whole; otherwise the text would go on after a gap.
  std::size_t room = limits_.max_text_bytes - text_.size();
  if (n > room) {
    n = room;
    text_truncated_ = true;
  }
  text_.append(begin, n);
}

void XmlTokenizer::emit_text(std::string_view raw, bool truncated) {
  if (raw.size() > limits_.max_text_bytes) {
    raw = raw.substr(0, limits_.max_text_bytes);
    truncated = true;
  }
  if (truncated) raw = drop_cut_tail(raw, encoding_, true);
  // Trimming comes before decoding, so white space written as a reference, such as `&#32;`,
  // survives.
  raw = trim_xml_whitespace(raw);
  if (!raw.empty() && decode_xml_text(raw, encoding_, decoded_)) handler_.text(decoded_);
  // Cleared last, because `raw` may be a view of text_.
  text_.clear();
  text_truncated_ = false;
}

void XmlTokenizer::append_cdata(const char* begin, const char* end) {
  append_text(begin, end);
}

void XmlTokenizer::emit_cdata(std::string_view raw) {
  if (raw.size() > limits_.max_text_bytes) raw = raw.substr(0, limits_.max_text_bytes);
  // A length equal to the limit may come from the cut just above. A section that fits exactly
  // loses nothing unless it ends inside a character.
  if (text_truncated_ || raw.size() == limits_.max_text_bytes) raw = drop_cut_tail(raw, encoding_, false);
  if (!raw.empty()) {
    decode_cdata(raw, encoding_, decoded_);
    handler_.cdata(decoded_);
  }
  text_.clear();
  text_truncated_ = false;
}

void XmlTokenizer::finish_document() {
  if (!name_starts_.empty())
    fail("unexpected end of document: `<" + std::string(open_name()) + ">` is not closed", end_);
  else if (!seen_element_)
    fail("the document has no root element", end_);
  // Reached with or without an error; an empty error_ tells a complete document from a failed one.
  done_ = true;
}

std::string XmlTokenizer::located(std::string message, std::size_t at) const {
  // Must be built before the buffer moves again, as `at` is an index into it. With base_ at 98304,
  // index 10 is reported as byte 98314.
  return std::move(message) + " (at byte " + std::to_string(offset_of(at)) + ")";
}

void XmlTokenizer::fail(std::string message, std::size_t at) {
  // The first error stands, and none is recorded after a handler has stopped the run.
  if (done_) return;
  error_ = located(std::move(message), at);
  done_ = true;
}

void XmlTokenizer::damage(std::string message, std::size_t at) {
  if (done_) return;
  // With no element open there is no root to go on in, so damage outside the root always ends the
  // document.
  if (restart_elements_.empty() || name_starts_.empty()) {
    fail(std::move(message), at);
    return;
  }
  pending_error_ = located(std::move(message), at);
  text_.clear();
  text_truncated_ = false;
  // Goes back to just after the damaged '<', so a restart tag swallowed by an overlong tag is
  // still found. Without the + 1, a damaged restart tag would be matched again and again.
  pos_ = at + 1;
  state_ = State::resync;
}

// 1: `have` starts with the start tag of a restart element; 0: it does
// not; -1: too short to tell.
int XmlTokenizer::restart_match(std::string_view have) const {
  int result = 0;
  for (const std::string& name : restart_elements_) {
    std::string_view after = have.substr(1);
    int m = prefix_match(after, name);
    if (m == 0) continue;
    // The byte after the name is needed to decide: for the name programme, `<programme` is still
    // open, `<programme>` matches and `<programmes` does not. One undecided name does not keep
    // another from matching.
    if (m < 0 || after.size() == name.size()) {
      result = -1;
      continue;
    }
    char next = after[name.size()];
    if (is_space(next) || next == '>' || next == '/') return 1;
  }
  return result;
}

bool XmlTokenizer::step_resync(bool at_end) {
  const char* buf = buffer_.get();
  std::size_t i = pos_;
  while (i < end_) {
    const auto* lt = static_cast<const char*>(std::memchr(buf + i, '<', end_ - i));
    if (lt == nullptr) break;
    auto at = static_cast<std::size_t>(lt - buf);
    int match = restart_match(std::string_view(lt, end_ - at));
    if (match > 0) {
      restart_at(at);
      return true;
    }
    // At the end of the input an undecided tag can no longer become a match and is passed over.
    if (match < 0 && !at_end) {
      pos_ = at;  // kept until more input tells
      return false;
    }
    i = at + 1;
  }
  pos_ = end_;
  if (at_end) {
    // No restart element came, so the damage noted earlier becomes the error of the document.
    error_ = std::move(pending_error_);
    done_ = true;
  }
  return false;
}

void XmlTokenizer::restart_at(std::size_t lt) {
  // Only the root stays open.
  if (name_starts_.size() > 1) {
    // With name_starts_ at 0, 2, 11 the names are cut to 2 bytes, leaving "tv". The second start
    // must be read before it is removed.
    open_names_.resize(name_starts_[1]);
    name_starts_.resize(1);
  }
  pending_error_.clear();
  handler_.damaged();
  // The '<' is left unconsumed so that step_markup() reads the restart tag like any other. Quote
  // and bracket state from the damaged tag is reset, or it could hide the end of this one.
  pos_ = lt;
  state_ = State::markup;
  markup_ = Markup::unknown;
  scan_ = 1;
  quote_ = 0;
  brackets_ = 0;
}

}  // namespace zelmo::epg

#include "epg/feed_text_reader.hpp"

#include <iconv.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "base/ascii_text.hpp"
#include "epg/unicode_text.hpp"
#include "epg/xml_tokenizer.hpp"

namespace zelmo::epg {
namespace {

constexpr std::size_t kInputSize = 64 * 1024;
constexpr std::size_t kOutputSize = 64 * 1024;
// How far into the feed its XML declaration is looked for.
constexpr std::size_t kSniffBytes = 4096;
constexpr std::size_t kMaxLabelBytes = 64;
constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

// Labels handed to iconv_open are plain names: no "//" options, no paths.
bool plain_label(std::string_view label) {
  if (label.empty() || label.size() > kMaxLabelBytes) return false;
  return std::all_of(label.begin(), label.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
           c == '.' || c == ':' || c == '+' || c == '(' || c == ')';
  });
}

// A declaration that could be read byte by byte as ASCII shows that the
// feed is not in a two- or four-byte encoding, whatever it says.
bool wide_unicode_label(std::string_view label) {
  for (std::string_view prefix : {"utf-16", "utf16", "utf-32", "utf32", "ucs-2", "ucs2", "ucs-4", "ucs4", "unicode"})
    if (base::starts_with_nocase(label, prefix)) return true;
  return false;
}

// The encoding a byte-order mark, or the first bytes of a UTF-16 feed
// without one, name; how many bytes of mark to skip.
struct Sniffed {
  const char* iconv_name = nullptr;
  std::size_t skip = 0;
};

Sniffed sniff_utf16(std::string_view head) {
  auto starts = [&](std::string_view p) { return head.starts_with(p); };
  using namespace std::string_view_literals;
  if (starts("\xFF\xFE"sv)) return {"UTF-16LE", 2};
  if (starts("\xFE\xFF"sv)) return {"UTF-16BE", 2};
  if (starts("<\0?\0"sv)) return {"UTF-16LE", 0};
  if (starts("\0<\0?"sv)) return {"UTF-16BE", 0};
  return {};
}

bool is_xml_space(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

}  // namespace

struct FeedTextReader::Converter {
  iconv_t cd;
  std::size_t unit;  // bytes to skip past a sequence the encoding does not have
  std::unique_ptr<char[]> out{new char[kOutputSize]};
  std::size_t out_pos = 0;
  std::size_t out_end = 0;
  bool finished = false;

  Converter(iconv_t c, std::size_t u) : cd(c), unit(u) {}
  ~Converter() { iconv_close(cd); }
};

FeedTextReader::FeedTextReader(base::ByteReader& inner) : input_(inner, kInputSize) {}

FeedTextReader::~FeedTextReader() = default;

bool FeedTextReader::sniff_more(std::optional<std::string>& error) {
  if (input_.ended || input_.end >= kSniffBytes) return false;
  base::ReadResult r = input_.fill();
  if (r.error) {
    error = std::move(r.error);
    return false;
  }
  return true;
}

std::optional<std::string> FeedTextReader::start() {
  std::optional<std::string> error;
  while (input_.end < 4 && sniff_more(error)) {
  }
  if (error) return error;
  if (input_.unread().starts_with("\xEF\xBB\xBF")) return std::nullopt;  // UTF-8 by its mark
  Sniffed wide = sniff_utf16(input_.unread());
  if (wide.iconv_name != nullptr) {
    input_.pos += wide.skip;
    return convert_from(wide.iconv_name);
  }
  while (true) {
    std::string_view head = input_.unread();
    std::size_t i = 0;
    while (i < head.size() && is_xml_space(head[i])) ++i;
    std::string_view rest = head.substr(i);
    constexpr std::string_view kOpen = "<?xml";
    bool declaration = rest.size() > kOpen.size() && rest.starts_with(kOpen) && is_xml_space(rest[kOpen.size()]);
    bool undecided = rest.size() <= kOpen.size() && kOpen.starts_with(rest);
    std::size_t close = declaration ? rest.find("?>") : std::string_view::npos;
    if (close != std::string_view::npos) {
      std::string label;
      if (!XmlAttributes(rest.substr(kOpen.size(), close - kOpen.size()), XmlEncoding::utf8).get("encoding", label))
        label.clear();
      return choose(trim_xml_whitespace(label));
    }
    // Without a declaration the feed is UTF-8; one that never closes is
    // left to the tokenizer to refuse.
    if ((!declaration && !undecided) || !sniff_more(error)) return error;
  }
}

std::optional<std::string> FeedTextReader::choose(std::string_view label) {
  if (label.empty()) return std::nullopt;
  if (std::optional<XmlEncoding> native = xml_encoding_from_label(label)) {
    encoding_ = *native;
    return std::nullopt;
  }
  if (wide_unicode_label(label)) return std::nullopt;
  return convert_from(label);
}

std::optional<std::string> FeedTextReader::convert_from(std::string_view label) {
  std::string message = "The guide's encoding \"" + printable_ascii(label, kMaxLabelBytes) + "\" is not supported";
  if (!plain_label(label)) return message;
  iconv_t cd = iconv_open("UTF-8", std::string(label).c_str());
  if (cd == reinterpret_cast<iconv_t>(-1)) return message;
  converter_ = std::make_unique<Converter>(cd, base::starts_with_nocase(label, "utf-16") ? 2 : 1);
  encoding_ = XmlEncoding::utf8;
  return std::nullopt;
}

base::ReadResult FeedTextReader::read(std::span<char> into) {
  if (into.empty()) return {};
  if (converter_) return convert(into);
  return input_.pass_on(into);
}

base::ReadResult FeedTextReader::convert(std::span<char> into) {
  Converter& c = *converter_;
  while (c.out_pos == c.out_end) {
    if (c.finished) return {};
    char* out = c.out.get();
    std::size_t out_left = kOutputSize;
    char* in = input_.data.get() + input_.pos;
    std::size_t in_left = input_.end - input_.pos;
    bool stuck = in_left == 0;  // nothing to convert until more input comes
    if (in_left > 0 && iconv(c.cd, &in, &in_left, &out, &out_left) == static_cast<std::size_t>(-1)) {
      if (errno == EILSEQ) {
        if (out_left >= kReplacement.size()) {
          std::memcpy(out, kReplacement.data(), kReplacement.size());
          out += kReplacement.size();
          out_left -= kReplacement.size();
          std::size_t skip = std::min(c.unit, in_left);
          in += skip;
          in_left -= skip;
        }
      } else if (errno == EINVAL) {
        stuck = true;  // a character cut by the end of what was read
      }
    }
    input_.pos = input_.end - in_left;
    c.out_pos = 0;
    c.out_end = kOutputSize - out_left;
    if (c.out_end > 0 || !stuck) continue;
    if (!input_.ended) {
      base::ReadResult r = input_.fill();
      if (r.error) return r;
      continue;
    }
    // The input ended: a character cut off there is not one, and a stateful
    // encoding gets to finish its output.
    if (input_.pos < input_.end) {
      std::memcpy(out, kReplacement.data(), kReplacement.size());
      out += kReplacement.size();
      out_left -= kReplacement.size();
      input_.pos = input_.end;
    }
    iconv(c.cd, nullptr, nullptr, &out, &out_left);
    c.out_end = kOutputSize - out_left;
    c.finished = true;
  }
  std::size_t n = std::min(into.size(), c.out_end - c.out_pos);
  std::memcpy(into.data(), c.out.get() + c.out_pos, n);
  c.out_pos += n;
  return {n, std::nullopt};
}

}  // namespace zelmo::epg

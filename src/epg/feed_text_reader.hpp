#pragma once
// Reads a guide feed's bytes in the encoding the tokenizer can take. The
// byte-order mark and the XML declaration at the start say how the feed is
// encoded: UTF-8 and the single-byte encodings that the text decoder knows
// (xml_text.hpp) pass through untouched, which keeps the common feeds on the
// fast path; every other encoding glibc's iconv knows is turned into UTF-8
// as the bytes stream by, a character cut between two reads kept until the
// rest of it arrives.

#include <cstddef>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "base/byte_reader.hpp"
#include "epg/xml_text.hpp"

namespace zelmo::epg {

class FeedTextReader final : public base::ByteReader {
 public:
  explicit FeedTextReader(base::ByteReader& inner);
  ~FeedTextReader() override;

  // Reads the start of the feed and settles its encoding; the error is the
  // inner reader's or "The guide's encoding \"x\" is not supported".
  std::optional<std::string> start();
  // How the bytes read from here encode text; valid after start().
  XmlEncoding encoding() const { return encoding_; }

  base::ReadResult read(std::span<char> into) override;

 private:
  struct Converter;

  // Reads more of the start of the feed; false when the bound is reached,
  // the input ended, or it failed (`error` then set).
  bool sniff_more(std::optional<std::string>& error);
  // The encoding a declaration names.
  std::optional<std::string> choose(std::string_view label);
  std::optional<std::string> convert_from(std::string_view label);
  base::ReadResult convert(std::span<char> into);

  base::ReadAhead input_;
  XmlEncoding encoding_ = XmlEncoding::utf8;
  std::unique_ptr<Converter> converter_;
};

}  // namespace zelmo::epg

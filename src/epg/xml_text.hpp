#pragma once
// Decoding of XML character data as read from a feed: UTF-8 and the
// single-byte encodings decoded here (other encodings reach the tokenizer
// already turned into UTF-8, see feed_text_reader.hpp), and the five
// predefined entities plus numeric character references. Nothing else is
// expanded: no DTD, no external or user-defined entities.
//
// Feeds are often written by hand-made tools, so the text rules are lenient
// where XML is strict: an '&' that starts no known reference is kept as
// written ("Tom & Jerry", "AT&T", "&nbsp;"), and control characters other
// than tab, line feed and carriage return are dropped, written raw or as a
// numeric reference.

#include <optional>
#include <string>
#include <string_view>

namespace zelmo::epg {

enum class XmlEncoding { utf8, windows_1252, iso_8859_15 };

// The encoding decoded here for the label of an XML declaration, or none
// when the label names another encoding.
std::optional<XmlEncoding> xml_encoding_from_label(std::string_view label);

// Text or an attribute value: converts and resolves references into `out`
// (replacing its content). Answers false for bytes that are not valid in the
// encoding.
bool decode_xml_text(std::string_view raw, XmlEncoding encoding, std::string& out);

// CDATA content: taken as it stands, bytes that are not UTF-8 replaced by
// U+FFFD, control characters dropped (replacing `out`'s content).
void decode_cdata(std::string_view raw, XmlEncoding encoding, std::string& out);

}  // namespace zelmo::epg

#pragma once
// Decoding of XML character data as read from a feed: the declared single-
// byte encodings to UTF-8, and the five predefined entities plus numeric
// character references. Nothing else is expanded: no DTD, no external or
// user-defined entities.

#include <string>
#include <string_view>

namespace zelmo::epg {

enum class XmlEncoding { utf8, windows_1252, iso_8859_15 };

// The encoding for the label of an XML declaration. Labels we do not decode
// are read as UTF-8 (their non-ASCII text then fails to decode and is
// skipped, rather than being stored garbled).
XmlEncoding xml_encoding_from_label(std::string_view label);

// Text or an attribute value: converts and resolves references into `out`
// (replacing its content). Answers false for bytes that are not valid in the
// encoding, an unknown entity, or a reference to a character XML forbids.
bool decode_xml_text(std::string_view raw, XmlEncoding encoding, std::string& out);

// CDATA content: taken as it stands, bytes that are not UTF-8 replaced by
// U+FFFD (replacing `out`'s content).
void decode_cdata(std::string_view raw, XmlEncoding encoding, std::string& out);

}  // namespace zelmo::epg

#pragma once
// Base64 in the one form the program uses everywhere: the standard alphabet
// with '=' padding (RFC 4648, section 4). Binary crosses the bridge this way
// (blob columns, file and HTTP bodies, bridge frames with bytes), protected
// settings are stored this way, and content-security-policy hashes are
// written this way. Decoding is strict: padding is required, and a character
// outside the alphabet (spaces and line breaks included) fails the whole text.

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace zelmo::base {

std::string to_base64(std::span<const unsigned char> bytes);
std::string to_base64(std::string_view bytes);

// The decoded bytes, or nothing when `text` is not base64 of that form.
std::optional<std::string> from_base64(std::string_view text);
std::optional<std::vector<unsigned char>> bytes_from_base64(std::string_view text);

}  // namespace zelmo::base

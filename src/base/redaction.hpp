#pragma once
// Secrets taken out of text before it is logged, sent as an event, stored as
// an error or put in a support bundle. A secret is recognised by where it
// stands, never by its letters, so that short user names and passwords do not
// turn every matching letter of a text into "***":
//   - the user info of URLs              scheme://user:pass@host  -> scheme://***@host
//   - the values of credential keys in   password=abc&x=1         -> password=***&x=1
//     key=value runs (URL queries or not; username, password, token, mac,
//     api_key and the like, in any case, also access_token= or apiKey=)
//   - the values of credential fields    "password": "abc"        -> "password": "***"
//     of JSON-like text (the same names)
//   - the user and password segments of  /live/<user>/<pass>/     -> /live/***/***/
//     Xtream stream links (also /movie/, /series/ and /timeshift/)
// A text without any of these comes back byte for byte.

#include <string>
#include <string_view>

namespace zelmo::base {

inline constexpr std::string_view kRedacted = "***";

std::string redact_secrets(std::string_view text);

// Whether `value` (not empty) stands in `text` as a whole word: not inside a
// longer run of letters and digits. How a provider's message that echoes a
// password is recognised without taking a one-letter password for every
// such letter of the message.
bool contains_word(std::string_view text, std::string_view value);

}  // namespace zelmo::base

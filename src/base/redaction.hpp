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
//   - the values of credential headers   X-Auth-Token: abc        -> X-Auth-Token: ***
//     (Authorization, Cookie, X-Api-Key and the like)
//   - a bearer token wherever it stands  sent Bearer abc.def      -> sent Bearer ***
// A text without any of these comes back byte for byte.

#include <string>
#include <string_view>

namespace zelmo::base {

inline constexpr std::string_view kRedacted = "***";

std::string redact_secrets(std::string_view text);

// Where the value of a credential header ("Cookie: ...") that starts at
// `value` ends, when the search for its end stopped at `end` (a line end, a
// quote). A stop at the apostrophe inside a word ("Couldn't") is prose that
// follows the value on the same line: the value then ends at the last blank
// before that word, so the word stays whole. Blanks at its end are not part
// of it.
std::size_t credential_header_end(std::string_view text, std::size_t value, std::size_t end);

// Whether `value` (not empty) stands in `text` as a whole word: not inside a
// longer run of letters and digits. How a provider's message that echoes a
// password is recognised without taking a one-letter password for every
// such letter of the message.
bool contains_word(std::string_view text, std::string_view value);

}  // namespace zelmo::base

#pragma once
// Secrets taken out of text before it is logged, sent as an event, stored as
// an error or put in a support bundle:
//   - the user info of URLs              scheme://user:pass@host  -> scheme://***@host
//   - password=, token=, api_key= values (any case, also access_token= and
//     the like)                          password=abc&x=1         -> password=***&x=1
//   - the user and password segments of  /live/<user>/<pass>/     -> /live/***/***/
//     Xtream-style stream links (also /movie/ and /series/)
//   - secrets registered at run time (the proxy password) wherever they appear.

#include <string>
#include <string_view>

namespace zelmo::base {

inline constexpr std::string_view kRedacted = "***";

std::string redact_secrets(std::string_view text);

// Adds a literal secret to scrub from every later text; the previous secret of
// the same `slot` is forgotten. Very short values are not scrubbed as
// literals (they would mangle ordinary words). An empty value clears the slot.
void remember_secret(std::string_view slot, std::string_view value);

}  // namespace zelmo::base

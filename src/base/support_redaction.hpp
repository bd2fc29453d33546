#pragma once
// The redaction of text that leaves the machine in a support bundle or the
// player's log view: logs, paths, command lines and text settings. Line by
// line, these passes in this order (ASCII letters in any case):
//   1. key=value pairs of password, username, api_key, apikey, token, auth,
//      pass, pwd, user (also at the end of a longer word: oauth=, bypass=)
//   2. user info of addresses                 scheme://user:pass@host
//   3. Windows profile folders                C:\Users\<name>, C:\\Users\\<name>, C:/Users/
//   4. other home folders                     /home/<name>, /users/<name>
//   5. HTTP credentials                       Authorization: <all of it>, Bearer <token>
// and then `redact_secrets` (Xtream path credentials, mac=, JSON password
// and token fields, registered secrets such as the proxy password).
// Every processed line is followed by a line feed, the empty piece after a
// final line feed included: "" gives "\n", "x\n" gives "x\n\n".

#include <string>
#include <string_view>

namespace zelmo::base {

std::string redact_sensitive_text(std::string_view text);

// The same with the trailing white space (Unicode) removed: the form for a
// single value such as a path or an argument.
std::string redact_sensitive_value(std::string_view text);

}  // namespace zelmo::base

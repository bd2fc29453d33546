#pragma once
// The subtitle service's login, kept in the user's Secret Service (libsecret)
// and never in the settings file or a log. One entry (service "zelmo",
// account "opensubtitles_credentials"): the trimmed user name is kept as an
// attribute of its own and the password is the secret, so neither part is
// ever split out of a joined text (user names and passwords may hold ":").
// Without a reachable Secret Service every call answers a "Keyring error: "
// text; nothing falls back to a plain file.

#include <expected>
#include <optional>
#include <string>
#include <utility>

namespace zelmo::platform {

using SubtitleLogin = std::pair<std::string, std::string>;  // user name, password

// Nothing when no login is stored.
std::expected<std::optional<SubtitleLogin>, std::string> load_subtitle_credentials();
// Replaces the stored login; a failure leaves the earlier one in place.
std::expected<void, std::string> store_subtitle_credentials(std::string_view username, std::string_view password);
// A missing login counts as deleted.
std::expected<void, std::string> delete_subtitle_credentials();

}  // namespace zelmo::platform

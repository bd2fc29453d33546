#pragma once
// External subtitle files for the player. Jellyfin hands subtitles out as
// delivery URLs (a path holding "/subtitles/", the account's api_key in the
// query); such a URL is fetched into a private folder of this user's runtime
// folder, WebVTT region definitions that mpv draws wrongly are taken out, and
// the player gets the local file. Whatever goes wrong, the player gets the URL
// itself instead, so a subtitle never fails to load because of the copy,
// unless the address rules refused the fetch.

#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

#include "net/network.hpp"

namespace zelmo::player {

inline constexpr std::size_t kMaxSubtitleBytes = 10 * 1024 * 1024;
inline constexpr std::chrono::seconds kSubtitleDownloadLimit{30};
// Files of earlier runs (or of tracks never removed) go after a day.
inline constexpr std::chrono::seconds kSubtitleMaxAge{86400};

// `app_runtime_folder()/jellyfin-subs`.
std::filesystem::path downloaded_subtitle_folder();

// Whether `url` is a subtitle delivery URL that is copied first: http(s) in
// any letter case, its path holding "/subtitles/".
bool is_subtitle_delivery_url(std::string_view url);

// ".srt" for ".../Stream.SRT?api_key=x": the last dot piece before "?" or
// "#", 2 to 5 letters or digits, lower-cased; ".vtt" for anything else.
std::string subtitle_extension(std::string_view url);

// "jf-<pid>-<SipHash-1-3 of the URL in hex>" + extension.
std::string downloaded_subtitle_name(std::string_view url, std::string_view extension);

// The body as it is written: the UTF-8 byte-order mark dropped; WebVTT
// rebuilt with LF line ends and without region definitions (before the
// first cue) or region references (in cue timing lines). Anything else
// unchanged.
std::string process_downloaded_subtitle(std::string_view body);

// Makes `folder` (and its parent) with mode 0700 and checks that it is a
// real folder (no link) owned by `owner` that nobody else may enter.
std::expected<void, std::string> prepare_private_folder(const std::filesystem::path& folder, uid_t owner);

// Deletes the regular files (never links) of `folder` last changed more than
// `max_age` ago; failures are silent.
void sweep_old_subtitles(const std::filesystem::path& folder, std::chrono::seconds max_age = kSubtitleMaxAge);

struct SubtitleDownload {
  std::filesystem::path folder = downloaded_subtitle_folder();
  uid_t owner = 0;  // the folder's owner that is trusted: this process's user
  std::chrono::milliseconds limit = kSubtitleDownloadLimit;
  std::size_t max_bytes = kMaxSubtitleBytes;
};
SubtitleDownload default_subtitle_download();

// The path to hand to the player: the copy in the folder, or `url`
// unchanged (not a delivery URL, or any failure, which is logged with its
// secrets taken out). A connection the address rules refused (a redirect to
// this machine, say) is the refusal: the player would follow it the same way.
std::expected<std::string, std::string> download_subtitle_to_temp(const net::Network& network, const std::string& url,
                                      const SubtitleDownload& where = default_subtitle_download());

// Whether `path` is a copy this program made: a file named "jf-..." whose
// folder, links resolved, is exactly `folder`. Only those are deleted when
// their track goes.
bool is_downloaded_subtitle(const std::string& path, const std::filesystem::path& folder = downloaded_subtitle_folder());

}  // namespace zelmo::player

/*
 * Turns a subtitle delivery URL into a local file path, and falls back to the URL when a step
 * fails. download_subtitle_to_temp runs the steps in a fixed order: fetch the body into memory,
 * prepare and check the private folder, sweep old files, clean the text, write it under a
 * temporary name and rename it. Only a policy refusal becomes an error for the caller. The file
 * name prefix links the two ends: the name builder puts it on, and is_downloaded_subtitle looks
 * for it before a path counts as a copy.
 */
#include "player/subtitle_files.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <sstream>
#include <vector>

#include "base/ascii_text.hpp"
#include "base/log.hpp"
#include "base/redaction.hpp"
#include "base/siphash.hpp"
#include "base/utf8.hpp"
#include "net/request.hpp"
#include "platform/folders.hpp"
#include "platform/fs_scope.hpp"

namespace zelmo::player {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kPrefix = "jf-";

// The whole text is redacted, not just the URL, because error texts joined into it may repeat the
// URL with its api_key.
void log_download(const std::string& text) { base::log_warn("[Subtitles] " + base::redact_secrets(text)); }

std::string errno_text() { return std::strerror(errno); }

// An existing folder is accepted by mkdir's EEXIST, so the checks after it decide. lstat looks at
// the entry itself: a link to a folder fails S_ISDIR.
std::expected<void, std::string> make_private(const fs::path& folder, uid_t owner) {
  if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return std::unexpected(folder.string() + ": " + errno_text());
  struct stat info {};
  if (::lstat(folder.c_str(), &info) != 0) return std::unexpected(folder.string() + ": " + errno_text());
  if (!S_ISDIR(info.st_mode)) return std::unexpected(folder.string() + " is not a folder");
  if (info.st_uid != owner) return std::unexpected(folder.string() + " belongs to another user");
  // Any group or other bit refuses the folder: 0750 & 077 leaves 050, while 0700 leaves 0.
  if ((info.st_mode & 077) != 0) return std::unexpected(folder.string() + " may be entered by other users");
  return {};
}

std::vector<std::string> split_tokens(std::string_view text) {
  std::vector<std::string> tokens;
  std::size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && base::ascii_space(text[i])) ++i;
    std::size_t start = i;
    while (i < text.size() && !base::ascii_space(text[i])) ++i;
    if (i > start) tokens.emplace_back(text.substr(start, i - start));
  }
  return tokens;
}

// Needs a line that holds "-->", since the position is used unchecked. "00:01 --> 00:02 region:a
// line:0" becomes "00:01 --> 00:02 line:0"; runs of spaces between settings shrink to one.
std::string without_region_settings(std::string_view line) {
  auto arrow = line.find("-->");
  std::string out(base::trim_ascii_space(line.substr(0, arrow)));
  out += " -->";
  for (const auto& token : split_tokens(line.substr(arrow + 3)))
    if (!base::starts_with_nocase(token, "region:")) out += " " + token;
  return out;
}

// Gives each write in this process its own temporary name, so two writes of the same subtitle
// don't collide on O_EXCL.
std::atomic<std::uint64_t> partial_counter{0};

// Written under a fresh name nobody else can have made (the folder is
// ours alone, O_EXCL and O_NOFOLLOW besides) and renamed over the target,
// so a link at the target's name is replaced, never followed.
std::expected<void, std::string> write_private_file(const fs::path& folder, const std::string& name,
                                                    std::string_view bytes) {
  // Every later step works relative to this descriptor, so the file is created, renamed and
  // removed in the same folder even if the path is changed meanwhile.
  platform::UniqueFd dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (dir.get() < 0) return std::unexpected(folder.string() + ": " + errno_text());
  std::string partial = "." + name + "." + std::to_string(partial_counter.fetch_add(1)) + ".part";
  platform::UniqueFd file(::openat(dir.get(), partial.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
  if (file.get() < 0) return std::unexpected(partial + ": " + errno_text());
  // write may take only part of the bytes, so the loop goes on from where it stopped. An empty
  // body skips the loop and still yields an empty file.
  for (std::size_t done = 0; done < bytes.size();) {
    ssize_t wrote = ::write(file.get(), bytes.data() + done, bytes.size() - done);
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote <= 0) {
      // The text is taken before unlinkat, which may overwrite errno.
      std::string failure = partial + ": " + errno_text();
      ::unlinkat(dir.get(), partial.c_str(), 0);
      return std::unexpected(failure);
    }
    done += static_cast<std::size_t>(wrote);
  }
  if (::renameat(dir.get(), partial.c_str(), dir.get(), name.c_str()) != 0) {
    std::string failure = name + ": " + errno_text();
    ::unlinkat(dir.get(), partial.c_str(), 0);
    return std::unexpected(failure);
  }
  return {};
}

std::expected<std::string, std::string> fetch(const net::Network& network, const std::string& url,
                                              const SubtitleDownload& where) {
  // One limit serves all three phases; the deadline covers the transfer as a whole, so a slow body
  // can't stretch it.
  auto started = net::start(network, net::Request{.url = url,
                                                  .connect_timeout = where.limit,
                                                  .head_timeout = where.limit,
                                                  .deadline = where.limit});
  if (!started) return std::unexpected(started.error());
  net::Transfer& transfer = **started;
  auto head = transfer.wait_head();
  if (!head) return std::unexpected(head.error());
  if (head->status < 200 || head->status > 299) return std::unexpected("HTTP " + std::to_string(head->status));
  auto body = net::read_whole_body(transfer, where.max_bytes);
  if (body) return std::move(*body);
  if (body.error().kind == net::BodyFailure::Kind::too_large)
    return std::unexpected("larger than " + std::to_string(where.max_bytes) + " bytes");
  if (transfer.deadline_fired()) return std::unexpected("no complete answer within the time limit");
  return std::unexpected(std::move(body.error().reason));
}

}  // namespace

fs::path downloaded_subtitle_folder() { return platform::app_runtime_folder() / "jellyfin-subs"; }

bool is_subtitle_delivery_url(std::string_view url) {
  std::string lowered = base::ascii_lower(url);
  return (lowered.starts_with("http://") || lowered.starts_with("https://")) &&
         lowered.find("/subtitles/") != std::string::npos;
}

std::string subtitle_extension(std::string_view url) {
  // The query is cut off first, so that a dot inside it can't be taken for the start of the
  // extension.
  std::string_view base = url.substr(0, url.find_first_of("?#"));
  auto dot = base.rfind('.');
  std::string_view piece = dot == std::string_view::npos ? base : base.substr(dot + 1);
  bool plain = piece.size() >= 2 && piece.size() <= 5;
  for (char c : piece) plain = plain && base::ascii_alnum(c);
  return plain ? "." + base::ascii_lower(piece) : ".vtt";
}

std::string downloaded_subtitle_name(std::string_view url, std::string_view extension) {
  std::ostringstream hex;
  hex << std::hex << base::siphash13(url);
  return std::string(kPrefix) + std::to_string(::getpid()) + "-" + hex.str() + std::string(extension);
}

std::string process_downloaded_subtitle(std::string_view body) {
  if (body.size() >= 3 && body.starts_with("\xEF\xBB\xBF")) body.remove_prefix(3);
  // Text that isn't UTF-8 is passed on without line editing, though a leading byte-order mark is
  // already gone.
  if (!base::is_valid_utf8(body)) return std::string(body);
  // Leading blanks are skipped only for this test; the output still starts from the full body.
  std::string_view start = body;
  while (!start.empty() && base::ascii_space(start.front())) start.remove_prefix(1);
  if (!start.starts_with("WEBVTT")) return std::string(body);
  std::string out;
  out.reserve(body.size());
  bool cue_seen = false;
  std::size_t from = 0;
  while (true) {
    auto end = body.find('\n', from);
    std::string_view line = body.substr(from, end == std::string_view::npos ? std::string_view::npos : end - from);
    if (line.ends_with('\r')) line.remove_suffix(1);
    // Only lines before the first cue are dropped. After it, a line starting with "region:" may be
    // spoken text and is kept.
    if (!cue_seen && base::starts_with_nocase(base::trim_ascii_space(line), "region:")) {
      // a region definition of the header
    } else if (line.find("-->") == std::string_view::npos) {
      out.append(line);
      out.push_back('\n');
    } else {
      cue_seen = true;
      out += line.find("region:") == std::string_view::npos ? std::string(line) : without_region_settings(line);
      out.push_back('\n');
    }
    // The check comes after the line is handled, so a last line without a line feed is still
    // written.
    if (end == std::string_view::npos) break;
    from = end + 1;
  }
  return out;
}

std::expected<void, std::string> prepare_private_folder(const fs::path& folder, uid_t owner) {
  // The parent comes first, because mkdir makes one level only and a folder is no more private
  // than the one holding it.
  if (auto parent = make_private(folder.parent_path(), owner); !parent) return parent;
  return make_private(folder, owner);
}

void sweep_old_subtitles(const fs::path& folder, std::chrono::seconds max_age) {
  platform::UniqueFd dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (dir.get() < 0) return;
  // closedir closes the descriptor it was given, so the listing gets a duplicate and dir stays
  // open for fstatat and unlinkat.
  int listed = ::dup(dir.get());
  if (listed < 0) return;
  DIR* entries = ::fdopendir(listed);
  if (entries == nullptr) {
    ::close(listed);
    return;
  }
  const std::time_t now = std::time(nullptr);
  while (const dirent* entry = ::readdir(entries)) {
    struct stat info {};
    // Names aren't checked, so leftover ".part" files go too; "." and ".." are skipped as not
    // regular.
    if (::fstatat(dir.get(), entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(info.st_mode)) continue;
    if (now - info.st_mtime > max_age.count()) ::unlinkat(dir.get(), entry->d_name, 0);
  }
  ::closedir(entries);
}

// The struct's own owner default of 0 would mean root, so the real user is filled in here.
SubtitleDownload default_subtitle_download() { return SubtitleDownload{.owner = ::getuid()}; }

std::expected<std::string, std::string> download_subtitle_to_temp(const net::Network& network, const std::string& url,
                                                                   const SubtitleDownload& where) {
  if (!is_subtitle_delivery_url(url)) return url;
  auto body = fetch(network, url, where);
  // The refusal is recognised by its text inside the error, and must be tested before the general
  // failure below, which would hand the URL to the player.
  if (!body && body.error().find(platform::kRefusedByPolicy) != std::string::npos) {
    log_download("Download of " + url + " refused (" + body.error() + "); the player is not handed it");
    return std::unexpected(body.error());
  }
  if (!body) {
    log_download("Download of " + url + " failed (" + body.error() + "); the player opens the URL itself");
    return url;
  }
  if (auto ready = prepare_private_folder(where.folder, where.owner); !ready) {
    log_download("Refused the subtitle folder: " + ready.error() + "; the player opens " + url + " itself");
    return url;
  }
  // Runs only after the folder passed its checks, so nothing is deleted in a folder of another
  // user.
  sweep_old_subtitles(where.folder);
  std::string name = downloaded_subtitle_name(url, subtitle_extension(url));
  if (auto written = write_private_file(where.folder, name, process_downloaded_subtitle(*body)); !written) {
    log_download("Writing the subtitle of " + url + " failed (" + written.error() + "); the player opens the URL itself");
    return url;
  }
  return (where.folder / name).string();
}

bool is_downloaded_subtitle(const std::string& path, const fs::path& folder) {
  fs::path file(path);
  if (!file.filename().string().starts_with(kPrefix) || !file.is_absolute()) return false;
  std::error_code error;
  // Only the parent is resolved, so the file itself may already be gone. If either folder can't be
  // resolved the answer is false, and the path isn't treated as a copy.
  auto parent = fs::canonical(file.parent_path(), error);
  if (error) return false;
  auto ours = fs::canonical(folder, error);
  return !error && parent == ours;
}

}  // namespace zelmo::player

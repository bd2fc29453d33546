/*
 * Names recording files and thumbnails, settles which folders count as recordings folders, and
 * opens or deletes files only beneath those. The folder in the database is used only if it equals
 * the one in the settings store: recorder_settings asks RecordingsFolderRecord::honoured and
 * otherwise blanks it. RecordingsFolders::of puts that folder and the default one into a set. Its
 * methods first look for the folder holding a path, then reach the entry through that folder, so a
 * path outside the set is neither opened nor removed.
 */
#include "dvr/recording_files.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>
#include <system_error>

#include <nlohmann/json.hpp>

#include "base/log.hpp"
#include "base/try.hpp"
#include "base/utf8.hpp"
#include "base/video_extension.hpp"
#include "dvr/dvr_statements.hpp"
#include "dvr/storage_cleanup.hpp"
#include "store/settings_store.hpp"

namespace zelmo::dvr {

namespace fs = std::filesystem;

namespace {

// 19 bytes of time stamp and at most 80 characters: with 4-byte characters a
// stem reaches 340 bytes. 180 leaves room for "_<n>" and ".ts" under 200.
constexpr std::size_t kMaxStemBytes = 180;

// The characters Windows forbids in file names, the slash among them, plus the control characters:
// below 0x20, 0x7F, and 0x80 to 0x9F.
bool is_replaced(char32_t c) {
  switch (c) {
    case '"': case '*': case '/': case ':': case '<': case '>': case '?': case '\\': case '|': return true;
    default: return c < 0x20 || c == 0x7F || (c >= 0x80 && c <= 0x9F);
  }
}

// Expects a valid sequence of n bytes. The mask strips the length bits of the first byte: for n =
// 2 it is 0x1F, so C3 A9 gives 3, then 3 * 64 + 0x29 = 0xE9, "é".
char32_t decode(const unsigned char* p, std::size_t n) {
  if (n == 1) return p[0];
  char32_t c = p[0] & (0x7F >> n);
  for (std::size_t i = 1; i < n; ++i) c = (c << 6) | (p[i] & 0x3F);
  return c;
}

}  // namespace

// In UTC, with hyphens in the time because a colon is not allowed in names: 0 gives
// "1970-01-01T00-00-00".
std::string recording_time_stamp(std::int64_t unix_seconds) {
  std::tm parts{};
  auto seconds = static_cast<std::time_t>(unix_seconds);
  // The cast back catches a value that a narrower time_t can't hold; gmtime_r returns null when
  // the year does not fit.
  if (static_cast<std::int64_t>(seconds) != unix_seconds || !gmtime_r(&seconds, &parts)) return "unknown";
  char text[64];
  if (std::strftime(text, sizeof text, "%Y-%m-%dT%H-%M-%S", &parts) == 0) return "unknown";
  return text;
}

// Counts characters, not bytes, and a replaced one counts as well: "AC/DC" becomes "AC_DC", still
// five.
std::string recording_name_part(std::string_view text, std::size_t max_chars) {
  std::string out;
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  std::size_t chars = 0;
  for (std::size_t i = 0; i < text.size() && chars < max_chars; ++chars) {
    std::size_t n = base::utf8_sequence_length(p + i, text.size() - i);
    if (n == 0 || is_replaced(decode(p + i, n))) {
      out += '_';
      // A broken byte is skipped alone so that reading resumes at the next one; a valid but
      // replaced character is skipped whole and leaves a single "_".
      i += n == 0 ? 1 : n;
    } else {
      out.append(text.substr(i, n));
      i += n;
    }
  }
  return out;
}

// Start 0, display name "News" and title "Late Show" give "1970-01-01T00-00-00_News_Late Show.ts",
// then the same with "_1" before ".ts", and so on until a name is free.
RecordingFileName recording_file_name(const store::DvrDatabase& database, const std::filesystem::path& folder,
                                      const DvrSchedule& schedule, std::string_view display_name) {
  std::string stem = recording_time_stamp(schedule.scheduled_start) + "_" + recording_name_part(display_name, 30) +
                     "_" + recording_name_part(schedule.program_title, 50);
  if (stem.size() > kMaxStemBytes) {
    // Steps back while the byte at the cut continues a character. With a three-byte character in
    // bytes 179 to 181, the cut moves from 180 to 179 and the character goes as a whole.
    std::size_t cut = kMaxStemBytes;
    while (cut > 0 && (static_cast<unsigned char>(stem[cut]) & 0xC0) == 0x80) --cut;
    stem.resize(cut);
  }
  for (std::uint64_t n = 0;; ++n) {
    std::string candidate = n == 0 ? stem + ".ts" : stem + "_" + std::to_string(n) + ".ts";
    auto full = folder / candidate;
    auto listed = recording_path_exists(database, full.string());
    // A name in the table stays taken even when its file is gone, so that two rows don't share a
    // path.
    if (listed && *listed) continue;
    std::error_code error;
    // A dangling link counts as taken. A lookup that fails ends the search with this name: the
    // loop has no upper bound, and the same failure could meet each later number.
    if (std::filesystem::symlink_status(full, error).type() != std::filesystem::file_type::not_found && !error)
      continue;
    return {candidate, full};
  }
}

namespace {

std::string error_text(int error) { return std::error_code(error, std::generic_category()).message(); }

// A name that is not there, or runs through a file as if it were a folder.
bool is_absence(int error) { return error == ENOENT || error == ENOTDIR; }

}  // namespace

// Relative to a recordings folder: id 12 gives ".thumbnails/12.jpg". is_thumbnail compares with
// this same form, so writing and checking can't drift apart.
fs::path thumbnail_name(std::int64_t recording_id) {
  return fs::path(".thumbnails") / (std::to_string(recording_id) + ".jpg");
}

RecordingsFolderRecord::RecordingsFolderRecord(Read read) : read_(std::move(read)) {}

std::shared_ptr<const RecordingsFolderRecord> RecordingsFolderRecord::in(
    std::shared_ptr<store::StoreRegistry> stores) {
  if (!stores) return std::make_shared<const RecordingsFolderRecord>();
  // The lambda shares ownership of the stores and reads the setting on each call, so a changed
  // folder takes effect without a new record.
  return std::make_shared<const RecordingsFolderRecord>([stores]() -> std::optional<std::string> {
    auto value = store::read_setting(*stores, kRecordingsFolderSetting);
    if (!value || !value->is_string()) return std::nullopt;
    return value->get<std::string>();
  });
}

// Returns the path only on an exact match of the text; "/rec" and "/rec/" differ. An empty result
// stands for the default folder.
std::string RecordingsFolderRecord::honoured(const std::string& storage_path) const {
  if (storage_path.empty()) return {};
  if (read_)
    if (auto record = read_(); record && *record == storage_path) return storage_path;
  std::lock_guard lock(mutex_);
  // Warns once for a run of the same path: refusing A, A, B, A logs three lines. The lock is
  // needed because this const method changes last_refused_.
  if (last_refused_ != storage_path) {
    last_refused_ = storage_path;
    // As a JSON string: the library's text may hold anything, line breaks too.
    base::log_warn("[DVR] Not the recordings folder the desktop set, using the default folder instead: " +
                   nlohmann::json(storage_path).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
  }
  return {};
}

store::DbResult<DvrSettings> recorder_settings(const store::DvrDatabase& database, const RecordingsFolderRecord* record) {
  auto settings = ZELMO_TRY(get_settings(database));
  // Without a record no custom folder is accepted, whatever the database holds.
  settings.storage_path = record ? record->honoured(settings.storage_path) : std::string();
  return settings;
}

void adopt_recordings_folder(const store::DvrDatabase& database, store::StoreRegistry& stores) {
  // A recorded value is left alone. Copying the database's folder over it would make honoured()
  // agree with whatever the database says.
  if (store::read_setting(stores, kRecordingsFolderSetting)) return;
  auto settings = get_settings(database);
  if (!settings) {
    base::log_error("[DVR] Could not read the recordings folder to keep it: " + settings.error().message);
    return;
  }
  if (auto written = record_recordings_folder(stores, settings->storage_path); !written)
    base::log_error("[DVR] Could not record the recordings folder: " + written.error());
}

std::expected<void, std::string> record_recordings_folder(store::StoreRegistry& stores, const std::string& folder) {
  auto loaded = ZELMO_TRY(stores.load(store::kSettingsStoreName));
  // set() changes the loaded store; the result handed back is that of save().
  loaded.second->set(std::string(kRecordingsFolderSetting), folder);
  return loaded.second->save();
}

// Folders that end up with an empty path are dropped. The order is kept, as holding() returns the
// first match.
RecordingsFolders::RecordingsFolders(std::vector<fs::path> folders) {
  for (auto& folder : folders)
    if (platform::ConfinedFolder confined(std::move(folder)); !confined.path().empty())
      folders_.push_back(std::move(confined));
}

// Unreadable settings or a missing default just leave that folder out. The set may end up empty,
// and then each path is refused.
RecordingsFolders RecordingsFolders::of(const store::DvrDatabase& database,
                                        const std::expected<fs::path, std::string>& default_folder,
                                        const RecordingsFolderRecord* record) {
  std::vector<fs::path> folders;
  if (auto settings = recorder_settings(database, record); settings && !settings->storage_path.empty())
    folders.emplace_back(settings->storage_path);
  if (default_folder) folders.push_back(*default_folder);
  return RecordingsFolders(std::move(folders));
}

RecordingsFolders RecordingsFolders::of(const store::DvrDatabase& database, const RecordingsFolderRecord* record) {
  return of(database, default_recordings_folder(), record);
}

std::vector<fs::path> RecordingsFolders::paths() const {
  std::vector<fs::path> paths;
  for (const auto& folder : folders_) paths.push_back(folder.path());
  return paths;
}

// The pointer leads into folders_, so it is valid only as long as this object.
const platform::ConfinedFolder* RecordingsFolders::holding(std::string_view path) const {
  for (const auto& folder : folders_)
    if (folder.below(path)) return &folder;
  return nullptr;
}

namespace {

std::optional<RecordingFile> open_regular(const platform::ConfinedFolder& folder, std::string_view path) {
  // O_NONBLOCK keeps the open from waiting on a pipe without a writer, and O_NOCTTY keeps a
  // terminal from becoming the process's own.
  auto opened = folder.open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY);
  if (!opened) return std::nullopt;
  struct stat info {};
  // Asked of the open descriptor, so the file checked is the file returned even if the name
  // changes hands meanwhile.
  if (::fstat(opened->get(), &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
  return RecordingFile{.fd = std::move(*opened),
                       .path = folder.path() / *folder.below(path),
                       .size = static_cast<std::uint64_t>(info.st_size)};
}

}  // namespace

std::optional<RecordingFile> RecordingsFolders::open_file(std::string_view path) const {
  const auto* folder = holding(path);
  if (!folder) return std::nullopt;
  return open_regular(*folder, path);
}

// Ties the path to the id: "/rec/.thumbnails/7.jpg" passes for 7 but not for 8, so one recording's
// row can't reach another's image.
bool RecordingsFolders::is_thumbnail(std::string_view path, std::int64_t recording_id) const {
  const fs::path name = thumbnail_name(recording_id);
  for (const auto& folder : folders_)
    if (auto below = folder.below(path); below && *below == name) return true;
  return false;
}

std::optional<RecordingFile> RecordingsFolders::open_thumbnail(std::string_view path,
                                                               std::int64_t recording_id) const {
  if (!is_thumbnail(path, recording_id)) return std::nullopt;
  return open_file(path);
}

// `kept` means the path is not one to delete, `absent` that nothing is there, `failed` that the
// system refused. `error` may be null and is filled only for `failed`.
FileRemoval RecordingsFolders::remove_regular_file(std::string_view path, std::string* error) const {
  const auto* folder = holding(path);
  if (!folder) return FileRemoval::kept;
  auto entry = folder->entry(path);
  // Comes before the absence test, so a refused path is reported as kept and not as missing.
  if (!entry && entry.error().forbidden) return FileRemoval::kept;
  if (!entry && is_absence(entry.error().error)) return FileRemoval::absent;
  auto fail = [&](int code) {
    if (error) *error = error_text(code);
    return FileRemoval::failed;
  };
  if (!entry) return fail(entry.error().error);
  struct stat info {};
  if (::fstatat(entry->folder.get(), entry->name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0)
    return is_absence(errno) ? FileRemoval::absent : fail(errno);
  // Folders, links and devices stay where they are.
  if (!S_ISREG(info.st_mode)) return FileRemoval::kept;
  // Through the folder's descriptor: whatever the name holds by now, it is
  // an entry of this folder, and a link there is removed itself.
  if (::unlinkat(entry->folder.get(), entry->name.c_str(), 0) != 0)
    return is_absence(errno) ? FileRemoval::absent : fail(errno);
  return FileRemoval::removed;
}

FileRemoval RecordingsFolders::remove_media_file(std::string_view path, std::string* error) const {
  // Judged by the name alone, before the disk is touched: a row naming some other kind of file in
  // the folder can't get it deleted.
  if (!base::has_video_extension(fs::path(path).filename().string())) return FileRemoval::kept;
  return remove_regular_file(path, error);
}

FileRemoval RecordingsFolders::remove_thumbnail(std::string_view path, std::int64_t recording_id,
                                                std::string* error) const {
  if (!is_thumbnail(path, recording_id)) return FileRemoval::kept;
  return remove_regular_file(path, error);
}

}  // namespace zelmo::dvr

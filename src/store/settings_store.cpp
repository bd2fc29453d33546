/*
 * Keeps named JSON stores in one folder, with secret strings protected on disk and opened in
 * memory. The registry creates a store on the first load of its name, reads its file and gives it
 * a number for later lookups. Edits change memory only, and save writes them out. Reading and
 * saving both pass through for_each_secret, so the same places are opened and protected. A file
 * that cannot be read, or whose secrets do not open, is first kept under another name; failing
 * that, saves are refused. The `_from_page` methods leave desktop-only settings as they stand in a
 * store built to guard them.
 */
#include "store/settings_store.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <algorithm>
#include <cstring>
#include <ctime>
#include <utility>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <sstream>

#include "base/json_limits.hpp"
#include "base/log.hpp"
#include "base/try.hpp"
#include "platform/folders.hpp"

namespace zelmo::store {

namespace {

// A settings file is a few hundred kilobytes at most; anything far larger is
// not ours and opens empty.
constexpr std::size_t kMaxNameBytes = 255;

using Change = std::function<std::optional<std::string>(const std::string&)>;

// The callback's answer decides: a string replaces the value, none erases the member. A missing
// key or a value that is not a string never reaches the callback.
void change_member(Json& object, std::string_view key, const Change& change) {
  if (!object.is_object()) return;
  auto it = object.find(key);
  if (it == object.end() || !it->is_string()) return;
  if (auto changed = change(it->get_ref<const std::string&>()))
    *it = std::move(*changed);
  else
    object.erase(it);
}

void change_members(Json& object, std::initializer_list<std::string_view> keys, const Change& change) {
  for (auto key : keys) change_member(object, key, change);
}

// The keys are collected before anything changes, because change_member may erase a member, which
// would invalidate the iterator of a loop still running over the object.
void change_every_member(Json& object, const Change& change) {
  if (!object.is_object()) return;
  std::vector<std::string> keys;
  for (auto& [key, value] : object.items())
    if (value.is_string()) keys.push_back(key);
  for (const auto& key : keys) change_member(object, key, change);
}

// The pointer leads into `object` and holds only while that member stays there. A key stored with
// JSON null gives a pointer to that null, not nullptr.
Json* member(Json& object, std::string_view key) {
  if (!object.is_object()) return nullptr;
  auto it = object.find(key);
  return it == object.end() ? nullptr : &*it;
}

const Json* member(const Json& object, std::string_view key) {
  if (!object.is_object()) return nullptr;
  auto it = object.find(key);
  return it == object.end() ? nullptr : &*it;
}

// Each element of an array (or each member of an object) that is an object.
template <class F>
void for_each_object(Json* container, F&& visit) {
  // Null is accepted so that callers can pass the result of member() straight in.
  if (!container) return;
  if (container->is_array() || container->is_object())
    for (auto& element : *container)
      if (element.is_object()) visit(element);
}

// The secret-valued settings of an object that holds settings: `settings`,
// and the top level of the file, where read_setting looks too.
void change_setting_secrets(Json& settings, const Change& change) {
  change_members(settings,
                 {"tmdbApiKey", "posterDbApiKey", "traktAccessToken", "traktRefreshToken", "simklAccessToken",
                  "socks5ProxyPassword"},
                 change);
  for_each_object(member(settings, "socks5ProxyProfiles"),
                  [&](Json& profile) { change_member(profile, "password", change); });
  // The names inside `providerApiKeys` are not listed here, so every string in it is treated as a
  // secret.
  if (Json* debrid = member(settings, "debrid_settings"))
    if (Json* keys = member(*debrid, "providerApiKeys")) change_every_member(*keys, change);
  if (Json* tmdb = member(settings, "tmdb_settings")) change_member(*tmdb, "apiKey", change);
  if (Json* subtitles = member(settings, "subtitleSettings"))
    change_members(*subtitles, {"subsourceApiKey", "openSubtitlesToken", "openSubtitlesPassword"}, change);
}

// The callback returns each value unchanged, so `root` ends as it began. Values still protected do
// not count: a store holding only locked secrets can be saved without the key.
bool has_plain_secret(Json& root) {
  bool found = false;
  for_each_secret(root, [&](const std::string& value) -> std::optional<std::string> {
    found = found || !platform::SecretProtection::is_protected(value);
    return value;
  });
  return found;
}

// `missing` opens as an empty store with nothing to preserve, while `unreadable` makes read_file
// keep the file before anything can be saved in its place.
enum class FileState : std::uint8_t { missing, unreadable, read };

struct StoreFile {
  FileState state = FileState::missing;
  Json content = Json::object();
};

StoreFile read_store_file(const std::filesystem::path& file) {
  std::error_code error;
  // symlink_status does not follow links, so a link whose target is gone does not pass for a
  // missing file; it fails at file_size and counts as unreadable.
  if (std::filesystem::symlink_status(file, error).type() == std::filesystem::file_type::not_found) return {};
  auto size = std::filesystem::file_size(file, error);
  // The size is checked before the text is read, so an oversized file is never loaded into memory.
  if (error || size > kMaxStoreFileBytes) return {FileState::unreadable};
  std::ifstream in(file, std::ios::binary);
  if (!in) return {FileState::unreadable};
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) return {FileState::unreadable};
  auto parsed = base::parse_json(text, {.max_bytes = kMaxStoreFileBytes});
  // Valid JSON that is not an object, such as `[1]`, is unreadable too, because a store needs keys
  // at its top level.
  if (!parsed || !parsed->is_object()) return {FileState::unreadable};
  return {FileState::read, std::move(*parsed)};
}

// Sixteen characters, to the second. Two files kept within one second get the same stamp, which is
// why keep_beside adds numbers.
std::string utc_stamp() {
  std::time_t now = std::time(nullptr);
  std::tm parts{};
  ::gmtime_r(&now, &parts);
  char text[32];
  std::strftime(text, sizeof text, "%Y%m%dT%H%M%SZ", &parts);
  return text;
}

// `<file>.<what>-<UTC time>`, with "-2", "-3", ... while that is taken.
template <class Place>
std::optional<std::filesystem::path> keep_beside(const std::filesystem::path& file, std::string_view what,
                                                 Place place) {
  // The stamp is taken once, so all the numbered names tried in one call share the same time.
  std::string stem = file.string() + "." + std::string(what) + "-" + utc_stamp();
  for (int n = 1; n < 1000; ++n) {
    std::filesystem::path name = n == 1 ? stem : stem + "-" + std::to_string(n);
    // Never over another file: a name already there is skipped.
    if (place(name)) return name;
    // `place` must leave errno at EEXIST when the name is taken; that alone leads to the next
    // number. Any other errno ends the attempts, as does failing on all 999 names.
    if (errno != EEXIST) return std::nullopt;
  }
  return std::nullopt;
}

// Unlike move_aside, this leaves the original where it is. The callback follows keep_beside's rule
// for errno, so each failure path sets it deliberately.
std::optional<std::filesystem::path> copy_aside(const std::filesystem::path& file, std::string_view what) {
  return keep_beside(file, what, [&](const std::filesystem::path& name) {
    int in = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) {
      // A source that cannot be opened would fail under every name, so errno is set to something
      // other than EEXIST to stop the numbering.
      errno = EIO;
      return false;
    }
    // O_EXCL makes an existing name fail with EEXIST instead of being overwritten, and mode 0600
    // limits the copy to its owner, since it can hold secrets.
    int out = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (out < 0) {
      // close may change errno, and keep_beside still has to see the one from open.
      int saved = errno;
      ::close(in);
      errno = saved;
      return false;
    }
    bool done = true;
    char buffer[64 * 1024];
    for (;;) {
      ssize_t got = ::read(in, buffer, sizeof buffer);
      if (got < 0 && errno == EINTR) continue;
      // Zero is the end of the file and leaves `done` true; a negative count is a read error and
      // makes the copy fail.
      if (got <= 0) {
        done = got == 0;
        break;
      }
      // write may take fewer bytes than offered. If 40000 of 65536 are taken, the next round
      // starts at offset 40000 with 25536 left.
      for (ssize_t at = 0; at < got && done;) {
        ssize_t wrote = ::write(out, buffer + at, static_cast<std::size_t>(got - at));
        if (wrote < 0 && errno == EINTR) continue;
        if (wrote <= 0) done = false;
        else at += wrote;
      }
      if (!done) break;
    }
    // The copy counts as kept only once it is synced, because a later save may replace the
    // original.
    done = done && ::fsync(out) == 0;
    ::close(in);
    ::close(out);
    // A partial copy is removed so that nobody takes it for the kept file. errno is set after the
    // unlink, which could have changed it.
    if (!done) {
      ::unlink(name.c_str());
      errno = EIO;
    }
    return done;
  });
}

// Writes a temporary file in the same folder, syncs it and renames it over the target, so the
// target name holds either the old text or the whole new one. The same folder matters because
// rename does not work across file systems.
std::expected<void, std::string> write_file_atomically(const std::filesystem::path& file, const std::string& text) {
  // Reads errno, so it must run before close or unlink, which may change it; the error paths below
  // therefore build the result first.
  auto failed = [&](const char* step) {
    return std::unexpected("cannot save " + file.filename().string() + " (" + step + "): " + std::strerror(errno));
  };
  // mkstemp replaces the six X characters in place, so afterwards `temp` holds the real name that
  // the rename and the cleanup use.
  std::string temp = file.string() + ".tmp-XXXXXX";
  int fd = ::mkstemp(temp.data());  // created with mode 0600
  if (fd < 0) return failed("create");
  std::size_t done = 0;
  while (done < text.size()) {
    ssize_t wrote = ::write(fd, text.data() + done, text.size() - done);
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote <= 0) {
      auto result = failed("write");
      ::close(fd);
      ::unlink(temp.c_str());
      return result;
    }
    done += static_cast<std::size_t>(wrote);
  }
  // Synced before the rename: otherwise a crash could leave the final name on a file whose data
  // never reached the disk.
  if (::fsync(fd) != 0) {
    auto result = failed("fsync");
    ::close(fd);
    ::unlink(temp.c_str());
    return result;
  }
  ::close(fd);
  if (::rename(temp.c_str(), file.c_str()) != 0) {
    auto result = failed("rename");
    ::unlink(temp.c_str());
    return result;
  }
  // The rename itself must survive a crash too.
  if (int dir = ::open(file.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
  return {};
}

// A store is a JSON file of the data folder named "*.json" or "*.dat", such as
// `.settings.dat`: never a path, and never one of the folder's other files
// (the library and its journals, the key file, logs), which a save would
// replace with JSON.
bool valid_store_name(std::string_view name) {
  // A null character is refused because system calls would stop at it: a name could end in ".json"
  // here and yet open a shorter one.
  return name.size() <= kMaxNameBytes && name.find('/') == std::string_view::npos &&
         name.find('\0') == std::string_view::npos && (name.ends_with(".json") || name.ends_with(".dat"));
}

// The desktop-only settings an object of settings holds (the top level of
// the file or its `settings`); none when it is no object.
Json desktop_only_members(const Json* settings) {
  // Settings that are absent are left out rather than stored as null, so comparing two results
  // also notices one that was added or removed.
  Json members = Json::object();
  if (!settings || !settings->is_object()) return members;
  for (auto key : kDesktopOnlySettings)
    if (const Json* value = member(*settings, key)) members[std::string(key)] = *value;
  return members;
}

// update only adds or overwrites, so the erasing comes first: a guarded setting missing from
// `members` must be gone from `settings` as well.
void replace_desktop_only_members(Json& settings, const Json& members) {
  for (auto key : kDesktopOnlySettings) settings.erase(std::string(key));
  settings.update(members);
}

// Whether setting `key` of the file to `value` (removing it when null) leaves
// every desktop-only setting as `content` holds it.
bool leaves_desktop_only(const Json& content, std::string_view key, const Json* value) {
  const Json* stored = member(content, key);
  // Writing back the value already stored is allowed, and so is removing a setting that is not
  // there; neither changes anything.
  if (is_desktop_only_setting(key)) return value ? stored && *stored == *value : stored == nullptr;
  // A removal, or a value that is not an object, counts as holding no guarded settings, so it
  // passes only if the stored `settings` holds none either.
  if (key == "settings") return desktop_only_members(stored) == desktop_only_members(value);
  return true;
}

// `to` with the desktop-only settings exactly as `from` has them, at the top
// level and inside `settings`; `to` is an object.
void keep_desktop_only(const Json& from, Json& to) {
  replace_desktop_only_members(to, desktop_only_members(&from));
  Json inside = desktop_only_members(member(from, "settings"));
  Json* settings = member(to, "settings");
  // Without a `settings` object in `to`, one is created just for the guarded members, replacing
  // any other value under that key. With none to keep, `to` stays as it is.
  if (settings && settings->is_object())
    replace_desktop_only_members(*settings, inside);
  else if (!inside.empty())
    to["settings"] = std::move(inside);
}

std::unexpected<std::string> desktop_only_refused() {
  return std::unexpected(std::string(kDesktopOnlySettingRefusal));
}

}  // namespace

// link fails with EEXIST when the name is taken, which sends keep_beside on to the next number.
std::optional<std::filesystem::path> move_aside(const std::filesystem::path& file, std::string_view what) {
  return keep_beside(file, what, [&](const std::filesystem::path& name) {
    // A hard link and an unlink, not a rename: a rename would replace a file
    // of that name.
    if (::link(file.c_str(), name.c_str()) != 0) return false;
    ::unlink(file.c_str());
    return true;
  });
}

bool is_desktop_only_setting(std::string_view key) {
  return std::ranges::find(kDesktopOnlySettings, key) != std::ranges::end(kDesktopOnlySettings);
}

// The key is asked for once, when a protected value is first met or saved;
// a failure is asked again next time (the Secret Service may come up later).
struct KeyCache {
  // May be empty; get() then answers null.
  ProtectionSource source;
  std::mutex mutex;
  std::shared_ptr<const platform::SecretProtection> key;

  std::shared_ptr<const platform::SecretProtection> get() {
    // Held while the source runs, so callers arriving together wait for one answer instead of each
    // asking for the key.
    std::lock_guard lock(mutex);
    if (!key && source)
      if (auto opened = source()) key = *opened;
    return key;
  }
};

// This list decides which strings are protected on save and opened on read. A secret stored
// anywhere else would be written as plain text, so a new secret setting has to be added here. The
// callback may also drop a value by returning none.
void for_each_secret(Json& root, const Change& change) {
  change_setting_secrets(root, change);
  if (Json* settings = member(root, "settings")) change_setting_secrets(*settings, change);
  for_each_object(member(root, "sources"), [&](Json& source) {
    change_member(source, "password", change);
    for_each_object(member(source, "backup_credentials"),
                    [&](Json& credential) { change_member(credential, "password", change); });
    if (Json* catchup = member(source, "xtream_catchup")) change_member(*catchup, "password", change);
  });
}

// --- one store ----------------------------------------------------------------

KeyValueStore::KeyValueStore(std::filesystem::path file,
                             std::function<std::shared_ptr<const platform::SecretProtection>()> key,
                             bool desktop_only)
    : file_(std::move(file)), key_(std::move(key)), desktop_only_(desktop_only) {}

// The file is read before the lock is taken, because read_file locks mutex_ itself. Changes not
// yet saved are lost.
void KeyValueStore::reload() {
  Json content = read_file();
  std::lock_guard lock(mutex_);
  content_ = std::move(content);
}

void KeyValueStore::reload_from_page() {
  Json content = read_file();
  std::lock_guard lock(mutex_);
  // `content_` still holds the old values here, so its desktop-only settings replace those of the
  // file. This has to come before the assignment below.
  if (desktop_only_) keep_desktop_only(content_, content);
  content_ = std::move(content);
}

// Returns the content with its secrets opened, and records in `kept_` and `save_refused_` what
// went wrong. Callers must not hold mutex_.
Json KeyValueStore::read_file() {
  StoreFile read = read_store_file(file_);
  if (read.state == FileState::unreadable) {
    // Whatever wrote it, the user's settings may be in it: it is kept before
    // an empty store can be saved over it.
    auto moved = move_aside(file_, "unreadable");
    std::lock_guard lock(mutex_);
    if (moved) {
      base::log_warn("[Settings] " + file_.filename().string() + " could not be read; it was kept as " +
                     moved->filename().string());
      kept_ = KeptStoreFile{KeptStoreFile::Why::unreadable, *moved};
    } else {
      base::log_error("[Settings] " + file_.filename().string() +
                      " could not be read nor moved aside; it is left as it is and not saved over");
      kept_ = KeptStoreFile{KeptStoreFile::Why::unreadable, file_};
      // save fails with this text, so the empty object returned below cannot overwrite the file.
      save_refused_ = "cannot save: " + file_.filename().string() + " could not be read and is kept as it is";
    }
    return Json::object();
  }
  Json content = std::move(read.content);
  std::shared_ptr<const platform::SecretProtection> protection;
  // The key is requested at the first protected value, so a file without any never asks for it.
  // The flag also tells "not asked" from "asked and not available".
  bool asked = false;
  bool unopened = false;
  for_each_secret(content, [&](const std::string& value) -> std::optional<std::string> {
    if (!platform::SecretProtection::is_protected(value)) return value;
    if (!asked) {
      protection = key_ ? key_() : nullptr;
      asked = true;
    }
    // Kept as stored, locked, until the key can be had again.
    if (!protection) return value;
    // A value that does not open gives none, which makes change_member erase it from the content
    // in memory.
    auto opened = protection->unprotect(value);
    unopened = unopened || !opened;
    return opened;
  });
  // Reported once per store: `locked_told_` stays true, so a reload while the key is still away
  // does not report it again.
  if (asked && !protection) {
    std::lock_guard lock(mutex_);
    // Saves write them back unchanged (see save); the user hears why they do not work.
    if (!std::exchange(locked_told_, true)) kept_ = KeptStoreFile{KeptStoreFile::Why::locked, file_};
  }
  if (unopened) {
    bool kept_already = false;
    {
      std::lock_guard lock(mutex_);
      // Marked under the lock before the copy is made, so later reloads of the same file do not
      // add another copy each time.
      kept_already = std::exchange(unopened_kept_, true);
    }
    // The values are dropped at the next save; the key they were made under
    // may come back, so the file as it was is kept first.
    if (!kept_already) {
      auto copied = copy_aside(file_, "unopened");
      std::lock_guard lock(mutex_);
      if (copied) {
        base::log_warn("[Settings] Saved secrets in " + file_.filename().string() +
                       " do not open with this key; the file was kept as " + copied->filename().string());
        kept_ = KeptStoreFile{KeptStoreFile::Why::unopened, *copied};
      } else {
        // Not saved over either, as an unreadable file it cannot keep.
        base::log_error("[Settings] Saved secrets in " + file_.filename().string() +
                        " do not open with this key, and no copy could be made; it is not saved over");
        kept_ = KeptStoreFile{KeptStoreFile::Why::unopened, file_};
        save_refused_ = "cannot save: saved secrets of " + file_.filename().string() +
                        " do not open and no copy of it could be kept";
      }
    }
  }
  return content;
}

// Hands the notice over once; the next call gives none until read_file records another.
std::optional<KeptStoreFile> KeyValueStore::take_kept_file() {
  std::lock_guard lock(mutex_);
  return std::exchange(kept_, std::nullopt);
}

std::expected<void, std::string> KeyValueStore::save() {
  // Held through the whole write, so an older snapshot cannot land on top of a newer one. mutex_
  // is held just for the copy, leaving readers and writers free while the disk works.
  std::lock_guard saving(save_mutex_);
  Json content;
  {
    std::lock_guard lock(mutex_);
    if (save_refused_) return std::unexpected(*save_refused_);
    content = content_;
  }
  // Locked values go back to the file as they were read.
  if (has_plain_secret(content)) {
    auto protection = key_ ? key_() : nullptr;
    // Fails rather than writing secrets as plain text. A store without plain secrets never reaches
    // this point and needs no key.
    if (!protection) return std::unexpected(std::string("cannot save: secret protection is unavailable"));
    // Only the local copy is protected; `content_` keeps the opened values for get.
    for_each_secret(content, [&](const std::string& value) -> std::optional<std::string> {
      if (platform::SecretProtection::is_protected(value)) return value;
      return protection->protect(value);
    });
  }
  // The folder has to exist before the temporary file can be created in it.
  ZELMO_TRY(platform::ensure_private_folder(file_.parent_path()));
  return write_file_atomically(file_, content.dump(2));
}

// Returns a copy, which stays valid after the lock is released. A key stored as null gives a JSON
// null, not none.
std::optional<Json> KeyValueStore::get(std::string_view key) const {
  std::lock_guard lock(mutex_);
  auto it = content_.find(key);
  if (it == content_.end()) return std::nullopt;
  return *it;
}

void KeyValueStore::set(std::string key, Json value) {
  std::lock_guard lock(mutex_);
  content_[std::move(key)] = std::move(value);
}

bool KeyValueStore::has(std::string_view key) const {
  std::lock_guard lock(mutex_);
  return content_.contains(key);
}

bool KeyValueStore::erase(std::string_view key) {
  std::lock_guard lock(mutex_);
  auto it = content_.find(key);
  if (it == content_.end()) return false;
  content_.erase(it);
  return true;
}

std::vector<std::string> KeyValueStore::keys() const {
  std::lock_guard lock(mutex_);
  std::vector<std::string> keys;
  for (auto& [key, value] : content_.items()) keys.push_back(key);
  return keys;
}

std::vector<Json> KeyValueStore::values() const {
  std::lock_guard lock(mutex_);
  std::vector<Json> values;
  for (auto& value : content_) values.push_back(value);
  return values;
}

// Keys and values are taken under one lock, so they match; separate calls to keys() and values()
// could see a change in between.
std::vector<std::pair<std::string, Json>> KeyValueStore::entries() const {
  std::lock_guard lock(mutex_);
  std::vector<std::pair<std::string, Json>> entries;
  for (auto& [key, value] : content_.items()) entries.emplace_back(key, value);
  return entries;
}

std::size_t KeyValueStore::length() const {
  std::lock_guard lock(mutex_);
  return content_.size();
}

// Removes the desktop-only settings too, unlike clear_from_page.
void KeyValueStore::clear() {
  std::lock_guard lock(mutex_);
  content_ = Json::object();
}

std::expected<void, std::string> KeyValueStore::set_from_page(std::string key, Json value) {
  std::lock_guard lock(mutex_);
  // The page writes its whole `settings` from a copy it read a moment ago: a
  // member the desktop wrote since is kept, not taken as the page removing it.
  if (desktop_only_ && key == "settings" && value.is_object())
    if (const Json* stored = member(content_, "settings"); stored && stored->is_object())
      for (auto guarded : kDesktopOnlySettings)
        if (const Json* kept = member(*stored, guarded); kept && !value.contains(guarded))
          value[std::string(guarded)] = *kept;
  // Runs after the gaps are filled, so what is refused is a guarded value that differs or is new.
  // With a guarded member stored as 1, a page's `settings` without it is accepted and keeps 1,
  // while one that says 2 is refused.
  if (desktop_only_ && !leaves_desktop_only(content_, key, &value)) return desktop_only_refused();
  content_[std::move(key)] = std::move(value);
  return {};
}

std::expected<bool, std::string> KeyValueStore::erase_from_page(std::string_view key) {
  std::lock_guard lock(mutex_);
  // Nothing is filled in for a removal: erasing `settings` is refused as long as it holds a
  // desktop-only member.
  if (desktop_only_ && !leaves_desktop_only(content_, key, nullptr)) return desktop_only_refused();
  auto it = content_.find(key);
  if (it == content_.end()) return false;
  content_.erase(it);
  return true;
}

void KeyValueStore::clear_from_page() {
  std::lock_guard lock(mutex_);
  // Starts from an empty object and puts back just the guarded settings, so this never has to
  // refuse.
  Json kept = Json::object();
  if (desktop_only_) keep_desktop_only(content_, kept);
  content_ = std::move(kept);
}

void KeyValueStore::set_setting(std::string_view key, Json value) {
  std::lock_guard lock(mutex_);
  // operator[] adds a null when the key is missing; the next line turns that, or any other value
  // that is not an object, into an empty object. Desktop-only keys are not checked here.
  Json& settings = content_["settings"];
  if (!settings.is_object()) settings = Json::object();
  settings[std::string(key)] = std::move(value);
}

// --- the registry -------------------------------------------------------------

StoreRegistry::StoreRegistry(std::filesystem::path folder, ProtectionSource protection)
    : folder_(std::move(folder)), source_(std::move(protection)) {}

// Loading an open name again gives the same number and store without rereading the file, so
// unsaved changes remain.
std::expected<std::pair<std::uint32_t, std::shared_ptr<KeyValueStore>>, std::string> StoreRegistry::load(
    std::string_view name) {
  if (!valid_store_name(name)) return std::unexpected("invalid store path: " + std::string(name));
  std::lock_guard lock(mutex_);
  if (auto it = by_name_.find(name); it != by_name_.end()) return std::pair{it->second, by_rid_.at(it->second)};
  // The callback owns a share of the key cache, so a store can outlive the registry, and stores of
  // one registry share one key. It must not call protection(), which locks the registry's mutex_
  // that is already held during the reload below.
  auto store = std::make_shared<KeyValueStore>(folder_ / name, [keys = key_cache()] { return keys->get(); },
                                               name == kSettingsStoreName);
  store->reload();
  // Numbers only count up, so the number of a closed store is not handed to the next one opened.
  std::uint32_t rid = next_rid_++;
  by_name_.emplace(std::string(name), rid);
  by_rid_.emplace(rid, store);
  return std::pair{rid, store};
}

// Callers hold mutex_, as the cache is created on first use without a lock of its own.
std::shared_ptr<KeyCache> StoreRegistry::key_cache() {
  if (!keys_) {
    keys_ = std::make_shared<KeyCache>();
    keys_->source = source_;
  }
  return keys_;
}

std::shared_ptr<const platform::SecretProtection> StoreRegistry::protection() {
  std::shared_ptr<KeyCache> keys;
  {
    std::lock_guard lock(mutex_);
    keys = key_cache();
  }
  // Called after the registry's lock is released, so a slow key source does not hold up other
  // registry calls.
  return keys->get();
}

std::optional<std::uint32_t> StoreRegistry::find(std::string_view name) const {
  std::lock_guard lock(mutex_);
  auto it = by_name_.find(name);
  if (it == by_name_.end()) return std::nullopt;
  return it->second;
}

std::shared_ptr<KeyValueStore> StoreRegistry::get(std::uint32_t rid) const {
  std::lock_guard lock(mutex_);
  auto it = by_rid_.find(rid);
  return it == by_rid_.end() ? nullptr : it->second;
}

// Saves nothing. Whoever still holds the shared pointer can go on using the store, while the next
// load of the name makes a new one from the file.
bool StoreRegistry::close(std::uint32_t rid) {
  std::lock_guard lock(mutex_);
  auto it = by_rid_.find(rid);
  if (it == by_rid_.end()) return false;
  std::erase_if(by_name_, [rid](const auto& entry) { return entry.second == rid; });
  by_rid_.erase(it);
  return true;
}

std::shared_ptr<StoreRegistry> application_stores(const std::filesystem::path& data_folder) {
  // The key is not opened here but when a store or protection() first needs it.
  return std::make_shared<StoreRegistry>(data_folder, [key_file = data_folder / platform::kSettingsKeyFileName] {
    return platform::open_secret_protection(key_file, platform::KeyPlace::SecretServiceThenFile);
  });
}

std::optional<Json> read_setting(StoreRegistry& stores, std::string_view key) {
  auto loaded = stores.load(kSettingsStoreName);
  if (!loaded) return std::nullopt;
  const auto& store = loaded->second;
  auto unlocked = [](Json value) -> std::optional<Json> {
    // A secret still locked is reported as absent, so callers never take its protected text for
    // the real value.
    if (value.is_string() && platform::SecretProtection::is_protected(value.get_ref<const std::string&>()))
      return std::nullopt;
    return value;
  };
  // `settings` comes before the top level. A value found there but locked gives none, without
  // falling back to a top-level value of the same key.
  if (auto settings = store->get("settings"); settings && settings->is_object())
    if (auto it = settings->find(key); it != settings->end()) return unlocked(*it);
  if (auto value = store->get(key)) return unlocked(std::move(*value));
  return std::nullopt;
}

std::expected<void, std::string> write_setting(StoreRegistry& stores, std::string_view key, Json value) {
  auto loaded = ZELMO_TRY(stores.load(kSettingsStoreName));
  loaded.second->set_setting(key, std::move(value));
  // If the save fails, the caller gets the error but the new value stays in memory, and a later
  // save can still write it.
  return loaded.second->save();
}

}  // namespace zelmo::store

#pragma once
// The key-value stores of the store plugin (the settings file `.settings.dat`
// and any other "*.json" or "*.dat" file name in the data folder), one
// in-memory store per file. The page (through the plugin) and the desktop readers
// share that store, so the desktop sees a page write before it is saved.
//
// Secret-valued settings and source fields are protected when a store is
// saved and unprotected when it is read, so everything in memory is plain. A
// plain value found in an old file is used as it is and protected at the next
// save; a protected value that does not open under the key reads as absent.
// While the key cannot be had (its keyring locked or gone) protected values
// stay in memory as they were stored, "enc:v1:..." marking them locked, and a
// save writes them back unchanged; they open at the next reload once the key
// is back.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/folders.hpp"
#include "platform/secret_protection.hpp"

namespace zelmo::store {

using Json = nlohmann::json;

inline constexpr std::string_view kSettingsStoreName = platform::kSettingsFileName;

// Settings that widen what the desktop may reach, run or touch. Only the
// desktop writes them, after asking the user in its own window
// (app/guarded_settings_commands); the page asks for a change with a command.
// A later setting of that kind is one more line here.
inline constexpr std::string_view kDesktopOnlySettings[] = {
    "allowLanSources",      // connections to this machine and the local network
    "externalPlayerPath",   // the program the opener starts with a file
    "externalPlayerArgs",   // the "-" options the player commands may pass it
    "mpvParams",            // the options the player starts with
    "popoutMpvParams",      // the options the pop-out player starts with
    "downloadsPath",        // where downloads are written
    "autoBackupDirectory",  // where backups are written
    "recordingsFolder",     // the recordings folder the recorder writes into and deletes from
    "remoteControlEnabled", // the phone remote's listener on the network, opened at every start
};

// The answer to a page write that would change one of them.
inline constexpr std::string_view kDesktopOnlySettingRefusal = "This setting is changed through its own control";

bool is_desktop_only_setting(std::string_view key);
// A store file larger than this is not read (nor one nested deeper than
// base::kMaxJsonDepth): the page may write the data folder's files.
inline constexpr std::uintmax_t kMaxStoreFileBytes = 64ull * 1024 * 1024;

// A store file that was there but could not be used as it stands, kept
// under a name beside it before anything was written over it.
struct KeptStoreFile {
  enum class Why : std::uint8_t {
    unreadable,  // cut short, not a JSON object, too large or not readable: moved aside, the store starts empty
    unopened,    // protected values that do not open under the key found: copied aside as it was
    locked,      // protected values while the key cannot be had: kept as stored in the file itself
  };
  Why why = Why::unreadable;
  // The copy; the file itself when it could not be moved, which the store
  // then never saves over.
  std::filesystem::path kept_as;
};

// Moves `file` to `<file>.<what>-<UTC time>` beside it (with "-2", "-3", ...
// while that name is taken, never over another file) and answers the new
// name; nothing when it could not be moved. For a file of the user's that
// the program cannot read and must not write over.
std::optional<std::filesystem::path> move_aside(const std::filesystem::path& file, std::string_view what);

using ProtectionSource = std::function<std::expected<std::shared_ptr<const platform::SecretProtection>, std::string>()>;

// Applies `change` to every secret-valued string of a settings-file object
// (inside `settings`, the same keys at the top level, and `sources`). When
// `change` answers nothing the entry is removed.
void for_each_secret(Json& root, const std::function<std::optional<std::string>(const std::string&)>& change);

class KeyValueStore {
 public:
  // `desktop_only`: the page's writes leave kDesktopOnlySettings as they are
  // (the settings file).
  KeyValueStore(std::filesystem::path file, std::function<std::shared_ptr<const platform::SecretProtection>()> key,
                bool desktop_only = false);

  // A missing or unreadable file gives an empty store. An unreadable one is
  // first moved aside (`<name>.unreadable-<UTC time>`); when that cannot be
  // done it stays where it is and every later save is refused. A file with
  // protected values the key at hand cannot open is copied aside
  // (`<name>.unopened-<UTC time>`) before they read as absent. Protected
  // values met while the key cannot be had are told (`locked`) once.
  void reload();
  // Temp file, fsync, rename, mode 0600. Fails rather than write a secret in
  // plain form when the protection key cannot be had.
  std::expected<void, std::string> save();

  std::optional<Json> get(std::string_view key) const;
  void set(std::string key, Json value);
  bool has(std::string_view key) const;
  bool erase(std::string_view key);
  std::vector<std::string> keys() const;
  std::vector<Json> values() const;
  std::vector<std::pair<std::string, Json>> entries() const;
  std::size_t length() const;
  void clear();

  // The page's writes (plugin:store). In a store that keeps the desktop-only
  // settings they stay as they are, at the top level and inside `settings`:
  // a set or delete that would change, add or remove one is refused as a
  // whole with kDesktopOnlySettingRefusal and changes nothing; a clear keeps
  // them; a reload takes them from memory, not from the file (which the page
  // may have written through the file plugin).
  std::expected<void, std::string> set_from_page(std::string key, Json value);
  std::expected<bool, std::string> erase_from_page(std::string_view key);
  void clear_from_page();
  void reload_from_page();

  // The desktop's write of one member of `settings` (made an object when it
  // is not one).
  void set_setting(std::string_view key, Json value);

  const std::filesystem::path& file() const { return file_; }

  // The file this store last kept aside, answered once.
  std::optional<KeptStoreFile> take_kept_file();

 private:
  Json read_file();

  std::filesystem::path file_;
  std::function<std::shared_ptr<const platform::SecretProtection>()> key_;
  bool desktop_only_ = false;
  mutable std::mutex mutex_;
  Json content_ = Json::object();
  std::optional<KeptStoreFile> kept_;        // guarded by mutex_
  std::optional<std::string> save_refused_;  // guarded by mutex_
  bool unopened_kept_ = false;               // guarded by mutex_: one copy a run
  bool locked_told_ = false;                 // guarded by mutex_: told once a run
  std::mutex save_mutex_;  // one writer of the file at a time, without holding readers up
};

struct KeyCache;

class StoreRegistry {
 public:
  StoreRegistry(std::filesystem::path folder, ProtectionSource protection);

  // The store of a bare "*.json" or "*.dat" file name in the folder and its
  // resource id; the same id while it stays open. Refuses any other name
  // ("invalid store path: " and the name), so that no other file of the
  // folder (the library, the key file) is ever replaced by a save.
  std::expected<std::pair<std::uint32_t, std::shared_ptr<KeyValueStore>>, std::string> load(std::string_view name);
  std::optional<std::uint32_t> find(std::string_view name) const;
  std::shared_ptr<KeyValueStore> get(std::uint32_t rid) const;
  bool close(std::uint32_t rid);

  const std::filesystem::path& folder() const { return folder_; }

  // The key the stores protect secrets with, asked for as a save would ask;
  // nothing when it cannot be had.
  std::shared_ptr<const platform::SecretProtection> protection();

 private:
  std::shared_ptr<KeyCache> key_cache();  // callers hold mutex_

  std::filesystem::path folder_;
  ProtectionSource source_;
  mutable std::mutex mutex_;
  // Shared with the stores, which may outlive the registry in a reader's hands.
  std::shared_ptr<KeyCache> keys_;
  std::map<std::string, std::uint32_t, std::less<>> by_name_;
  std::map<std::uint32_t, std::shared_ptr<KeyValueStore>> by_rid_;
  std::uint32_t next_rid_ = 1;
};

// The application's stores in its data folder, keyed by the Secret Service or
// the key file `.settings.key`. Start-up registers them as managed state, the
// one instance the page (through the store plugin) and the desktop share.
std::shared_ptr<StoreRegistry> application_stores(const std::filesystem::path& data_folder);

// A copy of the setting: the member of `settings` when that is an object
// holding the key, else the top-level member, else nothing. A locked secret
// is nothing to the desktop.
std::optional<Json> read_setting(StoreRegistry& stores, std::string_view key);

// The desktop's write of one setting (see KeyValueStore::set_setting), saved
// to the file.
std::expected<void, std::string> write_setting(StoreRegistry& stores, std::string_view key, Json value);

}  // namespace zelmo::store

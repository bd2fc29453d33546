/*
 * Finds or makes the one key that seals secret settings values, and does the sealing with
 * libsodium's secret box. `open_secret_protection` is the way in: it reads the record of the key's
 * home, connects to the Secret Service if the caller allows it, and lets `find_or_make_key` settle
 * on the keyring's key, the key file's or a fresh random one. The result is a shared, immutable
 * `SecretProtection` with its own copy of the key, so `protect` and `unprotect` touch neither the
 * keyring nor the disk.
 */
#include "platform/secret_protection.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <libsecret/secret.h>
#include <sodium.h>

#include "base/base64.hpp"
#include "base/try.hpp"
#include "config/app_config.hpp"
#include "platform/folders.hpp"

namespace zelmo::platform {

namespace {

// `sodium_init` gives 0 the first time and 1 when it was already done, so both count as ready. The
// static keeps the answer, and threads that enter together still make a single call.
bool sodium_ready() {
  static const bool ready = sodium_init() >= 0;
  return ready;
}

// Text that does not decode to exactly 32 bytes is refused, so a damaged keyring item reads as no
// key. The decoded copy is wiped once `key` holds the bytes.
std::optional<SecretProtection::Key> key_from_text(std::string_view text) {
  auto bytes = base::bytes_from_base64(text);
  if (!bytes || bytes->size() != SecretProtection::kKeyBytes) return std::nullopt;
  SecretProtection::Key key;
  std::memcpy(key.data(), bytes->data(), key.size());
  sodium_memzero(bytes->data(), bytes->size());
  return key;
}

// --- the Secret Service -----------------------------------------------------
// Never prompts, since a prompt nobody can answer would stall start-up: a
// locked or missing default collection is no place for a new key, and a key
// already kept in a locked item cannot be had until the keyring is unlocked.

const SecretSchema& key_schema() {
  // Lookup and store share this schema and its one attribute, so what `vault_store` saves is what
  // `vault_lookup` finds. The null name ends the attribute list.
  static const SecretSchema schema = {
      "com.vantrel.player.SettingsKey",
      SECRET_SCHEMA_NONE,
      {{"application", SECRET_SCHEMA_ATTRIBUTE_STRING}, {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}},
      0,
      nullptr,
      nullptr,
      nullptr,
      nullptr,
      nullptr,
      nullptr,
      nullptr};
  return schema;
}

// Null means no bus or a failed connection, and callers treat both as having no keyring. Otherwise
// the caller owns the reference and must release it.
SecretService* connect_service() {
  if (!session_bus_known()) return nullptr;
  GError* error = nullptr;
  SecretService* service = secret_service_get_sync(SECRET_SERVICE_OPEN_SESSION, nullptr, &error);
  g_clear_error(&error);
  return service;
}

struct VaultLookup {
  std::optional<SecretProtection::Key> key;
  bool locked = false;  // an item of ours exists but its collection is locked
};

// Goes through the matching items until one yields a key. `locked` can be set together with `key`
// when a locked item came first, so test `key` before it; a failed search leaves both unset.
VaultLookup vault_lookup(SecretService* service) {
  std::string application(config::kIdentifier);
  GHashTable* attributes = secret_attributes_build(&key_schema(), "application", application.c_str(), nullptr);
  GError* error = nullptr;
  // `ALL` is needed because the default search stops at one match, and `LOAD_SECRETS` because the
  // secret of an item is otherwise null.
  GList* items = secret_service_search_sync(service, &key_schema(), attributes,
                                            static_cast<SecretSearchFlags>(SECRET_SEARCH_ALL | SECRET_SEARCH_LOAD_SECRETS),
                                            nullptr, &error);
  g_hash_table_unref(attributes);
  g_clear_error(&error);
  VaultLookup found;
  for (GList* entry = items; entry && !found.key; entry = entry->next) {
    if (secret_item_get_locked(SECRET_ITEM(entry->data))) {
      found.locked = true;
      continue;
    }
    SecretValue* value = secret_item_get_secret(SECRET_ITEM(entry->data));
    if (!value) continue;
    // The text is null when the secret is not of a text type; such an item is passed over, as is
    // one whose text is no key.
    if (const gchar* text = secret_value_get_text(value)) found.key = key_from_text(text);
    secret_value_unref(value);
  }
  g_list_free_full(items, g_object_unref);
  return found;
}

bool vault_store(SecretService* service, const SecretProtection::Key& key) {
  GError* error = nullptr;
  SecretCollection* collection =
      secret_collection_for_alias_sync(service, SECRET_COLLECTION_DEFAULT, SECRET_COLLECTION_NONE, nullptr, &error);
  // The store call below takes the same `error`, and GLib wants it null on entry.
  g_clear_error(&error);
  if (!collection) return false;
  // Checked before the store, which could otherwise ask for an unlock prompt. False sends the
  // caller on to the key file.
  bool locked = secret_collection_get_locked(collection);
  g_object_unref(collection);
  if (locked) return false;
  std::string text = base::to_base64(key);
  std::string application(config::kIdentifier);
  gboolean stored =
      secret_password_store_sync(&key_schema(), SECRET_COLLECTION_DEFAULT, "Vantrel settings key", text.c_str(),
                                 nullptr, &error, "application", application.c_str(), nullptr);
  sodium_memzero(text.data(), text.size());
  g_clear_error(&error);
  return stored;
}

// --- the key file -------------------------------------------------------------

std::optional<SecretProtection::Key> read_key_file(const std::filesystem::path& file) {
  // With `O_NOFOLLOW`, a symbolic link in the file's place fails to open and reads as no key.
  int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return std::nullopt;
  SecretProtection::Key key;
  unsigned char extra = 0;
  ssize_t got = ::read(fd, key.data(), key.size());
  // The second read must meet the end of the file: 31 bytes fail the first test, 33 the second.
  bool exact = got == static_cast<ssize_t>(key.size()) && ::read(fd, &extra, 1) == 0;
  ::close(fd);
  if (!exact) return std::nullopt;
  return key;
}

std::expected<void, std::string> write_key_file(const std::filesystem::path& file, const SecretProtection::Key& key) {
  return write_private_file(file, key.data(), key.size(), "key file");
}

// --- the record of where the key lives --------------------------------------------
// Written when the keyring takes the key; a key file speaks for itself.

constexpr std::string_view kHomeSecretService = "secret-service\n";
constexpr std::string_view kHomeKeyFile = "key-file\n";

std::filesystem::path home_record(const std::filesystem::path& key_file) {
  return key_file.parent_path() / kKeyHomeFileName;
}

std::optional<KeyHome> read_home(const std::filesystem::path& key_file) {
  int fd = ::open(home_record(key_file).c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return std::nullopt;
  char text[32] = {};
  ssize_t got = ::read(fd, text, sizeof text);
  ::close(fd);
  // A failed read becomes empty text. The comparison includes the line feed, so a record cut short
  // counts as no record.
  std::string_view read(text, got > 0 ? static_cast<std::size_t>(got) : 0);
  if (read == kHomeSecretService) return KeyHome::SecretService;
  if (read == kHomeKeyFile) return KeyHome::KeyFile;
  return std::nullopt;
}

std::expected<void, std::string> record_home(const std::filesystem::path& key_file, KeyHome home) {
  std::string_view text = home == KeyHome::SecretService ? kHomeSecretService : kHomeKeyFile;
  return write_private_file(home_record(key_file), text.data(), text.size(), "key home record");
}

SecretProtection::Key random_key() {
  SecretProtection::Key key;
  randombytes_buf(key.data(), key.size());
  return key;
}

// Takes the key by reference so as to wipe the caller's copy once the object has its own; the
// caller must not use it afterwards.
std::shared_ptr<const SecretProtection> make(SecretProtection::Key& key, KeyHome home) {
  auto protection = std::make_shared<const SecretProtection>(key, home);
  sodium_memzero(key.data(), key.size());
  return protection;
}

}  // namespace

// Asking without a session bus would make GLib start one of its own.
bool session_bus_known() {
  // An empty variable counts as unset. The fallback is a socket in the runtime folder:
  // `/run/user/1000` gives `/run/user/1000/bus`.
  if (const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS"); address && *address) return true;
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (!runtime || runtime[0] != '/') return false;
  struct stat info {};
  return stat((std::string(runtime) + "/bus").c_str(), &info) == 0 && S_ISSOCK(info.st_mode);
}

SecretProtection::SecretProtection(const Key& key, KeyHome home) : key_(key), home_(home) {}

// A plain `memset` on memory about to die may be optimised away; `sodium_memzero` is not.
SecretProtection::~SecretProtection() { sodium_memzero(key_.data(), key_.size()); }

std::string SecretProtection::protect(std::string_view plain) const {
  sodium_ready();
  // The box is a 24-byte nonce, a 16-byte authentication tag, then as many bytes as the text has:
  // 5 bytes of text make 45 before base64.
  std::vector<unsigned char> box(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES + plain.size());
  unsigned char* nonce = box.data();
  // Each call needs a new nonce, since repeating one under the same key breaks the secrecy of both
  // texts.
  randombytes_buf(nonce, crypto_secretbox_NONCEBYTES);
  crypto_secretbox_easy(box.data() + crypto_secretbox_NONCEBYTES, reinterpret_cast<const unsigned char*>(plain.data()),
                        plain.size(), nonce, key_.data());
  return std::string(kProtectedPrefix) + base::to_base64(box);
}

std::optional<std::string> SecretProtection::unprotect(std::string_view stored) const {
  if (!is_protected(stored) || !sodium_ready()) return std::nullopt;
  auto box = base::bytes_from_base64(stored.substr(kProtectedPrefix.size()));
  // 40 bytes is the box of an empty text. Anything shorter must stop here, or the subtraction
  // below would wrap round to a huge length.
  if (!box || box->size() < crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES) return std::nullopt;
  std::string plain(box->size() - crypto_secretbox_NONCEBYTES - crypto_secretbox_MACBYTES, '\0');
  if (crypto_secretbox_open_easy(reinterpret_cast<unsigned char*>(plain.data()),
                                 box->data() + crypto_secretbox_NONCEBYTES, box->size() - crypto_secretbox_NONCEBYTES,
                                 box->data(), key_.data()) != 0)
    return std::nullopt;
  return plain;
}

namespace {

std::expected<std::shared_ptr<const SecretProtection>, std::string> find_or_make_key(
    const std::filesystem::path& key_file, SecretService* service, std::optional<KeyHome> recorded) {
  // A recorded key file that can be read wins without a keyring search; if it cannot, the search
  // goes on below.
  if (recorded == KeyHome::KeyFile)
    if (auto key = read_key_file(key_file)) return make(*key, KeyHome::KeyFile);
  VaultLookup vault;
  if (service) vault = vault_lookup(service);
  if (vault.key) {
    if (recorded != KeyHome::SecretService) ZELMO_TRY(record_home(key_file, KeyHome::SecretService));
    return make(*vault.key, KeyHome::SecretService);
  }
  // Also reached with a null `service`, for example under `KeyPlace::FileOnly`, when the record
  // names the keyring.
  if (recorded == KeyHome::SecretService || vault.locked)
    return std::unexpected(std::string("the keyring that holds the settings key is locked or unavailable"));
  // A key file from a run without the Secret Service still opens what that run saved.
  std::optional<SecretProtection::Key> key = read_key_file(key_file);
  // A key read from the file stays there: `home` is left as it is and nothing is copied to the
  // keyring.
  KeyHome home = KeyHome::KeyFile;
  if (!key) {
    key = random_key();
    if (service && vault_store(service, *key)) {
      home = KeyHome::SecretService;
    } else if (auto written = write_key_file(key_file, *key); !written) {
      sodium_memzero(key->data(), key->size());
      return std::unexpected(written.error());
    }
  }
  // The keyring already has the key here, so if the record cannot be written, a later run can
  // still find the key by lookup and try the record again.
  if (home == KeyHome::SecretService && recorded != home) {
    if (auto written = record_home(key_file, home); !written) {
      sodium_memzero(key->data(), key->size());
      return std::unexpected(written.error());
    }
  }
  return make(*key, home);
}

}  // namespace

std::expected<std::shared_ptr<const SecretProtection>, std::string> open_secret_protection(
    const std::filesystem::path& key_file, KeyPlace place) {
  // Comes first because the random key and the boxes both need an initialised library.
  if (!sodium_ready()) return std::unexpected(std::string("libsodium cannot start"));
  std::optional<KeyHome> recorded = read_home(key_file);
  SecretService* service = place == KeyPlace::SecretServiceThenFile ? connect_service() : nullptr;
  auto opened = find_or_make_key(key_file, service, recorded);
  if (service) g_object_unref(service);
  return opened;
}

}  // namespace zelmo::platform

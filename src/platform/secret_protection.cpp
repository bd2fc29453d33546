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

bool sodium_ready() {
  static const bool ready = sodium_init() >= 0;
  return ready;
}

std::optional<SecretProtection::Key> key_from_text(std::string_view text) {
  auto bytes = base::bytes_from_base64(text);
  if (!bytes || bytes->size() != SecretProtection::kKeyBytes) return std::nullopt;
  SecretProtection::Key key;
  std::memcpy(key.data(), bytes->data(), key.size());
  sodium_memzero(bytes->data(), bytes->size());
  return key;
}

// --- the Secret Service -----------------------------------------------------
// Never prompts: a locked or missing default collection counts as no Secret
// Service, since a prompt nobody can answer would stall start-up.

const SecretSchema& key_schema() {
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

// Asking without a session bus would make GLib start one of its own.
bool session_bus_known() {
  if (const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS"); address && *address) return true;
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (!runtime || runtime[0] != '/') return false;
  struct stat info {};
  return stat((std::string(runtime) + "/bus").c_str(), &info) == 0 && S_ISSOCK(info.st_mode);
}

SecretService* connect_service() {
  if (!session_bus_known()) return nullptr;
  GError* error = nullptr;
  SecretService* service = secret_service_get_sync(SECRET_SERVICE_OPEN_SESSION, nullptr, &error);
  g_clear_error(&error);
  return service;
}

std::optional<SecretProtection::Key> vault_lookup(SecretService* service) {
  std::string application(config::kIdentifier);
  GHashTable* attributes = secret_attributes_build(&key_schema(), "application", application.c_str(), nullptr);
  GError* error = nullptr;
  GList* items =
      secret_service_search_sync(service, &key_schema(), attributes, SECRET_SEARCH_LOAD_SECRETS, nullptr, &error);
  g_hash_table_unref(attributes);
  g_clear_error(&error);
  std::optional<SecretProtection::Key> key;
  for (GList* entry = items; entry && !key; entry = entry->next) {
    SecretValue* value = secret_item_get_secret(SECRET_ITEM(entry->data));
    if (!value) continue;
    if (const gchar* text = secret_value_get_text(value)) key = key_from_text(text);
    secret_value_unref(value);
  }
  g_list_free_full(items, g_object_unref);
  return key;
}

bool vault_store(SecretService* service, const SecretProtection::Key& key) {
  GError* error = nullptr;
  SecretCollection* collection =
      secret_collection_for_alias_sync(service, SECRET_COLLECTION_DEFAULT, SECRET_COLLECTION_NONE, nullptr, &error);
  g_clear_error(&error);
  if (!collection) return false;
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
  int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return std::nullopt;
  SecretProtection::Key key;
  unsigned char extra = 0;
  ssize_t got = ::read(fd, key.data(), key.size());
  bool exact = got == static_cast<ssize_t>(key.size()) && ::read(fd, &extra, 1) == 0;
  ::close(fd);
  if (!exact) return std::nullopt;
  return key;
}

std::expected<void, std::string> write_key_file(const std::filesystem::path& file, const SecretProtection::Key& key) {
  ZELMO_TRY(ensure_private_folder(file.parent_path()));
  std::string temp = file.string() + ".XXXXXX";
  int fd = ::mkstemp(temp.data());  // mode 0600
  if (fd < 0) return std::unexpected("cannot write the key file: " + std::string(std::strerror(errno)));
  bool written = ::write(fd, key.data(), key.size()) == static_cast<ssize_t>(key.size()) && ::fsync(fd) == 0;
  ::close(fd);
  if (!written || ::rename(temp.c_str(), file.c_str()) != 0) {
    std::string reason = std::strerror(errno);
    ::unlink(temp.c_str());
    return std::unexpected("cannot write the key file: " + reason);
  }
  return {};
}

SecretProtection::Key random_key() {
  SecretProtection::Key key;
  randombytes_buf(key.data(), key.size());
  return key;
}

std::shared_ptr<const SecretProtection> make(SecretProtection::Key& key, KeyHome home) {
  auto protection = std::make_shared<const SecretProtection>(key, home);
  sodium_memzero(key.data(), key.size());
  return protection;
}

}  // namespace

SecretProtection::SecretProtection(const Key& key, KeyHome home) : key_(key), home_(home) {}

SecretProtection::~SecretProtection() { sodium_memzero(key_.data(), key_.size()); }

std::string SecretProtection::protect(std::string_view plain) const {
  sodium_ready();
  std::vector<unsigned char> box(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES + plain.size());
  unsigned char* nonce = box.data();
  randombytes_buf(nonce, crypto_secretbox_NONCEBYTES);
  crypto_secretbox_easy(box.data() + crypto_secretbox_NONCEBYTES, reinterpret_cast<const unsigned char*>(plain.data()),
                        plain.size(), nonce, key_.data());
  return std::string(kProtectedPrefix) + base::to_base64(box);
}

std::optional<std::string> SecretProtection::unprotect(std::string_view stored) const {
  if (!is_protected(stored) || !sodium_ready()) return std::nullopt;
  auto box = base::bytes_from_base64(stored.substr(kProtectedPrefix.size()));
  if (!box || box->size() < crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES) return std::nullopt;
  std::string plain(box->size() - crypto_secretbox_NONCEBYTES - crypto_secretbox_MACBYTES, '\0');
  if (crypto_secretbox_open_easy(reinterpret_cast<unsigned char*>(plain.data()),
                                 box->data() + crypto_secretbox_NONCEBYTES, box->size() - crypto_secretbox_NONCEBYTES,
                                 box->data(), key_.data()) != 0)
    return std::nullopt;
  return plain;
}

std::expected<std::shared_ptr<const SecretProtection>, std::string> open_secret_protection(
    const std::filesystem::path& key_file, KeyPlace place) {
  if (!sodium_ready()) return std::unexpected(std::string("libsodium cannot start"));
  SecretService* service = place == KeyPlace::SecretServiceThenFile ? connect_service() : nullptr;
  std::optional<SecretProtection::Key> key;
  KeyHome home = KeyHome::KeyFile;
  if (service) key = vault_lookup(service);
  if (key) home = KeyHome::SecretService;
  // A key file from a run without the Secret Service still opens what that run saved.
  if (!key) key = read_key_file(key_file);
  if (!key) {
    key = random_key();
    if (service && vault_store(service, *key)) {
      home = KeyHome::SecretService;
    } else {
      if (auto written = write_key_file(key_file, *key); !written) {
        if (service) g_object_unref(service);
        sodium_memzero(key->data(), key->size());
        return std::unexpected(written.error());
      }
    }
  }
  if (service) g_object_unref(service);
  return make(*key, home);
}

}  // namespace zelmo::platform

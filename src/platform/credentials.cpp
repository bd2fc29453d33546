/*
 * Keeps one subtitle login in the desktop keyring through libsecret: the user name as an
 * attribute, the password as the secret. Loading, storing and deleting each connect anew, search
 * by the fixed service and account attributes, and release the service before working on the items
 * found. The calls are synchronous, and libsecret errors come back as text with a prefix for the
 * operation. A locked keyring is reported as a failure when loading or storing.
 */
#include "platform/credentials.hpp"

#include <libsecret/secret.h>

#include <vector>

#include "base/ascii_text.hpp"
#include "platform/secret_protection.hpp"

namespace zelmo::platform {

namespace {

constexpr const char* kService = "zelmo";
constexpr const char* kAccount = "opensubtitles_credentials";

const SecretSchema& login_schema() {
  // Static because libsecret is handed its address on every call. The entry with the null name
  // ends the attribute list.
  static const SecretSchema schema = {
      "com.vantrel.player.SubtitleLogin",
      SECRET_SCHEMA_NONE,
      {{"service", SECRET_SCHEMA_ATTRIBUTE_STRING},
       {"account", SECRET_SCHEMA_ATTRIBUTE_STRING},
       {"user", SECRET_SCHEMA_ATTRIBUTE_STRING},
       {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}},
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

// Takes over the error and frees it, so the caller's pointer must not be used afterwards. A null
// error gives "unknown error".
std::string take_message(GError* error) {
  std::string text = error && error->message ? error->message : "unknown error";
  g_clear_error(&error);
  return text;
}

// The service, connected; never prompts.
std::expected<SecretService*, std::string> connect() {
  if (!session_bus_known()) return std::unexpected(std::string("Keyring error: no session bus for the Secret Service"));
  GError* error = nullptr;
  // The reference returned belongs to the caller, and each public function drops it right after
  // its last use of the service.
  SecretService* service = secret_service_get_sync(SECRET_SERVICE_OPEN_SESSION, nullptr, &error);
  if (!service) return std::unexpected("Keyring error: " + take_message(error));
  return service;
}

// Owns one reference per item, so the early returns in the public functions release them as well.
struct Found {
  std::vector<SecretItem*> items;
  ~Found() {
    for (SecretItem* item : items) g_object_unref(item);
  }
};

// Every entry of ours, with its secret when `secrets`.
std::expected<void, std::string> search(SecretService* service, bool secrets, Found& found) {
  // The user attribute is left out on purpose of the match: entries saved under different user
  // names are found together.
  GHashTable* attributes = secret_attributes_build(&login_schema(), "service", kService, "account", kAccount, nullptr);
  GError* error = nullptr;
  // Without SECRET_SEARCH_ALL only one match would come back. No unlock flag is given, so locked
  // items are returned still locked.
  int flags = SECRET_SEARCH_ALL | (secrets ? SECRET_SEARCH_LOAD_SECRETS : 0);
  GList* items = secret_service_search_sync(service, &login_schema(), attributes, static_cast<SecretSearchFlags>(flags),
                                            nullptr, &error);
  g_hash_table_unref(attributes);
  // An empty result is a null list too, so only the error tells a failed search from one without
  // matches.
  if (error) return std::unexpected(take_message(error));
  // The item references pass to found; the list call below frees just the nodes.
  for (GList* entry = items; entry; entry = entry->next) found.items.push_back(SECRET_ITEM(entry->data));
  g_list_free(items);
  return {};
}

std::string user_of(SecretItem* item) {
  GHashTable* attributes = secret_item_get_attributes(item);
  auto* user = static_cast<const char*>(g_hash_table_lookup(attributes, "user"));
  // Copied before the table is released, because the looked-up string belongs to it. A missing
  // attribute gives an empty name.
  std::string out = user ? user : "";
  g_hash_table_unref(attributes);
  return out;
}

}  // namespace

std::expected<std::optional<SubtitleLogin>, std::string> load_subtitle_credentials() {
  auto service = connect();
  if (!service) return std::unexpected(service.error());
  Found found;
  auto searched = search(*service, true, found);
  g_object_unref(*service);
  if (!searched) return std::unexpected("Failed to retrieve credentials: " + searched.error());
  // The first item that has a secret is returned. A locked item met before it ends the search with
  // an error, while an unlocked one without a secret is skipped.
  for (SecretItem* item : found.items) {
    if (secret_item_get_locked(item))
      return std::unexpected(std::string("Failed to retrieve credentials: the keyring is locked"));
    SecretValue* value = secret_item_get_secret(item);
    if (!value) continue;
    gsize length = 0;
    const gchar* bytes = secret_value_get(value, &length);
    // The length is passed explicitly, so the password is not cut at a zero byte.
    SubtitleLogin login{user_of(item), std::string(bytes ? bytes : "", length)};
    secret_value_unref(value);
    return login;
  }
  // Finding no usable entry is a success with nothing in it, distinct from the errors above.
  return std::nullopt;
}

std::expected<void, std::string> store_subtitle_credentials(std::string_view username, std::string_view password) {
  auto service = connect();
  if (!service) return std::unexpected(service.error());
  // Only the name is trimmed: " ann " is stored as "ann", while spaces in a password are kept.
  std::string user(base::trim_ascii_space(username));
  std::string secret(password);
  Found earlier;
  GError* error = nullptr;
  // Searched before the new item is created, so earlier holds only entries that existed
  // beforehand.
  auto searched = search(*service, false, earlier);
  SecretCollection* collection = searched ? secret_collection_for_alias_sync(*service, SECRET_COLLECTION_DEFAULT,
                                                                             SECRET_COLLECTION_NONE, nullptr, &error)
                                          : nullptr;
  g_object_unref(*service);
  if (!searched) return std::unexpected("Failed to save credentials to OS vault: " + searched.error());
  // The collection is null without an error when no default keyring exists, which take_message
  // turns into its fallback text.
  if (!collection) return std::unexpected("Failed to save credentials to OS vault: " + take_message(error));
  // A prompt nobody can answer would hold the call: a locked keyring is a refusal.
  if (secret_collection_get_locked(collection)) {
    g_object_unref(collection);
    return std::unexpected(std::string("Failed to save credentials to OS vault: the keyring is locked"));
  }
  GHashTable* attributes =
      secret_attributes_build(&login_schema(), "service", kService, "account", kAccount, "user", user.c_str(), nullptr);
  SecretValue* value = secret_value_new(secret.data(), static_cast<gssize>(secret.size()), "text/plain");
  // REPLACE overwrites an item with the same attributes, user included, so saving "ann" twice
  // leaves one entry, whereas "ben" is added beside it.
  SecretItem* item = secret_item_create_sync(collection, &login_schema(), attributes, "Zelmo subtitle service login",
                                             value, SECRET_ITEM_CREATE_REPLACE, nullptr, &error);
  secret_value_unref(value);
  g_hash_table_unref(attributes);
  g_object_unref(collection);
  if (!item) return std::unexpected("Failed to save credentials to OS vault: " + take_message(error));
  g_object_unref(item);
  // Only now that the new login is kept do the others (another user name) go.
  for (SecretItem* old : earlier.items)
    if (user_of(old) != user) (void)secret_item_delete_sync(old, nullptr, nullptr);
  return {};
}

std::expected<void, std::string> delete_subtitle_credentials() {
  auto service = connect();
  if (!service) return std::unexpected(service.error());
  Found found;
  auto searched = search(*service, false, found);
  g_object_unref(*service);
  if (!searched) return std::unexpected("Failed to delete credentials: " + searched.error());
  // Stops at the first failure, leaving later entries in place. With no entries the loop does
  // nothing and the call succeeds.
  for (SecretItem* item : found.items) {
    GError* error = nullptr;
    if (!secret_item_delete_sync(item, nullptr, &error))
      return std::unexpected("Failed to delete credentials: " + take_message(error));
  }
  return {};
}

}  // namespace zelmo::platform

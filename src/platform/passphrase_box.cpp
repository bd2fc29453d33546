/*
 * Seals each string under a key derived from the passphrase, and opens such texts again. Both
 * directions check the request and start libsodium first, then take the values one at a time:
 * derive a key from the value's own salt, run the secret box, and wipe the key when the iteration
 * ends. Under the base64 lie the salt, the nonce, the MAC and the ciphertext, in that order; both
 * functions work out their offsets from this layout, so they must change together. The first
 * failure ends the call and drops the values finished so far.
 */
#include "platform/passphrase_box.hpp"

#include <sodium.h>

#include <array>

#include "base/base64.hpp"

namespace zelmo::platform {

namespace {

using Key = std::array<unsigned char, crypto_secretbox_KEYBYTES>;

// The box starts behind a 16-byte salt and a 24-byte nonce, so at offset 40.
constexpr std::size_t kHeader = crypto_pwhash_SALTBYTES + crypto_secretbox_NONCEBYTES;

// Scrubs the derived key when it goes out of scope.
struct DerivedKey {
  Key bytes{};
  ~DerivedKey() { sodium_memzero(bytes.data(), bytes.size()); }
};

// sodium_init answers 1 when the library is already running, so only a negative result is a
// failure and every request may call this.
std::expected<void, std::string> ready() {
  if (sodium_init() < 0) return std::unexpected(std::string("the cryptography library cannot start"));
  return {};
}

// The limit is inclusive: 512 values pass, 513 are refused. The library is started last, once the
// request itself is acceptable.
std::expected<void, std::string> check_request(std::string_view passphrase, std::size_t count) {
  if (passphrase.empty()) return std::unexpected(std::string("the passphrase is empty"));
  if (passphrase.size() > crypto_pwhash_PASSWD_MAX) return std::unexpected(std::string("the passphrase is too long"));
  if (count > kMostSealedValues) return std::unexpected(std::string("too many values to seal"));
  return ready();
}

// The same passphrase, salt and cost give the same key again, which is how opening gets back a key
// that is stored nowhere.
bool derive(DerivedKey& key, std::string_view passphrase, const unsigned char* salt, PassphraseCost cost) {
  return crypto_pwhash(key.bytes.data(), key.bytes.size(), passphrase.data(), passphrase.size(), salt, cost.passes,
                       cost.memory_bytes, crypto_pwhash_ALG_ARGON2ID13) == 0;
}

}  // namespace

PassphraseCost moderate_passphrase_cost() {
  return {.passes = crypto_pwhash_OPSLIMIT_MODERATE, .memory_bytes = crypto_pwhash_MEMLIMIT_MODERATE};
}

PassphraseCost lightest_passphrase_cost() {
  return {.passes = crypto_pwhash_OPSLIMIT_MIN, .memory_bytes = crypto_pwhash_MEMLIMIT_MIN};
}

std::expected<std::vector<std::string>, std::string> seal_with_passphrase(std::string_view passphrase,
                                                                          const std::vector<std::string>& values,
                                                                          PassphraseCost cost) {
  if (auto checked = check_request(passphrase, values.size()); !checked) return std::unexpected(checked.error());
  std::vector<std::string> sealed;
  sealed.reserve(values.size());
  for (const auto& plain : values) {
    // A 10-byte secret takes 40 + 16 + 10 = 66 bytes; an empty one still takes 56.
    std::vector<unsigned char> out(kHeader + crypto_secretbox_MACBYTES + plain.size());
    unsigned char* salt = out.data();
    unsigned char* nonce = salt + crypto_pwhash_SALTBYTES;
    randombytes_buf(salt, crypto_pwhash_SALTBYTES);
    randombytes_buf(nonce, crypto_secretbox_NONCEBYTES);
    DerivedKey key;
    // Only the memory limit can make this fail: the machine is out of memory.
    if (!derive(key, passphrase, salt, cost))
      return std::unexpected(std::string("not enough memory to seal the backup"));
    crypto_secretbox_easy(out.data() + kHeader, reinterpret_cast<const unsigned char*>(plain.data()), plain.size(),
                          nonce, key.bytes.data());
    sealed.push_back(std::string(kPassphrasePrefix) + base::to_base64(out));
  }
  return sealed;
}

std::expected<std::vector<std::string>, std::string> open_with_passphrase(std::string_view passphrase,
                                                                          const std::vector<std::string>& sealed,
                                                                          PassphraseCost cost) {
  // Tested ahead of check_request so that an empty passphrase answers like a wrong one here.
  if (passphrase.empty()) return std::unexpected(std::string(kWrongPassphrase));
  if (auto checked = check_request(passphrase, sealed.size()); !checked) return std::unexpected(checked.error());
  std::vector<std::string> values;
  values.reserve(sealed.size());
  for (std::string_view text : sealed) {
    if (!text.starts_with(kPassphrasePrefix)) return std::unexpected(std::string(kWrongPassphrase));
    auto box = base::bytes_from_base64(text.substr(kPassphrasePrefix.size()));
    // Below 56 bytes there is no room for salt, nonce and MAC, and the size of the plain text
    // computed below would wrap around. Exactly 56 bytes is a sealed empty string.
    if (!box || box->size() < kHeader + crypto_secretbox_MACBYTES) return std::unexpected(std::string(kWrongPassphrase));
    const unsigned char* salt = box->data();
    const unsigned char* nonce = salt + crypto_pwhash_SALTBYTES;
    DerivedKey key;
    if (!derive(key, passphrase, salt, cost))
      return std::unexpected(std::string("not enough memory to open the backup"));
    std::string plain(box->size() - kHeader - crypto_secretbox_MACBYTES, '\0');
    // The MAC is verified before decryption, so a wrong passphrase, another cost and a changed
    // byte all end here and cannot be told apart.
    if (crypto_secretbox_open_easy(reinterpret_cast<unsigned char*>(plain.data()), box->data() + kHeader,
                                   box->size() - kHeader, nonce, key.bytes.data()) != 0)
      return std::unexpected(std::string(kWrongPassphrase));
    values.push_back(std::move(plain));
  }
  return values;
}

}  // namespace zelmo::platform

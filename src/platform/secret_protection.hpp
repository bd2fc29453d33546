#pragma once
// Per-user protection of secret values kept inside the settings file.
//
// A protected value is the text "enc:v1:" followed by the base64 of a random
// nonce and a libsodium secret box of the plain text. The key is 32 random
// bytes kept in the Secret Service when one is usable without prompting,
// otherwise in a 0600 key file in the data folder. A value protected under
// another key, or altered, does not unprotect.
//
// Where the key was put is recorded beside the key file (never the key
// itself), so that a keyring that is locked or gone at start-up reads as a
// key that cannot be had now, not as a first run that makes a new key.

#include <array>
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace zelmo::platform {

inline constexpr std::string_view kProtectedPrefix = "enc:v1:";

// Whether a session bus (and so perhaps a Secret Service) can be asked
// without GLib starting a bus of its own.
bool session_bus_known();

// Where the key is kept.
enum class KeyHome {
  SecretService,  // in the user's keyring
  KeyFile,        // in the 0600 key file of the data folder
};

class SecretProtection {
 public:
  static constexpr std::size_t kKeyBytes = 32;
  using Key = std::array<unsigned char, kKeyBytes>;

  explicit SecretProtection(const Key& key, KeyHome home = KeyHome::KeyFile);
  ~SecretProtection();
  SecretProtection(const SecretProtection&) = delete;
  SecretProtection& operator=(const SecretProtection&) = delete;

  std::string protect(std::string_view plain) const;
  // Nothing when the text is not a protected value this key can open.
  std::optional<std::string> unprotect(std::string_view stored) const;

  static bool is_protected(std::string_view stored) { return stored.starts_with(kProtectedPrefix); }

  KeyHome home() const { return home_; }

 private:
  Key key_;
  KeyHome home_;
};

// The record of where the key lives, beside the key file.
inline constexpr std::string_view kKeyHomeFileName = ".settings.keyhome";

enum class KeyPlace {
  SecretServiceThenFile,  // the running application
  FileOnly,               // no session bus to ask (tests, headless runs)
};

// The key: found in the Secret Service, else in `key_file`, else made anew
// and kept in the Secret Service, else written to `key_file` (mode 0600).
// A key file of the wrong size is replaced: what it protected is lost either way.
// When the record says the keyring holds the key, or the keyring holds it in a
// locked item, and it cannot be read now, the answer is an error and no key is
// made: a new key would leave every value the keyring's key protected unreadable.
std::expected<std::shared_ptr<const SecretProtection>, std::string> open_secret_protection(
    const std::filesystem::path& key_file, KeyPlace place);

}  // namespace zelmo::platform

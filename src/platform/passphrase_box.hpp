#pragma once
// Secrets of a backup file sealed under a passphrase the user types, so that
// the file can travel to another machine without carrying them in clear.
//
// A sealed value is the text "enc:pass:v1:" followed by the base64 of a
// random salt, a random nonce and a libsodium secret box of the plain text;
// the box's key is derived from the passphrase and the salt with Argon2id at
// the moderate limits. Each value has its own salt and nonce, so equal
// secrets never give equal texts.

#include <expected>
#include <string>
#include <string_view>
#include <vector>

namespace zelmo::platform {

inline constexpr std::string_view kPassphrasePrefix = "enc:pass:v1:";
inline constexpr std::string_view kWrongPassphrase = "Wrong passphrase or damaged backup";

// A backup holds a few dozen secrets at most; each costs a key derivation.
inline constexpr std::size_t kMostSealedValues = 512;

// What one key derivation costs: Argon2id's passes and memory. The sealed
// text does not carry it, so a value opens only at the cost it was sealed
// at: backups use the moderate limits; tests of what the box does with its
// texts may use the lightest, which take no time.
struct PassphraseCost {
  unsigned long long passes = 0;
  std::size_t memory_bytes = 0;
};
PassphraseCost moderate_passphrase_cost();
PassphraseCost lightest_passphrase_cost();

std::expected<std::vector<std::string>, std::string> seal_with_passphrase(
    std::string_view passphrase, const std::vector<std::string>& values,
    PassphraseCost cost = moderate_passphrase_cost());

// All or nothing: one value that does not open fails the whole call with
// kWrongPassphrase.
std::expected<std::vector<std::string>, std::string> open_with_passphrase(
    std::string_view passphrase, const std::vector<std::string>& sealed,
    PassphraseCost cost = moderate_passphrase_cost());

}  // namespace zelmo::platform

#pragma once
// The pairing token a phone must present to use the remote: 32 lower-case
// hexadecimal digits (a random version-4 UUID without hyphens), kept in
// `remote_pairing_token.txt` in the data folder so that a paired phone stays
// paired from run to run. It is read or made once per process and never
// renewed. It is a secret: never logged, and its file is readable by the user
// alone.

#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "platform/folders.hpp"

namespace zelmo::remote {

inline constexpr std::string_view kPairingTokenFileName = platform::kPairingTokenFileName;

// 32 lower-case hex digits of a fresh random version-4 UUID.
std::string make_pairing_token();

// Same length and same bytes; the time taken does not depend on where the
// first difference is.
bool same_pairing_token(std::string_view presented, std::string_view token);

class PairingToken {
 public:
  // `folder` is the data folder; without one the token lives in memory for
  // this run only (never in a shared folder where another user could plant
  // or read it).
  explicit PairingToken(std::optional<std::filesystem::path> folder) : folder_(std::move(folder)) {}

  // Loads or makes the token on first use; every caller gets the same text.
  const std::string& get();

 private:
  std::optional<std::filesystem::path> folder_;
  std::once_flag once_;
  std::string token_;
};

}  // namespace zelmo::remote

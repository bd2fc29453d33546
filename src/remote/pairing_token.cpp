/*
 * Keeps one token per PairingToken object: the first get reads the stored file, or makes a random
 * token and tries to store it. A failed store is logged and the token still serves from memory.
 * Later calls return the same string, and same_pairing_token compares it with what a phone shows.
 */
#include "remote/pairing_token.hpp"

#include <fcntl.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>

#include "base/ascii_text.hpp"
#include "base/log.hpp"
#include "base/utf8.hpp"
#include "platform/folders.hpp"

namespace zelmo::remote {

namespace {

// A missing, unreadable, non-UTF-8 or blank file counts as no token, and get then replaces it. Any
// other text is taken as the token, whatever its length or form.
std::optional<std::string> read_token_file(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return std::nullopt;
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad() || !base::is_valid_utf8(text)) return std::nullopt;
  std::string_view trimmed = base::trim_unicode_space(text);
  if (trimmed.empty()) return std::nullopt;
  return std::string(trimmed);
}

// Through a private temporary file and a rename: the token is never readable
// by others, not even for a moment, and a crash leaves the old file or the
// new one, never half of it.
bool write_token_file(const std::filesystem::path& folder, const std::string& token) {
  if (!platform::ensure_private_folder(folder)) return false;
  std::string temp = (folder / (std::string(kPairingTokenFileName) + ".XXXXXX")).string();
  // Fills in the X's inside `temp` itself, so the rename and the removal below use the real name.
  int fd = ::mkostemp(temp.data(), O_CLOEXEC);
  if (fd < 0) return false;
  bool ok = ::fchmod(fd, 0600) == 0;
  std::size_t done = 0;
  while (ok && done < token.size()) {
    ssize_t n = ::write(fd, token.data() + done, token.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) ok = false;
    else done += static_cast<std::size_t>(n);
  }
  // The data must reach the disk before the rename puts it in place. `ok` stands last so that
  // fsync and close run even after a failed write.
  ok = ::fsync(fd) == 0 && ok;
  ok = ::close(fd) == 0 && ok;
  std::error_code ec;
  if (ok) std::filesystem::rename(temp, folder / kPairingTokenFileName, ec);
  if (!ok || ec) {
    std::filesystem::remove(temp, ec);
    return false;
  }
  return true;
}

}  // namespace

std::string make_pairing_token() {
  static const bool ready = sodium_init() >= 0;
  if (!ready) std::abort();
  std::array<unsigned char, 16> bytes{};
  randombytes_buf(bytes.data(), bytes.size());
  // The masks keep the random low bits and set the fixed high ones: 0xB7 becomes 0x47 here, and
  // 0xF3 becomes 0xB3 in byte 8.
  bytes[6] = static_cast<unsigned char>((bytes[6] & 0x0F) | 0x40);  // version 4
  bytes[8] = static_cast<unsigned char>((bytes[8] & 0x3F) | 0x80);  // RFC 4122 variant
  static constexpr char kHex[] = "0123456789abcdef";
  std::string token;
  token.reserve(32);
  for (unsigned char b : bytes) {
    token.push_back(kHex[b >> 4]);
    token.push_back(kHex[b & 0x0F]);
  }
  return token;
}

bool same_pairing_token(std::string_view presented, std::string_view token) {
  // sodium_memcmp takes a single length, so the sizes must match first; an empty token matches
  // nothing, not even an empty one.
  if (presented.size() != token.size() || token.empty()) return false;
  return sodium_memcmp(presented.data(), token.data(), token.size()) == 0;
}

const std::string& PairingToken::get() {
  // Callers arriving during the first call wait for it; token_ does not change afterwards, so the
  // returned reference can be read without a lock.
  std::call_once(once_, [this] {
    if (folder_) {
      if (auto stored = read_token_file(*folder_ / kPairingTokenFileName)) {
        token_ = std::move(*stored);
        return;
      }
    }
    token_ = make_pairing_token();
    if (!folder_) {
      base::log_warn("[remote-server] No data folder; the pairing token lasts for this run only");
    } else if (!write_token_file(*folder_, token_)) {
      base::log_warn("[remote-server] Cannot store the pairing token; it lasts for this run only");
    }
  });
  return token_;
}

}  // namespace zelmo::remote

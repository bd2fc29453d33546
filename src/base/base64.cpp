/*
 * Wraps libsodium's base64 codec for both strings and byte vectors. The encoders share one
 * function and the decoders one template, all with the same variant, so what one side writes the
 * other reads.
 */
#include "base/base64.hpp"

#include <sodium.h>

namespace zelmo::base {
namespace {

constexpr int kVariant = sodium_base64_VARIANT_ORIGINAL;

// Decodes into `out`, sized for the longest answer and cut to the real one.
template <class Bytes>
std::optional<Bytes> decode(std::string_view text) {
  // Four characters give at most three bytes; the extra 3 covers a remainder. Eight characters get
  // 9 bytes of room, and an empty text decodes to an empty value, not to nothing.
  Bytes out(text.size() / 4 * 3 + 3, 0);
  std::size_t length = 0;
  // The first null means no character is skipped; the second makes libsodium fail unless the whole
  // text was consumed.
  if (sodium_base642bin(reinterpret_cast<unsigned char*>(out.data()), out.size(), text.data(), text.size(), nullptr,
                        &length, nullptr, kVariant) != 0)
    return std::nullopt;
  out.resize(length);
  return out;
}

}  // namespace

std::string to_base64(std::span<const unsigned char> bytes) {
  // The length includes a NUL: 5 bytes need 8 characters, so 9.
  std::string out(sodium_base64_ENCODED_LEN(bytes.size(), kVariant), '\0');
  sodium_bin2base64(out.data(), out.size(), bytes.data(), bytes.size(), kVariant);
  out.pop_back();  // the terminating NUL
  return out;
}

std::string to_base64(std::string_view bytes) {
  return to_base64(std::span(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size()));
}

std::optional<std::string> from_base64(std::string_view text) { return decode<std::string>(text); }

std::optional<std::vector<unsigned char>> bytes_from_base64(std::string_view text) {
  return decode<std::vector<unsigned char>>(text);
}

}  // namespace zelmo::base

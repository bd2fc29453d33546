/*
 * Finds the embedded asset for a page request and returns its body, content type and the key that
 * answered. serve_app_asset decodes the request path, tries it and its fallbacks in order, and
 * stops at the first key the table holds. HTML bodies go through the same lossy UTF-8 decoder as
 * the path; the content type is then chosen from the finished body and the decoded path. The
 * helpers keep no state between calls.
 */
#include "webview/app_assets.hpp"

#include <array>
#include <optional>
#include <utility>

namespace zelmo::webview {

namespace {

constexpr std::string_view replacement_character = "\xEF\xBF\xBD";

// Invalid sequences become U+FFFD, one per maximal ill-formed subpart, the way
// browsers decode UTF-8.
std::string utf8_lossy(std::string_view bytes) {
  std::string text;
  text.reserve(bytes.size());
  std::size_t i = 0;
  while (i < bytes.size()) {
    const auto lead = static_cast<unsigned char>(bytes[i]);
    if (lead < 0x80) {
      text += bytes[i++];
      continue;
    }
    std::size_t continuation_count = 0;
    // These bounds hold for the second byte only; later bytes may be 0x80 to 0xBF. The narrowed
    // cases shut out overlong forms (E0, F0), surrogates (ED) and code points above U+10FFFF (F4).
    // ED A0 80, for instance, would be U+D800, and it fails because A0 is above 9F.
    unsigned char second_low = 0x80;
    unsigned char second_high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
      continuation_count = 1;
    } else if (lead == 0xE0) {
      continuation_count = 2;
      second_low = 0xA0;
    } else if (lead == 0xED) {
      continuation_count = 2;
      second_high = 0x9F;
    } else if (lead >= 0xE1 && lead <= 0xEF) {
      continuation_count = 2;
    } else if (lead == 0xF0) {
      continuation_count = 3;
      second_low = 0x90;
    } else if (lead >= 0xF1 && lead <= 0xF3) {
      continuation_count = 3;
    } else if (lead == 0xF4) {
      continuation_count = 3;
      second_high = 0x8F;
    } else {
      // Stray continuation bytes, C0, C1 and F5 to FF cannot begin a sequence, so each is replaced
      // on its own.
      text += replacement_character;
      ++i;
      continue;
    }

    std::size_t end = i + 1;
    bool complete = true;
    for (std::size_t k = 0; k < continuation_count; ++k, ++end) {
      if (end >= bytes.size()) {
        complete = false;
        break;
      }
      const auto byte = static_cast<unsigned char>(bytes[end]);
      const unsigned char low = k == 0 ? second_low : 0x80;
      const unsigned char high = k == 0 ? second_high : 0xBF;
      if (byte < low || byte > high) {
        complete = false;
        break;
      }
    }
    if (complete) {
      text.append(bytes.substr(i, end - i));
    } else {
      text += replacement_character;
    }
    // After a failure `end` rests on the byte that did not fit, which is then read again as a
    // lead. In E2 82 41, 82 fits and 41 does not: one U+FFFD is written and the "A" survives.
    i = end;
  }
  return text;
}

// Gives -1 for anything but a hex digit, which percent_decode tests before combining two values.
int hex_value(char c) {
  if (c >= '0' && c <= '9') {
    return c - '0';
  }
  if (c >= 'a' && c <= 'f') {
    return c - 'a' + 10;
  }
  if (c >= 'A' && c <= 'F') {
    return c - 'A' + 10;
  }
  return -1;
}

// A "%" that is not followed by two hex digits stays as it is.
std::string percent_decode(std::string_view text) {
  std::string bytes;
  bytes.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Both digits must lie inside the text: "%41" has size 3 and gives 4 * 16 + 1 = 65, "A", while
    // a trailing "%4" is copied as it is. Decoded bytes are not scanned again, so "%2541" becomes
    // "%41".
    if (text[i] == '%' && i + 2 < text.size()) {
      const int high = hex_value(text[i + 1]);
      const int low = hex_value(text[i + 2]);
      if (high >= 0 && low >= 0) {
        bytes += static_cast<char>(high * 16 + low);
        i += 2;
        continue;
      }
    }
    bytes += text[i];
  }
  return bytes;
}

bool starts_with_bytes(std::span<const std::uint8_t> body, std::size_t offset, std::string_view signature) {
  if (body.size() < offset + signature.size()) {
    return false;
  }
  for (std::size_t i = 0; i < signature.size(); ++i) {
    if (body[offset + i] != static_cast<unsigned char>(signature[i])) {
      return false;
    }
  }
  return true;
}

// Types told by the file's leading bytes. Only binary formats are recognised, so
// a stylesheet or script always falls through to its extension.
std::optional<std::string_view> sniffed_content_type(std::span<const std::uint8_t> body) {
  using namespace std::string_view_literals;
  struct Signature {
    std::string_view bytes;
    std::string_view content_type;
  };
  // The sv suffix keeps the NUL bytes: a view made from a plain literal would end at the first
  // one, and an empty signature matches every body. The wasm literal is split because "\x00a"
  // would be read as a single hex escape.
  static constexpr std::array<Signature, 14> signatures{{
      {"\x89PNG\r\n\x1A\n"sv, "image/png"},
      {"\xFF\xD8\xFF"sv, "image/jpeg"},
      {"GIF87a"sv, "image/gif"},
      {"GIF89a"sv, "image/gif"},
      {"\x00\x00\x01\x00"sv, "image/vnd.microsoft.icon"},
      {"%PDF"sv, "application/pdf"},
      {"wOFF"sv, "font/woff"},
      {"wOF2"sv, "font/woff2"},
      {"\x00\x01\x00\x00\x00"sv, "font/ttf"},
      {"OTTO"sv, "font/otf"},
      {"\x1F\x8B\x08"sv, "application/gzip"},
      {"PK\x03\x04"sv, "application/zip"},
      {"PK\x05\x06"sv, "application/zip"},
      {"\x00"
       "asm"sv,
       "application/wasm"},
  }};
  for (const Signature& signature : signatures) {
    if (starts_with_bytes(body, 0, signature.bytes)) {
      return signature.content_type;
    }
  }
  // Bytes 4 to 7 hold the RIFF chunk size, which differs from file to file, so they are skipped.
  if (starts_with_bytes(body, 0, "RIFF") && starts_with_bytes(body, 8, "WEBP")) {
    return "image/webp";
  }
  // ISO media files open with a box of type "ftyp" whose first field names the brand.
  if (starts_with_bytes(body, 4, "ftyp")) {
    // Brands are exactly four bytes, hence the space in "M4V ". A brand found neither here nor in
    // the AVIF check leaves the type to the extension.
    static constexpr std::array<std::string_view, 13> mp4_brands{"isom", "iso2", "iso3", "iso4", "iso5", "iso6", "mp41",
                                                                 "mp42", "mp4v", "avc1", "dash", "mmp4", "M4V "};
    for (const std::string_view brand : mp4_brands) {
      if (starts_with_bytes(body, 8, brand)) {
        return "video/mp4";
      }
    }
    if (starts_with_bytes(body, 8, "avif") || starts_with_bytes(body, 8, "avis")) {
      return "image/avif";
    }
  }
  return std::nullopt;
}

std::string_view content_type_for_extension(std::string_view path) {
  // Without a dot the whole path is compared, so a route such as "settings" matches nothing and
  // gets text/html. The comparison is case-sensitive.
  const std::size_t dot = path.rfind('.');
  const std::string_view extension = dot == std::string_view::npos ? path : path.substr(dot + 1);
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 16> by_extension{{
      {"css", "text/css"},
      {"less", "text/css"},
      {"sass", "text/css"},
      {"styl", "text/css"},
      {"csv", "text/csv"},
      {"html", "text/html"},
      {"ico", "image/vnd.microsoft.icon"},
      {"js", "text/javascript"},
      {"mjs", "text/javascript"},
      {"json", "application/json"},
      {"jsonld", "application/ld+json"},
      {"mp4", "video/mp4"},
      {"bin", "application/octet-stream"},
      {"rtf", "application/rtf"},
      {"svg", "image/svg+xml"},
      {"txt", "text/plain"},
  }};
  for (const auto& [known, content_type] : by_extension) {
    if (extension == known) {
      return content_type;
    }
  }
  return "text/html";
}

std::string asset_key(std::string_view path) {
  std::string key = "/";
  key += path;
  return key;
}

}  // namespace

std::string app_asset_content_type(std::span<const std::uint8_t> body, std::string_view path) {
  if (!path.ends_with(".svg")) {
    if (const auto sniffed = sniffed_content_type(body)) {
      return std::string(*sniffed);
    }
  }
  return std::string(content_type_for_extension(path));
}

std::expected<AppAsset, std::string> serve_app_asset(const config::AssetProvider& assets,
                                                     std::string_view request_path) {
  // One trailing "/" is dropped before decoding, so an encoded "%2F" at the end is not affected. A
  // bare "/" becomes empty and then index.html.
  if (request_path.ends_with('/')) {
    request_path.remove_suffix(1);
  }
  std::string path = utf8_lossy(percent_decode(request_path));
  if (path.empty()) {
    path = "index.html";
  } else if (path.starts_with('/')) {
    path.erase(0, 1);
  }

  // Order matters, since the first hit wins. "/settings/" is tried as /settings, /settings.html,
  // /settings/index.html and finally /index.html, which lets a client-side route reach the entry
  // page.
  const std::array<std::string, 4> tries{
      asset_key(path),
      asset_key(path + ".html"),
      asset_key(path + "/index.html"),
      asset_key("index.html"),
  };
  for (const std::string& key : tries) {
    std::optional<std::vector<std::uint8_t>> bytes = assets.get(key);
    if (!bytes) {
      continue;
    }
    AppAsset asset;
    // The key decides here, not the path, so an entry page reached by fallback is decoded too. Its
    // body may grow, as one bad byte becomes three.
    if (key.ends_with(".html")) {
      const std::string text =
          utf8_lossy(std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()));
      asset.body.assign(text.begin(), text.end());
    } else {
      asset.body = std::move(*bytes);
    }
    // This must follow the filling of the body, whose leading bytes are sniffed.
    asset.content_type = app_asset_content_type(asset.body, path);
    asset.key = key;
    return asset;
  }
  return std::unexpected("asset not found: " + path);
}

}  // namespace zelmo::webview

#pragma once
// Text in windows-1252, the encoding of old Western European playlists
// (a superset of ISO-8859-1), as UTF-8. The encoding is small and fixed, so
// a table does what iconv would, without a conversion state or its error
// cases: the five bytes it leaves undefined map to the C1 controls of the
// same value, as the web platform's decoder maps them.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace zelmo::base {

namespace windows_1252_detail {

// The code points of 0x80..0x9F; 0xA0..0xFF are those of ISO-8859-1.
inline constexpr std::array<char16_t, 32> kHighControls = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// The UTF-8 bytes of each byte 0x80..0xFF: up to three, and their count.
struct Utf8Bytes {
  char bytes[3];
  std::uint8_t size;
};

inline constexpr auto kUtf8 = [] {
  std::array<Utf8Bytes, 128> table{};
  for (unsigned b = 0x80; b <= 0xFF; ++b) {
    const char32_t cp = b < 0xA0 ? kHighControls[b - 0x80] : b;
    Utf8Bytes& out = table[b - 0x80];
    if (cp < 0x800) {
      out = {{static_cast<char>(0xC0 | (cp >> 6)), static_cast<char>(0x80 | (cp & 0x3F)), 0}, 2};
    } else {
      out = {{static_cast<char>(0xE0 | (cp >> 12)), static_cast<char>(0x80 | ((cp >> 6) & 0x3F)),
              static_cast<char>(0x80 | (cp & 0x3F))},
             3};
    }
  }
  return table;
}();

}  // namespace windows_1252_detail

// The code point of one windows-1252 byte.
constexpr char32_t windows_1252_code_point(unsigned char b) {
  if (b < 0x80 || b >= 0xA0) return b;
  return windows_1252_detail::kHighControls[b - 0x80];
}

// Appends `bytes`, read as windows-1252, to `out` as UTF-8.
inline void append_windows_1252_as_utf8(std::string& out, std::string_view bytes) {
  std::size_t run = 0;  // start of the ASCII not yet copied
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const auto b = static_cast<unsigned char>(bytes[i]);
    if (b < 0x80) continue;
    out.append(bytes.data() + run, i - run);
    const auto& utf8 = windows_1252_detail::kUtf8[b - 0x80];
    out.append(utf8.bytes, utf8.size);
    run = i + 1;
  }
  out.append(bytes.data() + run, bytes.size() - run);
}

inline std::string windows_1252_to_utf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size() + bytes.size() / 8);
  append_windows_1252_as_utf8(out, bytes);
  return out;
}

}  // namespace zelmo::base

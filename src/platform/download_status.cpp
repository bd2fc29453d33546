/*
 * Reads from a response's headers how long its body will be, and judges from the download thread's
 * counters whether a waiting thread may go ahead before the body is complete. The length comes
 * from announced_body_length, which first asks announced_encoding; without a length,
 * rest_of_feed_arrives_soon answers true only once the download is marked completed.
 */
#include "platform/download_status.hpp"

#include <charconv>
#include <string_view>

#include "base/ascii_text.hpp"

namespace zelmo::platform {

bool rest_of_feed_arrives_soon(const DownloadStatus& status, std::optional<std::uint64_t> total_bytes,
                               std::chrono::steady_clock::time_point since, std::chrono::milliseconds horizon,
                               std::chrono::steady_clock::time_point now) {
  if (status.completed) return true;
  const std::uint64_t bytes = status.bytes_downloaded;
  if (!total_bytes) return false;
  // An announced length of zero also ends here.
  if (bytes >= *total_bytes) return true;
  // A rate needs some of the body behind it: a quick first burst says little.
  if (bytes == 0 || bytes < *total_bytes / 10) return false;
  const double elapsed = std::chrono::duration<double>(now - since).count();
  // With 50 of 100 MB in after 4 s, the rest takes 50 * 4 / 50 = 4 s, within a 5 s horizon; with
  // 20 MB in it would take 16 s.
  const double rest = static_cast<double>(*total_bytes - bytes) * elapsed / static_cast<double>(bytes);
  return rest <= std::chrono::duration<double>(horizon).count();
}

std::optional<std::string> announced_encoding(const HttpResponseHead& head) {
  for (const auto& [key, value] : head.headers) {
    if (base::ascii_lower(key) != "content-encoding") continue;
    std::string encoding = base::ascii_lower(base::trim_ascii_space(value));
    if (!encoding.empty() && encoding != "identity") return encoding;
  }
  return std::nullopt;
}

std::optional<std::uint64_t> announced_body_length(const HttpResponseHead& head) {
  if (announced_encoding(head)) return std::nullopt;
  std::optional<std::string_view> length;
  for (const auto& [key, value] : head.headers) {
    if (base::ascii_lower(key) == "content-length" && !length) length = value;
  }
  if (!length) return std::nullopt;
  std::uint64_t n = 0;
  const std::string_view text = base::trim_ascii_space(*length);
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), n);
  // The whole value must be one number that fits 64 bits; "12, 12" counts as no length.
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return n;
}

}  // namespace zelmo::platform

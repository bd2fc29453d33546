#pragma once
// The verdicts of the stream probes, as the probe screens read them: one
// stream (`ProbeResult`), one stream under one user agent
// (`UserAgentProbeResult`) and whether the media tool can run
// (`FfmpegProbeStatus`). Each is written as one JSON object with its keys in
// declaration order and an absent value as null.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace zelmo::probe {

// The only values of a verdict's `status`.
inline constexpr std::string_view kStatusAlive = "alive";
inline constexpr std::string_view kStatusDead = "dead";
inline constexpr std::string_view kStatusGeoblocked = "geoblocked";
inline constexpr std::string_view kStatusDrm = "drm";
inline constexpr std::string_view kStatusPlaceholder = "placeholder";

inline constexpr std::string_view kReasonPlaceholder = "Known placeholder stream";
inline constexpr std::string_view kReasonTimedOut = "Request timed out";
inline constexpr std::string_view kReasonNoConnection = "Connection refused or unreachable";
inline constexpr std::string_view kReasonFfmpegNotFound = "FFmpeg not found";
inline constexpr std::string_view kReasonFfmpegTimedOut = "FFmpeg probe timed out";

// "4K", "1080p", "720p" or "SD": the first rule the size meets, width or
// height alone deciding.
std::string quality_label_for_size(std::uint32_t width, std::uint32_t height);

struct ProbeResult {
  std::string stream_id;  // empty for a single URL, as are source_id and name
  std::string source_id;
  std::string name;
  std::string url;  // as probed, never the address reached after redirects
  std::optional<std::string> category_id;
  std::optional<std::string> category_name;
  std::string status;
  std::optional<std::uint16_t> http_status;
  std::optional<std::uint64_t> latency_ms;
  // The media facts, set only for an alive stream, from the media tool.
  std::optional<std::string> resolution;  // the quality label's text
  std::optional<std::uint32_t> width;
  std::optional<std::uint32_t> height;
  std::optional<double> fps;  // written as null when not finite
  std::optional<std::string> video_codec;
  std::optional<std::string> hdr_format;
  std::optional<std::string> audio_codec;
  std::optional<std::string> audio_channels;
  std::optional<std::string> quality_label;
  std::optional<std::uint32_t> bitrate_kbps;
  std::optional<std::uint32_t> video_bitrate_kbps;
  std::optional<std::uint32_t> audio_bitrate_kbps;
  std::optional<std::string> screenshot_path;  // no probe takes a still: always null
  std::optional<std::string> error_reason;

  nlohmann::ordered_json to_json() const;
};

struct UserAgentProbeResult {
  std::string id;                         // "source", "none" or "browser"
  std::string label;                      // its caption
  std::optional<std::string> user_agent;  // as sent; null for "none"
  std::string status;
  std::optional<std::uint16_t> http_status;
  std::optional<std::uint64_t> latency_ms;
  std::optional<std::string> error_reason;

  nlohmann::ordered_json to_json() const;
};

struct FfmpegProbeStatus {
  bool available = false;  // found, and answered -version in time with exit code 0
  std::optional<std::string> binary_path;
  std::optional<std::string> version;  // first line of the -version output

  nlohmann::ordered_json to_json() const;
};

}  // namespace zelmo::probe

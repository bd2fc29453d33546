/*
 * Writes the probe verdicts as JSON and names the quality class of a picture size. The three
 * `to_json` methods share one helper for absent values, so a key is present even when its value is
 * not known. The order of the assignments is the order of the keys in the output, because
 * `ordered_json` keeps insertion order.
 */
#include "probe/probe_records.hpp"

#include <cmath>

namespace zelmo::probe {

namespace {

// The return type is spelled out because the null and the value would otherwise deduce to
// different types.
template <class T>
nlohmann::ordered_json or_null(const std::optional<T>& value) {
  if (!value) return nullptr;
  return *value;
}

}  // namespace

// Tested from the largest class down, so a wide 1920x800 film is "1080p" despite its low height,
// while 720x576 and even 0x0 fall through to "SD".
std::string quality_label_for_size(std::uint32_t width, std::uint32_t height) {
  if (width >= 3840 || height >= 2160) return "4K";
  if (width >= 1920 || height >= 1080) return "1080p";
  if (width >= 1280 || height >= 720) return "720p";
  return "SD";
}

nlohmann::ordered_json ProbeResult::to_json() const {
  nlohmann::ordered_json out;
  out["stream_id"] = stream_id;
  out["source_id"] = source_id;
  out["name"] = name;
  out["url"] = url;
  out["category_id"] = or_null(category_id);
  out["category_name"] = or_null(category_name);
  out["status"] = status;
  out["http_status"] = or_null(http_status);
  out["latency_ms"] = or_null(latency_ms);
  out["resolution"] = or_null(resolution);
  out["width"] = or_null(width);
  out["height"] = or_null(height);
  // JSON has no NaN or infinity. Both branches are wrapped so that the conditional has one type.
  out["fps"] = fps && std::isfinite(*fps) ? nlohmann::ordered_json(*fps) : nlohmann::ordered_json(nullptr);
  out["video_codec"] = or_null(video_codec);
  out["hdr_format"] = or_null(hdr_format);
  out["audio_codec"] = or_null(audio_codec);
  out["audio_channels"] = or_null(audio_channels);
  out["quality_label"] = or_null(quality_label);
  out["bitrate_kbps"] = or_null(bitrate_kbps);
  out["video_bitrate_kbps"] = or_null(video_bitrate_kbps);
  out["audio_bitrate_kbps"] = or_null(audio_bitrate_kbps);
  out["screenshot_path"] = or_null(screenshot_path);
  out["error_reason"] = or_null(error_reason);
  return out;
}

nlohmann::ordered_json UserAgentProbeResult::to_json() const {
  nlohmann::ordered_json out;
  out["id"] = id;
  out["label"] = label;
  out["user_agent"] = or_null(user_agent);
  out["status"] = status;
  out["http_status"] = or_null(http_status);
  out["latency_ms"] = or_null(latency_ms);
  out["error_reason"] = or_null(error_reason);
  return out;
}

nlohmann::ordered_json FfmpegProbeStatus::to_json() const {
  nlohmann::ordered_json out;
  out["available"] = available;
  out["binary_path"] = or_null(binary_path);
  out["version"] = or_null(version);
  return out;
}

}  // namespace zelmo::probe

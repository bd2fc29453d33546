#pragma once
// The media stage of a stream check, for streams the HTTP stage called
// alive: ffmpeg runs against the stream for a short sample; what it prints
// about the input gives the codecs, picture size, frame rate, HDR kind,
// audio layout and overall bitrate, and the bytes of the first video (or
// audio) stream it copies out give the measured bitrate. The child is always
// killed and reaped before a probe returns.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/proxy_environment.hpp"

namespace zelmo::probe {

// The error output kept of one run (`-v debug` prints much); only the kept
// part is read.
inline constexpr std::size_t kMaxFfmpegErrorBytes = 4 * 1024 * 1024;

// The ffmpeg the probes run: the one locator of the recorder and downloads
// (beside the program, then PATH; never the working folder).
std::optional<std::filesystem::path> find_probe_ffmpeg();

struct FfmpegStreamInfo {
  std::optional<double> fps;
  std::optional<std::string> resolution;
  std::optional<std::string> quality_label;
  std::optional<std::string> video_codec;
  std::optional<std::string> hdr_format;
  std::optional<std::string> audio_codec;
  std::optional<std::string> audio_channels;
  std::optional<std::uint32_t> width;
  std::optional<std::uint32_t> height;
  std::optional<std::uint32_t> bitrate_kbps;
  std::optional<std::uint32_t> video_bitrate_kbps;  // measured, not parsed

  bool operator==(const FfmpegStreamInfo&) const = default;
};

// Reads what ffmpeg wrote to its error output. Each fact is taken from the
// first line that gives it. The picture size, frame rate and HDR kind are
// read only from video stream lines and the side data under them, so a size
// or an HDR word in the input's URL, or the coded size of a decoder's
// "Reinit context" line, is never taken for the stream's.
FfmpegStreamInfo parse_ffmpeg_stream_info(std::string_view text);

// The inputs of both probes.
struct FfmpegProbeInput {
  std::filesystem::path ffmpeg;
  std::string url;                        // an http(s) link the HTTP stage reached
  std::optional<std::string> user_agent;  // blank or absent: the default agent
  std::chrono::milliseconds limit;        // the probe's time limit
  double sample_seconds = 1.0;
  platform::ProxyEnvironment proxy;  // handed to ffmpeg's environment
};

// The arguments of the video probe, after the program name.
std::vector<std::string> video_probe_arguments(const FfmpegProbeInput& input);

struct VideoProbeOutcome {
  FfmpegStreamInfo info;
  // "Failed to spawn FFmpeg: {reason}" or "FFmpeg probe timed out".
  std::optional<std::string> error;
};

// Never fails: problems end in the outcome's error text. The run ends at the
// larger of the limit and the sample plus 2 s.
VideoProbeOutcome probe_video_with_ffmpeg(const FfmpegProbeInput& input);

// The first audio stream's measured bitrate in kbit/s, or none. The run ends
// at the sample plus 3 s.
std::optional<std::uint32_t> probe_audio_with_ffmpeg(const FfmpegProbeInput& input);

// bytes × 8 / 1000 / seconds, rounded half away from zero and held to 32
// bits; none for no bytes or no sample.
std::optional<std::uint32_t> measured_kbps(std::uint64_t bytes, double sample_seconds);

}  // namespace zelmo::probe

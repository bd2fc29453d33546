#pragma once
// The single-stream probe commands: `probe_single_stream` (the HTTP stage,
// then the media stage for an alive stream), `probe_stream_user_agents` (one
// URL under three agents side by side) and `check_probe_ffmpeg_status`.

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "commands/command_table.hpp"
#include "probe/ffmpeg_probe.hpp"
#include "probe/http_probe.hpp"
#include "probe/probe_records.hpp"

namespace zelmo::probe {

inline constexpr std::string_view kBrowserUserAgent =
    "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/126.0.0.0 "
    "Safari/537.36";
// How long `-version` may take before the tool counts as unusable.
inline constexpr std::chrono::seconds kVersionCheckLimit{4};

// Where the commands find ffmpeg: `find_probe_ffmpeg` in the program.
using FfmpegLocator = std::function<std::optional<std::filesystem::path>()>;

struct SingleStreamRequest {
  std::string url;
  std::optional<std::string> user_agent;
  std::optional<double> timeout_secs;
  bool measure_bitrate = false;
};

// Copies what the media stage read into a verdict; the measured video
// bitrate only when a measurement was asked for.
void take_media_facts(ProbeResult& result, const FfmpegStreamInfo& info, bool measured_bitrate);

ProbeResult probe_single_stream(const net::Network& network, const FfmpegLocator& locate,
                                const SingleStreamRequest& request);

std::vector<UserAgentProbeResult> probe_stream_user_agents(const net::Network& network, const std::string& url,
                                                           const std::optional<std::string>& user_agent,
                                                           std::optional<double> timeout_secs);

FfmpegProbeStatus check_probe_ffmpeg_status(const std::optional<std::filesystem::path>& ffmpeg);

void register_probe_commands(commands::CommandTable& table, FfmpegLocator locate = find_probe_ffmpeg);

}  // namespace zelmo::probe

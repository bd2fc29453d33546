/*
 * Runs the probes behind the commands and shapes their outcomes into records that are answered as
 * JSON. A single-stream probe goes through the HTTP stage first and reaches ffmpeg only when that
 * stage says alive; from then on the status no longer changes, and media problems show only in the
 * error reason. The agent comparison runs the HTTP stage alone, once per candidate and in
 * parallel. Registration hands the same ffmpeg locator to the single commands and to the batch
 * commands.
 */
#include "probe/probe_commands.hpp"

#include <future>
#include <memory>

#include "base/ascii_text.hpp"
#include "base/log.hpp"
#include "base/url_log_form.hpp"
#include "platform/tool_runner.hpp"
#include "platform/http_client.hpp"
#include "base/utf8.hpp"
#include "probe/batch_probe.hpp"

namespace zelmo::probe {

namespace fs = std::filesystem;

namespace {

// The version text kept of a `-version` run; its first line is all that is read.
constexpr std::size_t kMaxVersionOutput = 64 * 1024;

// Carries over the HTTP stage only; the identity fields and media facts keep their empty defaults.
ProbeResult result_of(const std::string& url, const HttpProbeOutcome& outcome) {
  ProbeResult result;
  result.url = url;
  result.status = outcome.status;
  result.http_status = outcome.http_status;
  result.latency_ms = outcome.latency_ms;
  result.error_reason = outcome.error_reason;
  return result;
}

// An empty `agent` means the request carries no User-Agent header at all.
struct AgentCandidate {
  std::string_view id;
  std::string_view label;
  std::optional<std::string> agent;
};

}  // namespace

// Overwrites each fact it copies, absent ones included, so nothing from an earlier run survives.
// The audio bitrate is not part of `info`; the caller sets it separately.
void take_media_facts(ProbeResult& result, const FfmpegStreamInfo& info, bool measured_bitrate) {
  result.resolution = info.resolution;
  result.width = info.width;
  result.height = info.height;
  result.fps = info.fps;
  result.video_codec = info.video_codec;
  result.hdr_format = info.hdr_format;
  result.audio_codec = info.audio_codec;
  result.audio_channels = info.audio_channels;
  result.quality_label = info.quality_label;
  result.bitrate_kbps = info.bitrate_kbps;
  if (measured_bitrate) result.video_bitrate_kbps = info.video_bitrate_kbps;
}

ProbeResult probe_single_stream(const net::Network& network, const FfmpegLocator& locate,
                                const SingleStreamRequest& request) {
  const auto limit = normalize_probe_timeout(request.timeout_secs);
  const HttpProbeOutcome outcome = probe_http(network, request.url, request.user_agent, limit);
  ProbeResult result = result_of(request.url, outcome);
  if (outcome.status != kStatusAlive) return result;

  auto ffmpeg = locate();
  if (!ffmpeg) {
    // The status stays alive: the server answered, and only the media facts are lacking.
    result.error_reason = std::string(kReasonFfmpegNotFound);
    return result;
  }
  // Measuring takes an 8 s sample instead of 1 s. With the default 8 s limit the video run may
  // then last 10 s, and the audio run, which follows it, another 11 s.
  FfmpegProbeInput input{*ffmpeg,      request.url, request.user_agent, limit, request.measure_bitrate ? 8.0 : 1.0,
                         network.proxy};
  VideoProbeOutcome video = probe_video_with_ffmpeg(input);
  // Copied even when the run ended in an error, so facts read before a timeout are kept.
  take_media_facts(result, video.info, request.measure_bitrate);
  if (request.measure_bitrate) result.audio_bitrate_kbps = probe_audio_with_ffmpeg(input);
  result.error_reason = video.error;
  if (result.error_reason)
    base::log_info("[Probe] " + base::url_log_form(request.url) + ": " +
                   base::redact_urls_in_text(*result.error_reason));
  return result;
}

std::vector<UserAgentProbeResult> probe_stream_user_agents(const net::Network& network, const std::string& url,
                                                           const std::optional<std::string>& user_agent,
                                                           std::optional<double> timeout_secs) {
  const auto limit = normalize_probe_timeout(timeout_secs);
  const bool own = user_agent && !base::trim_ascii_space(*user_agent).empty();
  // The tasks hold references into this list, so it is complete and const before the first one
  // starts.
  const std::vector<AgentCandidate> candidates = {
      {"source", "Source user-agent", own ? *user_agent : std::string(kProbeDefaultUserAgent)},
      {"none", "No user-agent", std::nullopt},
      {"browser", "Browser user-agent", std::string(kBrowserUserAgent)},
  };
  // Declared after the candidates and so destroyed before them: a future from `std::async` waits
  // for its task when destroyed, which keeps the references valid even if a `get` below throws.
  std::vector<std::future<HttpProbeOutcome>> running;
  for (const auto& candidate : candidates)
    running.push_back(std::async(std::launch::async, [&network, &url, &candidate, limit] {
      // Goes past `probe_http`, which would put the default agent in place of the missing one and
      // spoil the "none" case.
      return probe_stream_url(network, url, candidate.agent, limit);
    }));
  std::vector<UserAgentProbeResult> results;
  for (std::size_t i = 0; i < candidates.size(); ++i) {
    // Waits in list order, so the results keep that order whichever request finishes first.
    HttpProbeOutcome outcome = running[i].get();
    results.push_back(UserAgentProbeResult{std::string(candidates[i].id), std::string(candidates[i].label),
                                           candidates[i].agent, outcome.status, outcome.http_status, outcome.latency_ms,
                                           outcome.error_reason});
  }
  return results;
}

FfmpegProbeStatus check_probe_ffmpeg_status(const std::optional<fs::path>& ffmpeg) {
  FfmpegProbeStatus status;
  if (!ffmpeg) return status;
  // Set before the run, so a tool that was found but does not work is still reported with its
  // path.
  status.binary_path = base::to_valid_utf8(ffmpeg->string());

  auto run = platform::run_tool({.program = *ffmpeg,
                                 .args = {"-version"},
                                 .kept_output = platform::KeptBytes::first(kMaxVersionOutput)},
                                kVersionCheckLimit);
  if (!run) {
    base::log_error("[Probe] " + run.error().message);
    return status;
  }
  if (run->kind == platform::ToolEnd::Kind::timed_out) {
    // Abandoned, but never left running.
    base::log_error("[Probe] ffmpeg -version did not answer within " + std::to_string(kVersionCheckLimit.count()) +
                    " s");
    return status;
  }
  const platform::ChildExit exit = run->exit.value_or(platform::ChildExit{});
  if (exit.code != 0) {
    base::log_error("[Probe] ffmpeg -version failed (" + platform::describe_exit(exit) + ")");
    return status;
  }
  std::string_view output = run->output;
  // Without a newline `find` gives npos, and the whole output counts as the first line.
  std::string_view first = output.substr(0, output.find('\n'));
  // Windows line ends leave a carriage return before the newline that was cut off.
  if (first.ends_with('\r')) first.remove_suffix(1);
  status.available = true;
  // A clean exit with no output still counts as available, under a generic name.
  status.version = output.empty() ? std::string("FFmpeg") : base::to_valid_utf8(first);
  return status;
}

// `locate` is copied into the handlers and passed on at the end, so it must not be moved from
// earlier. The handlers call it on each command, not once at registration.
void register_probe_commands(commands::CommandTable& table, FfmpegLocator locate) {
  using commands::AppArg;
  using commands::AppHandle;
  using commands::Arg;
  using commands::CommandKind;
  using commands::StateArg;

  // A probe waits on the stream's server: probes have a lane of their own.
  constexpr commands::TransferLane kProbeLane{"stream probe", 4};
  table.add(
      "probe_single_stream", commands::Transfer{kProbeLane},
      [locate](AppHandle& app, std::string url, std::optional<std::string> user_agent,
               std::optional<double> timeout_secs, std::optional<bool> measure_bitrate) {
        return probe_single_stream(
                   net::network_of(app), locate,
                   {std::move(url), std::move(user_agent), timeout_secs, measure_bitrate.value_or(false)})
            .to_json();
      },
      AppArg{}, Arg<std::string>{"url"}, Arg<std::optional<std::string>>{"userAgent"},
      Arg<std::optional<double>>{"timeoutSecs"}, Arg<std::optional<bool>>{"measureBitrate"});

  table.add(
      "probe_stream_user_agents", commands::Transfer{kProbeLane},
      [](AppHandle& app, std::string url, std::optional<std::string> user_agent, std::optional<double> timeout_secs) {
        commands::AnswerJson answer = commands::AnswerJson::array();
        for (const auto& result : probe_stream_user_agents(net::network_of(app), url, user_agent, timeout_secs))
          answer.push_back(result.to_json());
        return answer;
      },
      AppArg{}, Arg<std::string>{"url"}, Arg<std::optional<std::string>>{"userAgent"},
      Arg<std::optional<double>>{"timeoutSecs"});

  table.add("check_probe_ffmpeg_status", CommandKind::Async,
            [locate] { return check_probe_ffmpeg_status(locate()).to_json(); });

  register_batch_probe_commands(table, locate);
}

}  // namespace zelmo::probe

/*
 * Turns the finished transfer of an HLS download into an MKV by running ffmpeg several times.
 * post_process_download checks its inputs and hands over to PostProcessRun, which gathers subtitle
 * files beside the input, tries to pull subtitles from the source playlist into a container, may
 * probe the start time, and then remuxes. A usable container takes the place of the subtitle
 * files. A failed extraction or probe is logged and passed over, while a failed remux is an error;
 * a Cancel ends the work at whichever step is running. The parsers near the end read ffmpeg's text
 * and give no value for what they cannot read.
 */
#include "downloads/download_postprocess.hpp"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <functional>
#include <limits>
#include <memory>
#include <system_error>

#include "base/ascii_text.hpp"
#include "base/log.hpp"
#include "base/utf8.hpp"
#include "base/url_log_form.hpp"
#include "platform/program_search.hpp"
#include "platform/tool_runner.hpp"

namespace zelmo::downloads {

namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;

// What is kept of a run's error output: its end, where ffmpeg says why it
// failed. A probe's report is far shorter.
constexpr std::size_t kMaxToolErrors = 256 * 1024;
// What the error log line keeps of a failed remux.
constexpr std::size_t kLoggedErrorTail = 4 * 1024;
constexpr std::chrono::milliseconds kExtractionEventInterval{500};

std::optional<double> read_double(std::string_view text) {
  double value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The whole text must be a number: "12.5" is read, "12.5x" and "N/A" are not. from_chars ignores
  // the locale, so a decimal comma setting changes nothing.
  if (text.empty() || error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// The first white-space separated word after the first `key`.
std::optional<std::string_view> word_after(std::string_view line, std::string_view key) {
  auto at = line.find(key);
  if (at == std::string_view::npos) return std::nullopt;
  std::string_view rest = line.substr(at + key.size());
  // ffmpeg pads its values, so in "bitrate= 800.0kbits/s speed=2x" the key "bitrate=" must skip a
  // space to give "800.0kbits/s". Without later white space the rest of the line is the word.
  auto begin = rest.find_first_not_of(" \t\r\n\f\v");
  if (begin == std::string_view::npos) return std::nullopt;
  rest.remove_prefix(begin);
  return rest.substr(0, rest.find_first_of(" \t\r\n\f\v"));
}

std::uint64_t saturating_u64(double value) {
  // Written as a negation so that NaN ends up here too.
  if (!(value > 0)) return 0;
  // As a double this constant rounds to 2^64. From there on the cast would be undefined, so the
  // result is held at the largest value.
  if (value >= 18446744073709551615.0) return std::numeric_limits<std::uint64_t>::max();
  return static_cast<std::uint64_t>(value);
}

std::string fixed(double value, int decimals) {
  char text[64];
  std::snprintf(text, sizeof text, "%.*f", decimals, value);
  return text;
}

std::string tail_of(std::string_view text, std::size_t size) {
  return std::string(text.size() > size ? text.substr(text.size() - size) : text);
}

// ffmpeg's text with each byte that is no UTF-8 replaced, so that it can
// travel in an event.
std::string lossy_utf8(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  for (std::size_t i = 0; i < text.size();) {
    std::size_t n = p[i] < 0x80 ? 1 : base::utf8_sequence_length(p + i, text.size() - i);
    // Zero marks a byte that starts no valid sequence. Only that one byte is skipped, so reading
    // picks up again at the next good character: "a", 0xFF, "b" becomes "a", U+FFFD, "b".
    if (n == 0) {
      out += "\xEF\xBF\xBD";
      ++i;
      continue;
    }
    out.append(text.substr(i, n));
    i += n;
  }
  return out;
}

void remove_quietly(const fs::path& file) {
  std::error_code ignored;
  fs::remove(file, ignored);
}

bool is_http_link(std::string_view url) {
  return base::starts_with_nocase(url, "http://") || base::starts_with_nocase(url, "https://");
}

// ---- one ffmpeg run ---------------------------------------------------------

using StepEnd = std::expected<platform::ToolEnd, platform::ToolSpawnFailure>;
using EndKind = platform::ToolEnd::Kind;

// An ffmpeg run of this step: the end of its error output kept, where
// ffmpeg says why it failed (a probe's report is far shorter); `on_line`
// hears each line of it.
platform::ToolRun ffmpeg_step(const fs::path& ffmpeg, std::vector<std::string> args,
                              std::optional<std::vector<std::string>> environment = std::nullopt,
                              std::function<void(std::string_view)> on_line = {}) {
  return {.program = ffmpeg,
          .args = std::move(args),
          .environment = std::move(environment),
          .kept_errors = platform::KeptBytes::last(kMaxToolErrors),
          .on_error_line = std::move(on_line)};
}

// Runs the tool to its end, its limit, or a Cancel on `control`, whichever
// comes first; a tool that is stopped is killed and reaped.
StepEnd run_step(platform::ToolRun run, std::optional<std::chrono::milliseconds> limit,
                 const DownloadControlReceiver* control) {
  // Without a control the default stop_token can never be stopped, so only the limit ends the run
  // early.
  return platform::run_tool(std::move(run), limit, control ? control->cancel_token() : std::stop_token());
}

// A tool that could not be started has no end to look at, so it does not count as cancelled;
// callers handle it as a failure of its own.
bool cancelled(const StepEnd& end) { return end && end->kind == EndKind::cancelled; }

std::vector<std::string> with_user_agent(std::vector<std::string> args, const std::optional<std::string>& user_agent) {
  if (!user_agent) return args;
  std::string trimmed(base::trim_ascii_space(*user_agent));
  if (trimmed.empty()) return args;
  // This is an ffmpeg input option and acts on the input named after it, so callers add -i and the
  // link behind it.
  args.emplace_back("-user_agent");
  args.push_back(std::move(trimmed));
  return args;
}

// ---- the run ----------------------------------------------------------------

class PostProcessRun {
 public:
  PostProcessRun(const DownloadSetup& setup, const PostProcessJob& job, DownloadControlReceiver& control,
                 const PostProcessLimits& limits, fs::path ffmpeg)
      : setup_(setup), job_(job), control_(control), limits_(limits), ffmpeg_(std::move(ffmpeg)) {}

  std::expected<PostProcessEnd, std::string> run() {
    if (canceled_already()) return PostProcessEnd::Canceled;
    sidecars_ = collect_subtitle_sidecars(job_.input);
    base::log_debug("[PostProcessor] Found " + std::to_string(sidecars_.size()) +
                    " subtitle sidecar file(s) for remux into MKV");

    if (job_.extract_subtitles == false) {
      base::log_debug("[PostProcessor] Skipping subtitle extraction per user choice");
    } else if (job_.source_url && is_http_link(*job_.source_url)) {
      // False means a Cancel; an extraction that fails or finds nothing returns true and leaves
      // container_ empty, so the sidecars are used.
      if (!extract_from_source()) return PostProcessEnd::Canceled;
    }

    std::optional<double> offset;
    if (!container_ && !sidecars_.empty()) {
      auto start = probe_start();
      if (!start) return PostProcessEnd::Canceled;
      // A start of 10.5 s moves the sidecars 10.5 s earlier to meet the video; 1.4 s, or the 0.0
      // of a failed probe, stays below the threshold and moves nothing.
      if (*start > 2.0) {
        base::log_debug("[PostProcessor] Using .ts probe start (" + fixed(*start, 3) + "s) for subtitle offset");
        base::log_debug("[PostProcessor] HLS subtitle offset: " + fixed(*start, 3) +
                        "s - applying -itsoffset correction");
        offset = *start;
      } else {
        base::log_debug("[PostProcessor] .ts start = " + fixed(*start, 3) + "s; leaving subtitle timestamps unchanged");
      }
    }

    emit(99.0, 0, "Remuxing into MKV...");
    RemuxPlan plan{job_.input, job_.output, sidecars_, container_, offset};
    auto args = remux_arguments(plan);
    // Put together here because args is moved into the run below.
    std::string shown = ffmpeg_.string();
    for (const auto& arg : args) shown += " " + arg;
    base::log_debug("[PostProcessor] Running FFmpeg remux command: " + shown);
    // Runs without a time limit, so a Cancel is what can end it early. The partial output is then
    // left to the caller to remove.
    StepEnd remux = run_step(ffmpeg_step(ffmpeg_, std::move(args)), std::nullopt, &control_);
    if (cancelled(remux)) return PostProcessEnd::Canceled;
    if (!remux) return std::unexpected("Failed to run FFmpeg post-processor: " + remux.error().reason);
    if (!remux->exited_zero()) {
      // ffmpeg names its inputs, the source playlist among them, in its errors.
      std::string errors = base::redact_urls_in_text(lossy_utf8(remux->errors));
      base::log_error("[PostProcessor] FFmpeg conversion failed: " + tail_of(errors, kLoggedErrorTail));
      return std::unexpected("FFmpeg remux failed: " + errors);
    }

    // The inputs go only after ffmpeg has exited with zero; on the earlier returns they stay, and
    // the caller decides. Sidecars go even when the container was used in their place.
    remove_quietly(job_.input);
    for (const auto& sidecar : sidecars_) remove_quietly(sidecar);
    if (container_) remove_quietly(*container_);
    return PostProcessEnd::Completed;
  }

 private:
  bool canceled_already() {
    return control_.changed() && control_.current() == DownloadControl::Cancel;
  }

  void emit(double progress, std::uint64_t speed, std::string status_text) {
    if (!setup_.emit) return;
    setup_.emit(DownloadProgress{.id = job_.id,
                                 .title = job_.title,
                                 .status = "downloading",
                                 .progress = progress,
                                 .bytes_written = 0,
                                 .total_bytes = std::nullopt,
                                 .speed_bytes = speed,
                                 .file_path = job_.output.string(),
                                 .error = std::nullopt,
                                 .status_text = std::move(status_text)});
  }

  // Given to the two runs that read from the source link; the runs on local files are started
  // without it.
  std::vector<std::string> environment() const { return platform::with_proxy(setup_.network.proxy); }

  // False when a Cancel stopped it.
  bool extract_from_source() {
    const std::string& url = *job_.source_url;
    std::vector<std::string> probe_args =
        with_user_agent({"-hide_banner"}, job_.user_agent);
    // emplace_back reads each pointer up to a NUL, so kRemoteReadTimeout must view a
    // NUL-terminated text to its end.
    for (const char* arg : {"-rw_timeout", kRemoteReadTimeout.data(), "-i"}) probe_args.emplace_back(arg);
    probe_args.push_back(url);
    // With no output file ffmpeg lists the streams on its error output and exits non-zero, so the
    // exit status is not looked at below.
    StepEnd probe = run_step(ffmpeg_step(ffmpeg_, std::move(probe_args), environment()), limits_.probe, &control_);
    if (cancelled(probe)) return false;
    std::size_t streams = 0;
    if (!probe) {
      base::log_debug("[PostProcessor] HLS subtitle probe failed: " + probe.error().reason);
    } else if (probe->kind == EndKind::timed_out) {
      base::log_warn("[PostProcessor] HLS subtitle probe gave no answer in time; going on without extraction");
    } else {
      streams = count_subtitle_streams(probe->errors);
      base::log_debug("[PostProcessor] HLS probe found " + std::to_string(streams) + " subtitle stream(s)");
    }
    if (streams == 0) return true;

    emit(98.0, 0,
         "Video finished downloading. Extracting subtitles (" + std::to_string(streams) + " stream(s) found)...");
    const fs::path container = subtitle_container_path(job_.input);
    std::vector<std::string> args = with_user_agent({"-hide_banner", "-nostdin"}, job_.user_agent);
    for (const char* arg : {"-rw_timeout", kRemoteReadTimeout.data(), "-i"}) args.emplace_back(arg);
    args.push_back(url);
    // "0:s?" takes the subtitle streams and leaves video and audio out. -y overwrites a container
    // left by an earlier run, which ffmpeg would otherwise refuse with -nostdin set.
    for (const char* arg : {"-map", "0:s?", "-c:s", "srt", "-f", "matroska", "-y"}) args.emplace_back(arg);
    args.push_back(container.string());

    // Lines are looked at no more than every half second; those between
    // are dropped.
    auto last_looked = std::make_shared<Clock::time_point>(Clock::now());
    auto on_line = [this, streams, last_looked](std::string_view line) {
      const auto now = Clock::now();
      if (now - *last_looked < kExtractionEventInterval) return;
      *last_looked = now;
      extraction_progress(parse_ffmpeg_postprocess_progress(line), streams);
    };
    StepEnd extraction =
        run_step(ffmpeg_step(ffmpeg_, std::move(args), environment(), on_line), limits_.extraction, &control_);
    if (!extraction) {
      base::log_debug("[PostProcessor] HLS subtitle extraction failed to spawn: " + extraction.error().reason);
      return true;
    }
    switch (extraction->kind) {
      case EndKind::cancelled:
        remove_quietly(container);
        return false;
      case EndKind::timed_out:
        base::log_warn("[PostProcessor] HLS subtitle extraction did not finish in " +
                       std::to_string(std::chrono::duration_cast<std::chrono::seconds>(limits_.extraction).count()) +
                       " s; going on without the extracted subtitles");
        remove_quietly(container);
        return true;
      case EndKind::exited:
        break;
    }
    if (!extraction->exited_zero()) {
      base::log_warn("[PostProcessor] HLS subtitle extraction process failed");
      remove_quietly(container);
      return true;
    }

    // The container itself is counted, since the number of streams announced by the source need
    // not be the number written.
    StepEnd check = run_step(ffmpeg_step(ffmpeg_, {"-hide_banner", "-i", container.string()}), limits_.probe, &control_);
    if (cancelled(check)) {
      remove_quietly(container);
      return false;
    }
    // A check that could not start or timed out counts as zero, which drops the container and
    // falls back to the sidecars.
    const std::size_t found = check && check->kind == EndKind::exited ? count_subtitle_streams(check->errors) : 0;
    if (found == 0) remove_quietly(container);
    base::log_debug("[PostProcessor] Extracted " + std::to_string(found) + " HLS subtitle stream(s)");
    if (found > 0) {
      base::log_debug("[PostProcessor] Using FFmpeg-extracted HLS subtitle container with " + std::to_string(found) +
                      " stream(s); ignoring yt-dlp subtitle sidecars");
      // Set only after the check, so a value in container_ means a file with at least one subtitle
      // stream.
      container_ = container;
    }
    return true;
  }

  void extraction_progress(const FfmpegProgressSample& sample, std::size_t streams) {
    if (!sample.time && !sample.speed) return;
    double progress = 98.0;
    // Extraction covers 98.0 to 99.5: 1800 s of a 3600 s video is 50 percent, which times 0.015
    // gives 98.75. A time beyond the duration is capped at 100 percent, and a zero duration is
    // kept out of the division.
    if (job_.duration_secs && *job_.duration_secs != 0 && sample.time)
      progress = 98.0 + std::min(*sample.time / static_cast<double>(*job_.duration_secs) * 100.0, 100.0) * 0.015;
    std::string speed = sample.speed ? " @ " + fixed(*sample.speed, 1) + "x speed" : std::string();
    // streams is at least 1 here, since zero ended the extraction earlier; three streams at 2.5
    // give " (Extracting 3 subtitle streams @ 2.5x speed)".
    std::string streams_text = streams < 2 ? " (Extracting 1 subtitle stream" + speed + ")"
                                           : " (Extracting " + std::to_string(streams) + " subtitle streams" + speed + ")";
    emit(progress, sample.bitrate.value_or(0), "Video finished downloading. Extracting subtitles" + streams_text);
  }

  // Nothing when a Cancel stopped it.
  std::optional<double> probe_start() {
    // Failures other than a Cancel give 0.0, which run takes as no shift, so a broken probe does
    // not stop the remux.
    StepEnd probe = run_step(ffmpeg_step(ffmpeg_, {"-i", job_.input.string()}), limits_.probe, &control_);
    if (cancelled(probe)) return std::nullopt;
    if (!probe) {
      base::log_debug("[PostProcessor] probe_ts_video_start_secs: failed to run ffmpeg: " + probe.error().reason);
      return 0.0;
    }
    auto start = parse_ffmpeg_start_secs(probe->errors);
    if (!start) {
      base::log_debug("[PostProcessor] probe_ts_video_start_secs: could not parse start time");
      return 0.0;
    }
    base::log_debug("[PostProcessor] probe_ts_video_start_secs: start = " + fixed(*start, 3) + "s");
    return *start;
  }

  // The references are kept for the life of the object, so the constructor's arguments must
  // outlive it; post_process_download keeps the object inside its own call.
  const DownloadSetup& setup_;
  const PostProcessJob& job_;
  DownloadControlReceiver& control_;
  const PostProcessLimits& limits_;
  fs::path ffmpeg_;
  std::vector<fs::path> sidecars_;
  std::optional<fs::path> container_;
};

}  // namespace

// The fields are read independently, so one that is missing or "N/A" leaves the others intact.
// "time=00:01:30.50 bitrate= 800.0kbits/s speed=2.5x" gives 90.5 s, 100000 bytes per second and
// 2.5.
FfmpegProgressSample parse_ffmpeg_postprocess_progress(std::string_view line) {
  FfmpegProgressSample sample;
  if (auto word = word_after(line, "time=")) {
    std::vector<std::string_view> parts;
    std::string_view rest = *word;
    while (true) {
      auto colon = rest.find(':');
      parts.push_back(rest.substr(0, colon));
      if (colon == std::string_view::npos) break;
      rest.remove_prefix(colon + 1);
    }
    // One part is plain seconds, three are hours, minutes and seconds; two or more than three
    // leave the time unset.
    if (parts.size() == 1) {
      sample.time = read_double(parts[0]);
    } else if (parts.size() == 3) {
      auto hours = read_double(parts[0]), minutes = read_double(parts[1]), seconds = read_double(parts[2]);
      if (hours && minutes && seconds) sample.time = *hours * 3600 + *minutes * 60 + *seconds;
    }
  }
  if (auto word = word_after(line, "speed=")) {
    std::string_view value = *word;
    while (value.ends_with('x')) value.remove_suffix(1);
    auto speed = read_double(value);
    if (speed && *speed > 0) sample.speed = speed;
  }
  if (auto word = word_after(line, "bitrate=")) {
    constexpr std::string_view unit = "kbits/s";
    if (word->size() >= unit.size() && word->ends_with(unit)) {
      if (auto kbits = read_double(word->substr(0, word->find(unit)))) sample.bitrate = saturating_u64(*kbits * 1000 / 8);
    }
  }
  return sample;
}

// Suited to the report of a run without output, since ffmpeg lists the streams of an output too
// and would raise the count. "Stream #0:2(eng): Subtitle: webvtt" counts as one.
std::size_t count_subtitle_streams(std::string_view text) {
  std::size_t count = 0;
  while (!text.empty()) {
    auto end = text.find('\n');
    std::string_view line = text.substr(0, end);
    if (line.ends_with('\r')) line.remove_suffix(1);
    if (line.find("Stream #") != std::string_view::npos && line.find("Subtitle:") != std::string_view::npos) ++count;
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return count;
}

std::optional<double> parse_ffmpeg_start_secs(std::string_view text) {
  while (!text.empty()) {
    auto end = text.find('\n');
    std::string_view line = text.substr(0, end);
    if (line.find("Duration:") != std::string_view::npos) {
      // The start is looked for only on a line with "Duration:". From "Duration: 00:10:00.00,
      // start: 10.500000, bitrate: 800 kb/s" the text up to the comma is trimmed and read as 10.5.
      // A value that does not parse lets the search go on.
      if (auto at = line.find("start:"); at != std::string_view::npos) {
        std::string_view value = line.substr(at + 6);
        value = value.substr(0, value.find(','));
        if (auto start = read_double(base::trim_ascii_space(value))) return start;
      }
    }
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return std::nullopt;
}

double probe_ts_video_start_secs(const fs::path& ffmpeg, const fs::path& input, std::chrono::milliseconds limit) {
  StepEnd probe = run_step(ffmpeg_step(ffmpeg, {"-i", input.string()}), limit, nullptr);
  if (!probe) return 0.0;
  return parse_ffmpeg_start_secs(probe->errors).value_or(0.0);
}

std::optional<std::string> subtitle_language_tag(std::string_view input_name, std::string_view sidecar_name) {
  if (!sidecar_name.starts_with(input_name) || sidecar_name.size() <= input_name.size() ||
      sidecar_name[input_name.size()] != '.')
    return std::nullopt;
  std::string_view rest = sidecar_name.substr(input_name.size() + 1);
  // For the input "Film.mkv.temp.ts", the sidecar "Film.mkv.temp.ts.en-US.vtt" leaves "en-US.vtt",
  // then "en-US", then "en".
  std::string_view word = rest.substr(0, rest.find('.'));
  word = word.substr(0, word.find('-'));
  if (word.size() < 2 || word.size() > 3) return std::nullopt;
  return std::string(word);
}

std::vector<fs::path> collect_subtitle_sidecars(const fs::path& input) {
  std::vector<fs::path> found;
  const std::string input_name = input.filename().string();
  std::error_code ec;
  fs::directory_iterator entries(input.parent_path(), ec);
  if (ec) return found;
  for (auto entry = entries; entry != fs::directory_iterator(); entry.increment(ec)) {
    if (ec) break;
    const fs::path& path = entry->path();
    std::error_code entry_ec;
    if (!entry->is_regular_file(entry_ec) || entry_ec || path == input) continue;
    const std::string name = path.filename().string();
    // The added dot keeps out neighbours that only share the start, such as
    // "Film.mkv.temp.ts2.srt", and guarantees that rfind below finds one.
    if (!name.starts_with(input_name + ".")) continue;
    auto dot = name.rfind('.');
    std::string extension = base::ascii_lower(std::string_view(name).substr(dot + 1));
    if (extension != "vtt" && extension != "srt" && extension != "ass") continue;
    auto size = fs::file_size(path, entry_ec);
    // ffmpeg cannot read an empty file as subtitles, and one bad input fails the whole remux.
    if (entry_ec || size == 0) continue;
    found.push_back(path);
  }
  // Directory order is not fixed; sorting makes the track order repeatable, and remux_arguments
  // numbers its inputs by it.
  std::sort(found.begin(), found.end(), [](const fs::path& a, const fs::path& b) { return a.native() < b.native(); });
  return found;
}

fs::path subtitle_container_path(const fs::path& input) {
  fs::path container = input;
  // "Film.mkv.temp.ts" gives "Film.mkv.temp.hls-subs.mkv", which does not start with
  // "Film.mkv.temp.ts." and so is not collected as a sidecar. run_download calls this too, to
  // remove the file after a cancel.
  container.replace_extension("hls-subs.mkv");
  return container;
}

std::vector<std::string> remux_arguments(const RemuxPlan& plan) {
  std::vector<std::string> args = {"-i", plan.input.string()};
  const std::string input_name = plan.input.filename().string();
  if (plan.container) {
    args.insert(args.end(), {"-i", plan.container->string()});
  } else {
    for (const auto& sidecar : plan.sidecars) {
      // -itsoffset acts on the next input only, so it is repeated before each sidecar. An offset
      // of 10.5 becomes "-10.500".
      if (plan.offset) args.insert(args.end(), {"-itsoffset", "-" + fixed(*plan.offset, 3)});
      args.insert(args.end(), {"-i", sidecar.string()});
    }
  }
  args.insert(args.end(), {"-map", "0:v?", "-map", "0:a?"});
  if (!plan.container) {
    // Subtitles inside the input are mapped only when neither a container nor a sidecar was found.
    if (plan.sidecars.empty()) args.insert(args.end(), {"-map", "0:s?"});
    for (std::size_t i = 0; i < plan.sidecars.size(); ++i) {
      // Input 0 is the video, so sidecar i is input i + 1, while the metadata index counts
      // subtitle tracks in the output from 0. The two match as long as each sidecar brings one
      // track.
      args.insert(args.end(), {"-map", std::to_string(i + 1)});
      if (auto language = subtitle_language_tag(input_name, plan.sidecars[i].filename().string()))
        args.insert(args.end(), {"-metadata:s:s:" + std::to_string(i), "language=" + *language});
    }
  } else {
    args.insert(args.end(), {"-map", "1:s?"});
  }
  // Options apply to the file named after them, so the output comes last. Video and audio are
  // copied without re-encoding; subtitles become SubRip.
  args.insert(args.end(), {"-c:v", "copy", "-c:a", "copy", "-c:s", "srt", "-y", plan.output.string()});
  return args;
}

std::expected<PostProcessEnd, std::string> post_process_download(const DownloadSetup& setup,
                                                                 const PostProcessJob& job,
                                                                 DownloadControlReceiver& control,
                                                                 const PostProcessLimits& limits) {
  // Calling an empty std::function would throw, so an unset find_ffmpeg is turned into the not
  // found error instead.
  auto ffmpeg = setup.find_ffmpeg ? setup.find_ffmpeg()
                                  : std::expected<fs::path, std::string>(
                                        std::unexpected(std::string(platform::kFfmpegNotFound)));
  if (!ffmpeg) return std::unexpected("FFmpeg not found: " + ffmpeg.error());
  // The sidecar search lists the parent folder, so a bare name is turned down before a tool runs.
  if (!job.input.has_parent_path()) return std::unexpected(std::string("Invalid temp file path"));
  if (!job.input.has_filename()) return std::unexpected(std::string("Invalid temp filename"));
  PostProcessRun run(setup, job, control, limits, *ffmpeg);
  return run.run();
}

}  // namespace zelmo::downloads

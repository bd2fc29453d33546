/*
 * Runs ffmpeg on a stream and derives its codecs, size, frame rate, HDR kind, audio layout and
 * bitrates from the text it prints and the number of bytes it copies. Both probes build their
 * command with probe_arguments, run it through run_ffmpeg and turn the byte count into a rate with
 * measured_kbps; the video probe also keeps the error output and hands it to
 * parse_ffmpeg_stream_info. The compiled patterns are shared by all calls and just read. A failed
 * start is reported as an error text by the video probe and as no value by the audio probe.
 */
#include "probe/ffmpeg_probe.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <regex>

#include "base/ascii_text.hpp"
#include "base/log.hpp"
#include "base/url_log_form.hpp"
#include "platform/program_search.hpp"
#include "platform/tool_runner.hpp"
#include "probe/http_probe.hpp"
#include "probe/probe_records.hpp"
#include "base/utf8.hpp"

namespace zelmo::probe {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

// ffmpeg takes this one in microseconds, so three seconds, and the probe size below in bytes.
constexpr std::string_view kAnalyzeDuration = "3000000";
constexpr std::string_view kProbeSize = "3000000";
// Stream lines are short; a longer line is a stream's own text (a title in
// its metadata) and only its start is matched, which also keeps the
// backtracking matcher's depth small.
constexpr std::size_t kMaxMatchedLine = 2048;

// In `size` the width and height are groups 2 and 3, because group 1 is the character before them.
// Asking for at least two digits before the x keeps a tag such as 0x001b from passing as a size.
// `layout` captures what stands between the sample rate and the next comma.
struct Patterns {
  std::regex video{R"(Stream #\d+:\d+.*?: Video: (\w+))"};
  std::regex size{R"((^|\D)(\d{2,5})x(\d{2,5})(?!\d))"};
  std::regex fps{R"((\d+(?:\.\d+)?)\s+fps)"};
  std::regex tbr{R"((\d+(?:\.\d+)?)\s+tbr)"};
  std::regex audio{R"(Stream #\d+:\d+.*?: Audio: (\w+))"};
  std::regex layout{R"(Audio: .*?,\s*\d+\s*Hz,\s*([^,]+))"};
  std::regex bitrate{R"(bitrate:\s*(\d+)\s*kb/s)"};
};

// Compiling a std::regex is slow, so it happens once, on first use; the static's initialisation is
// guarded by the language when several workers arrive together.
const Patterns& patterns() {
  static const Patterns compiled;
  return compiled;
}

bool contains(std::string_view text, std::string_view part) { return text.find(part) != std::string_view::npos; }

std::string ascii_upper(std::string text) {
  for (char& c : text)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return text;
}

// A tab counts as one, like a space; the result serves just to compare the depth of lines.
std::size_t indent_of(std::string_view line) {
  std::size_t n = 0;
  while (n < line.size() && (line[n] == ' ' || line[n] == '\t')) ++n;
  return n;
}

// The whole text must be digits that fit T: an empty text, "12a" or a number too large gives none.
template <class T>
std::optional<T> parse_unsigned(std::string_view digits) {
  T value{};
  auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  if (error != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
  return value;
}

// The order decides when a line names several kinds: one with both "dovi" and "smpte2084" is Dolby
// Vision.
std::optional<std::string> hdr_of(std::string_view line) {
  const std::string lower = base::ascii_lower(line);
  if (contains(lower, "dovi") || contains(lower, "dolby vision")) return "Dolby Vision";
  if (contains(lower, "arib-std-b67") || contains(lower, "hlg")) return "HLG";
  if (contains(lower, "smpte2084") || contains(lower, "hdr10")) return "HDR10";
  return std::nullopt;
}

// Matches by substring, so "5.1(side)" becomes "5.1", and 6.0 is shown as "5.1" too. A layout with
// no match, such as "quad", is returned as printed, without the space around it.
std::string layout_of(std::string_view printed) {
  const std::string text(base::trim_ascii_space(printed));
  const std::string lower = base::ascii_lower(text);
  auto any = [&](std::initializer_list<std::string_view> words) {
    return std::any_of(words.begin(), words.end(), [&](std::string_view w) { return contains(lower, w); });
  };
  if (any({"5.1", "6 ch", "6.0"})) return "5.1";
  if (any({"7.1", "8 ch"})) return "7.1";
  if (any({"stereo", "2.0", "2 ch"})) return "Stereo";
  if (any({"mono", "1.0", "1 ch"})) return "Mono";
  return text;
}

// Takes the fps figure, and tbr when the line has no fps. The value is rounded to one decimal, so
// 23.98 becomes 24.0; zero and anything above 240 give none.
std::optional<double> frame_rate_of(const std::string& line) {
  std::smatch match;
  if (!std::regex_search(line, match, patterns().fps) && !std::regex_search(line, match, patterns().tbr))
    return std::nullopt;
  double value = std::strtod(match[1].str().c_str(), nullptr);
  if (!(value > 0.0 && value <= 240.0)) return std::nullopt;
  return std::round(value * 10.0) / 10.0;
}

// The shortest decimal that reads back as the same double: "1", "8", "2.5".
std::string shortest_decimal(double value) {
  char text[64];
  auto [end, error] = std::to_chars(text, text + sizeof text, value);
  return error == std::errc() ? std::string(text, end) : std::to_string(value);
}

// A blank agent counts as none, while any other is passed on untrimmed.
std::string agent_of(const std::optional<std::string>& agent) {
  return agent && !base::trim_ascii_space(*agent).empty() ? *agent : std::string(kProbeDefaultUserAgent);
}

// Converts to the unit of -rw_timeout: 8000 ms becomes "8000000".
std::string microseconds_of(std::chrono::milliseconds limit) {
  return std::to_string(std::chrono::duration_cast<std::chrono::microseconds>(limit).count());
}

// A negative length becomes zero.
std::chrono::milliseconds seconds_ms(double seconds) {
  return std::chrono::milliseconds(static_cast<std::int64_t>(std::llround(std::max(seconds, 0.0) * 1000.0)));
}

// One ffmpeg run: its copied output counted, the start of its error output
// kept up to the cap (the report on the input comes first), until it exits
// or its deadline passes.
struct Run {
  std::optional<std::string> spawn_error;  // the system's text
  bool timed_out = false;
  std::chrono::milliseconds lasted{0};
  std::string errors;
  std::uint64_t copied_bytes = 0;
};

// Standard output is counted, not returned; the error text is kept on request. The caller must
// look at `spawn_error` first, since after a failed start the other fields hold their defaults.
Run run_ffmpeg(const FfmpegProbeInput& input, std::vector<std::string> args, bool keep_errors,
               std::chrono::milliseconds deadline) {
  Run run;
  const auto started = Clock::now();
  auto ended = platform::run_tool(
      {.program = input.ffmpeg,
       .args = std::move(args),
       .environment = platform::with_proxy(input.proxy),
       .kept_errors = keep_errors ? platform::KeptBytes::first(kMaxFfmpegErrorBytes) : platform::KeptBytes{}},
      deadline);
  if (!ended) {
    run.spawn_error = ended.error().reason;
    return run;
  }
  run.timed_out = ended->kind == platform::ToolEnd::Kind::timed_out;
  // Measured around the whole call, so it includes starting the process.
  run.lasted = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - started);
  run.errors = std::move(ended->errors);
  run.copied_bytes = ended->output_bytes;
  return run;
}

}  // namespace

// Drops the reason why nothing was found; callers just learn that there is no ffmpeg.
std::optional<fs::path> find_probe_ffmpeg() {
  auto found = platform::find_ffmpeg_here();
  if (!found) return std::nullopt;
  return *found;
}

// Goes through the text line by line, and for each field the first value found stays. With several
// video or audio streams, a field the first one lacks can be filled from a later one.
FfmpegStreamInfo parse_ffmpeg_stream_info(std::string_view text) {
  const Patterns& p = patterns();
  FfmpegStreamInfo info;
  bool in_side_data = false;         // inside a video stream's side data,
  std::size_t side_data_indent = 0;  // under a header this far in
  bool after_video = false;          // the last stream line was a video one
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view raw = text.substr(start, end - start);
    start = end + 1;
    if (raw.ends_with('\r')) raw.remove_suffix(1);
    // Text that ends in a newline leaves an empty tail, and empty text is nothing else; both end
    // here.
    if (raw.empty() && end == text.size()) break;
    const std::string line(raw.substr(0, kMaxMatchedLine));
    std::smatch match;

    const bool stream_line = contains(line, "Stream #");
    bool video_line = false;
    if (stream_line && contains(line, ": Video: ") && std::regex_search(line, match, p.video)) {
      video_line = true;
      if (!info.video_codec) info.video_codec = ascii_upper(match[1].str());
    }
    // Changed by stream lines alone, so the detail lines below a video stream still count as
    // belonging to it.
    if (stream_line) after_video = video_line;
    bool side_data_line = false;
    // The block lasts while lines are indented deeper than its header. Under a header at 4 spaces
    // a line at 6 belongs to it and one at 4 ends it; that line may itself open a new block below.
    if (in_side_data) {
      side_data_line = indent_of(line) > side_data_indent;
      in_side_data = side_data_line;
    }
    if (!side_data_line && after_video && base::trim_ascii_space(line) == "Side data:") {
      in_side_data = true;
      side_data_indent = indent_of(line);
    }

    if (video_line) {
      // The part before the codec is cut off so that digits there are not taken for a size or a
      // frame rate. The find succeeds, as `video_line` is set just when this text is present.
      const std::string after = line.substr(line.find(": Video: "));
      if (!info.width && std::regex_search(after, match, p.size)) {
        auto width = parse_unsigned<std::uint32_t>(match[2].str());
        auto height = parse_unsigned<std::uint32_t>(match[3].str());
        // Width, height and label are set together or not at all.
        if (width && height) {
          info.width = width;
          info.height = height;
          info.quality_label = quality_label_for_size(*width, *height);
          info.resolution = info.quality_label;
        }
      }
      if (!info.fps) info.fps = frame_rate_of(after);
    }
    // Looks at video lines and their side data alone, so an HDR word in a title line elsewhere
    // does not count.
    if (!info.hdr_format && (video_line || side_data_line)) info.hdr_format = hdr_of(line);

    if (stream_line && contains(line, ": Audio: ")) {
      if (!info.audio_codec && std::regex_search(line, match, p.audio)) info.audio_codec = ascii_upper(match[1].str());
      if (!info.audio_channels && std::regex_search(line, match, p.layout))
        info.audio_channels = layout_of(match[1].str());
    }
    // This is the rate printed for the whole input. A line with "bitrate: N/A" does not match and
    // leaves the field empty.
    if (!info.bitrate_kbps && contains(line, "Duration:") && std::regex_search(line, match, p.bitrate))
      info.bitrate_kbps = parse_unsigned<std::uint32_t>(match[1].str());
    if (end == text.size()) break;
  }
  return info;
}

// Divides by the stream seconds asked for, not by the time the run took: 1,000,000 bytes over 8 s
// are 8000 kilobits, so 1000 kbps. No bytes means no measurement, not a rate of zero.
std::optional<std::uint32_t> measured_kbps(std::uint64_t bytes, double sample_seconds) {
  if (bytes == 0 || !(sample_seconds > 0.0)) return std::nullopt;
  const double kbps = std::round(static_cast<double>(bytes) * 8.0 / 1000.0 / sample_seconds);
  // Held to the range of the result first, because casting a double outside it is undefined.
  return static_cast<std::uint32_t>(std::clamp(kbps, 0.0, 4294967295.0));
}

// One input opened the same way for both probes; `then` follows the input.
static std::vector<std::string> probe_arguments(const FfmpegProbeInput& input, std::string verbosity,
                                                std::initializer_list<std::string> then) {
  // ffmpeg applies options to the file named next, so these must stand before -i and the output
  // options in `then` after the URL. -nostdin keeps ffmpeg from reading this program's own input.
  std::vector<std::string> args = {"-nostdin",
                                   "-v",
                                   std::move(verbosity),
                                   "-user_agent",
                                   agent_of(input.user_agent),
                                   "-analyzeduration",
                                   std::string(kAnalyzeDuration),
                                   "-probesize",
                                   std::string(kProbeSize),
                                   "-rw_timeout",
                                   microseconds_of(input.limit),
                                   "-i",
                                   input.url};
  args.insert(args.end(), then);
  return args;
}

std::vector<std::string> video_probe_arguments(const FfmpegProbeInput& input) {
  // The first video stream is copied undecoded to standard output as raw data, so the bytes
  // counted there are the stream's own. A sample longer than one second also raises the verbosity
  // to debug.
  return probe_arguments(input, input.sample_seconds > 1.0 ? "debug" : "verbose",
                         {"-t", shortest_decimal(input.sample_seconds), "-map", "0:v:0", "-c", "copy", "-f", "data", "-"});
}

VideoProbeOutcome probe_video_with_ffmpeg(const FfmpegProbeInput& input) {
  // Leaves at least two seconds beyond the sample: a sample of 15 s with a limit of 8 s gives 17
  // s, one of 1 s keeps the 8 s.
  const auto deadline = std::max(input.limit, seconds_ms(input.sample_seconds) + std::chrono::seconds(2));
  Run run = run_ffmpeg(input, video_probe_arguments(input), true, deadline);
  VideoProbeOutcome outcome;
  if (run.spawn_error) {
    outcome.error = "Failed to spawn FFmpeg: " + *run.spawn_error;
    base::log_error("[Probe] " + *outcome.error);
    return outcome;
  }
  // Also done after a timeout, since what was printed until then may already describe the stream.
  outcome.info = parse_ffmpeg_stream_info(base::to_valid_utf8(run.errors));
  outcome.info.video_bitrate_kbps = measured_kbps(run.copied_bytes, input.sample_seconds);
  // ffmpeg's own -rw_timeout is the same limit: a stream that stayed silent
  // that long ends the run before the deadline with the system's ETIMEDOUT
  // text after the input's name, and is the same fault.
  const bool out_of_time = run.timed_out || run.errors.find(": Connection timed out") != std::string::npos;
  // Running out of time is an error just when no size was read; a slow stream that has told its
  // size counts as probed.
  if (out_of_time && !outcome.info.width) outcome.error = std::string(kReasonFfmpegTimedOut);
  base::log_debug("[Probe] ffmpeg on " + base::url_log_form(input.url) + " took " + std::to_string(run.lasted.count()) +
                  " ms" + (run.timed_out ? " (stopped at its deadline)" : ""));
  return outcome;
}

// Copies the first audio stream and uses nothing but its byte count, hence the low verbosity and
// the dropped error text.
std::optional<std::uint32_t> probe_audio_with_ffmpeg(const FfmpegProbeInput& input) {
  std::vector<std::string> args = probe_arguments(
      input, "error", {"-map", "0:a:0", "-t", shortest_decimal(input.sample_seconds), "-c", "copy", "-f", "data", "-"});
  // The deadline follows the sample alone, 11 s for a sample of 8; `input.limit` acts here through
  // -rw_timeout.
  Run run = run_ffmpeg(input, std::move(args), false, seconds_ms(input.sample_seconds) + std::chrono::seconds(3));
  if (run.spawn_error) return std::nullopt;
  // An input without audio copies no bytes and so gives none.
  return measured_kbps(run.copied_bytes, input.sample_seconds);
}

}  // namespace zelmo::probe
